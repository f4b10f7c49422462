#include "BrisvoldCrc.h"

#include <array>

#include "byte_order.h"

namespace {
constexpr u32 kPolynomial = 0x04C11DB7;

// Entry i: i << 24 shifted left eight times, XORed with the polynomial
// whenever a 1 is shifted out.
constexpr std::array<u32, 256> crc32_init() {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ kPolynomial : r << 1;
        t[i] = r;
    }
    return t;
}

constexpr std::array<u32, 256> crctab = crc32_init();
}  // namespace

u32 calc_crc(const u8* data, u32 length) {
    u32 r = ~load_be32(data);
    for (u32 k = 4; k < length; ++k) r = crctab[r >> 24] ^ ((r << 8) | data[k]);
    return ~r;
}
