#include "codes/Ecc_13B_BCH.h"

#include "codes/BchEncoder.h"
#include "codes/Gf13T8Generator.h"

namespace {
constexpr BchMessageForm kMessage{BchByteOrder::SwappedPairs, BchBitOrder::LsbFirst, false};
constexpr BchParityForm kParity{kEcc13BBytes, false, false, true, BchBitOrder::LsbFirst, false};

const BchEncoder& Code() {
    static const BchEncoder code(Gf13T8Generator(), kMessage, kParity);
    return code;
}
}  // namespace

void Swap2BEdian(BchDivision& division, const u8* bytes, u32 count) {
    division.Feed(bytes, count, BchByteOrder::SwappedPairs);
}

void Swap3BEdian(BchDivision& division, const u8* bytes) {
    const u8 reversed[kEcc13BSpareBytes] = {bytes[2], bytes[1], bytes[0]};
    division.Feed(reversed, kEcc13BSpareBytes, BchByteOrder::InOrder);
}

void Ecc_13B_BCH(const u8* main, const u8* spare, u8* ecc) {
    BchDivision division(Code());
    Swap2BEdian(division, main, kEcc13BDataBytes);
    Swap3BEdian(division, spare);
    division.Parity(ecc);
}

void Ecc_13B_BCH(const u8* data, u8* ecc) { Ecc_13B_BCH(data, data + kEcc13BDataBytes, ecc); }
