// The data read as one little-endian number whose bit 0 of byte 0 is the
// highest message coefficient; the remainder's highest coefficient lands in
// bit 0 of the first parity byte.
#include "codes/MtkBch4Sector.h"

#include "codes/BchEncoder.h"

namespace {
// The minimal polynomials of a, a^3, a^5 and a^7 multiplied, x^52 .. x^0.
constexpr u64 kGenerator = 0x14523043AB86ABull;
constexpr u32 kParityBytes = 7;

const BchEncoder& Code() {
    static const BchEncoder code(BchGenerator::FromValue(kGenerator),
                                 BchMessageForm{BchByteOrder::InOrder, BchBitOrder::LsbFirst, false},
                                 BchParityForm{kParityBytes, false, false, false, BchBitOrder::LsbFirst, false});
    return code;
}
}  // namespace

void make_ecc_512_4bit_v31(u8* sector) {
    u8 parity[kParityBytes];
    Code().Encode(sector, kMtkBchDataBytes, parity);
    u8* out = sector + kMtkBchParityAt;
    for (u32 k = 0; k + 1 < kParityBytes; ++k) out[k] = parity[k];
    out[kParityBytes - 1] = u8((out[kParityBytes - 1] & 0xF0) | (parity[kParityBytes - 1] & 0x0F));
}
