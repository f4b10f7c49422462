#include "codes/DclEccGenerate.h"

#include "codes/HammingParities.h"

namespace {

constexpr u32 kIndexBits = 13;
constexpr u32 kSectorBytes = 512;

// Interleaves the odd (x) and complemented even (y) index parities above the
// six column parities of a.
u32 PackCode(u32 a, u32 x, u32 y) {
    u32 code = a & 0x3F;
    for (u32 k = 0; k < kIndexBits; ++k) {
        code |= ((x >> k) & 1u) << (7 + 2 * k);
        code |= ((y >> k) & 1u) << (6 + 2 * k);
    }
    return code;
}

// A 512-byte sector from its Hamming line and column parities: the same
// sums, so the word-wise sector code serves. Index bits 9-12 are 0 for
// every byte: their odd halves stay all ones, their even halves take the
// total parity.
u32 SectorCode(const u8* sector) {
    const u32 bits = HammingSectorParities(sector);
    const u32 total = (bits ^ (bits >> 1)) & 1u;
    const u32 high_even = total ? 0x55000000u : 0u;
    return ~(((bits >> 18) & 0x3Fu) | ((bits & 0x3FFFFu) << 6) | high_even);
}

}  // namespace

u32 DclEccGenerate(const u8* data, u32 count) {
    if (count == kSectorBytes) return SectorCode(data);
    u32 a = 0xFF;
    u32 x = 0xFFFFFFFFu;
    u32 y = 0xFFFFFFFFu;
    for (u32 i = 0; i < count; ++i) {
        const u8 t = ECC_CP_TABLE[data[i]];
        a ^= t;
        if (t & 0x40) {
            x ^= i;
            y ^= ~i;
        }
    }
    return PackCode(a, x, y);
}
