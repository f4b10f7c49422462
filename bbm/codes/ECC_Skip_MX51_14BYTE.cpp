#include "codes/ECC_Skip_MX51_14BYTE.h"

#include "codes/BchEncoder.h"
#include "codes/Gf13T8Generator.h"

namespace {
// Read as 16-bit little-endian words, high bit first, every bit inverted; the
// inverted remainder is padded with eight ones to seven words, each stored
// low byte first. Erased flash stays a code word.
constexpr BchMessageForm kMessage{BchByteOrder::SwappedPairs, BchBitOrder::MsbFirst, true};
constexpr BchParityForm kParity{kMx51EccBytes, true, true, false, BchBitOrder::MsbFirst, true};

const BchEncoder& Code() {
    static const BchEncoder code(Gf13T8Generator(), kMessage, kParity);
    return code;
}
}  // namespace

void ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc) { Code().Encode(data, kMx51CoveredBytes, ecc); }
