#include "HccInfoCodes.h"

#include <array>

namespace {
constexpr u32 kPolynomial = 0x84088000;

constexpr std::array<u32, 256> CrcTable() {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
        u32 r = i;
        for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
        t[i] = r;
    }
    return t;
}

// Per byte value: bits 0-2 the XOR of the numbers of its set bits, bit 3 the
// parity of their count.
constexpr std::array<u8, 256> BitTable() {
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u8 x = 0, parity = 0;
        for (u8 b = 0; b < 8; ++b) {
            if (!(v & (1u << b))) continue;
            x ^= b;
            parity ^= 1;
        }
        t[v] = u8(x | parity << 3);
    }
    return t;
}

constexpr std::array<u32, 256> kCrcTable = CrcTable();
constexpr std::array<u8, 256> kBitTable = BitTable();
}  // namespace

u32 HccInfoCrc(const u8* data, u32 length) {
    u32 r = 1;
    for (u32 k = 0; k < length; ++k) r = (r >> 8) ^ kCrcTable[(r ^ data[k]) & 0xFF];
    return r;
}

u32 HccCheckWord(const u8* data, u32 length) {
    // Bit positions stay below 2^16, so the high half is the XOR of the set
    // bits' positions k and the low half that of 0xFFFF - k: the same XOR,
    // complemented when the number of set bits is odd. A byte's set bits add
    // 8 x index once per bit, so only when their count is odd.
    u32 positions = 0, odd = 0;
    for (u32 j = 0; j < length; ++j) {
        const u8 e = kBitTable[data[j]];
        if (e & 8) {
            positions ^= 8 * j;
            odd ^= 1;
        }
        positions ^= e & 7u;
    }
    return positions << 16 | ((positions ^ (odd ? 0xFFFFu : 0u)) & 0xFFFFu);
}
