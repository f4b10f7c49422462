#include "codes/IceraPageCodes.h"

#include "byte_order.h"
#include "codes/BchEncoder.h"
#include "codes/MtkPageEcc.h"

namespace {
// x^52 .. x^0 of the product of the minimal polynomials of a, a^3, a^5, a^7.
constexpr u64 kGenerator52 = 0x1000061B19E2E9ull;

const BchEncoder& Bch52() {
    static const BchEncoder code(BchGenerator::FromValue(kGenerator52),
                                 BchMessageForm{BchByteOrder::InOrder, BchBitOrder::LsbFirst, false},
                                 BchParityForm{.bytes = 8, .bits = BchBitOrder::LsbFirst});
    return code;
}

u32 Bit(u32 v, int k) { return (v >> k) & 1u; }
}  // namespace

u32 CalculateChecksumI4(const u8* data, u32 length) {
    u32 s = 0;
    for (u32 k = 0; k + 4 <= length; k += 4) s += u32(data[k + 1]) << 16 | u32(data[k]) << 8 | data[k + 2];
    if (s >= 0x10000) s = (s & 0xFFFF) | (s >> 16);
    return ~s;
}

u32 mphalnand_ECCCalculate(const u8* data, u32 length) {
    u32 x = 0, lines = 0;
    for (u32 k = 0; k < length; ++k) {
        x ^= data[k];
        if (XORTable[data[k]]) lines ^= k;
    }
    const u32 low = (Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 5) ^ Bit(x, 6) ^ Bit(x, 7)) |
                    (Bit(x, 1) ^ Bit(x, 3) ^ Bit(x, 4) ^ Bit(x, 7)) << 1 |
                    (Bit(x, 0) ^ Bit(x, 1) ^ Bit(x, 2) ^ Bit(x, 4) ^ Bit(x, 6)) << 2 |
                    (Bit(x, 0) ^ Bit(x, 2) ^ Bit(x, 3) ^ Bit(x, 5)) << 3;
    return lines << 4 | low;
}

void IceraBchParity(const u8* data, u32 length, u32 parity[2]) {
    u8 field[8];
    Bch52().Encode(data, length, field);
    parity[0] = load_le32(field);
    parity[1] = load_le32(field + 4);
}
