#include "codes/MonahansSectorCodes.h"

#include <array>

#include "codes/HammingParities.h"

namespace {
constexpr u32 kWords = 256;

// Bits 0, 2, 4, 6 (shift 0) or 1, 3, 5, 7 (shift 1) of a byte in bits 0-3.
constexpr std::array<u8, 256> MakeHalfBits(u32 shift) {
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v)
        for (u32 q = 0; q < 4; ++q) t[v] |= u8(((v >> (2 * q + shift)) & 1u) << q);
    return t;
}
constexpr std::array<u8, 256> kEvenBits = MakeHalfBits(0);
constexpr std::array<u8, 256> kOddBits = MakeHalfBits(1);

// A stream's 22 bits from its block parities (LP(2k) = LPk', LP(2k+1) = LPk,
// CP(2k) in bit 18 + 2k, CP(2k+1) in bit 19 + 2k): CP0 CP2 CP4, LP0'..LP7',
// CP1 CP3 CP5, LP0..LP7 from bit 0 up.
u32 StreamBits(u32 p) {
    u32 m = 0;
    for (u32 c = 0; c < 3; ++c) {
        m |= ((p >> (18 + 2 * c)) & 1u) << c;
        m |= ((p >> (19 + 2 * c)) & 1u) << (11 + c);
    }
    for (u32 k = 0; k < 8; ++k) {
        m |= ((p >> (2 * k)) & 1u) << (3 + k);
        m |= ((p >> (2 * k + 1)) & 1u) << (14 + k);
    }
    return m;
}
}  // namespace

void ECC_Monahans_6BYTE(const u8* sector, u8* code, u32 word_size) {
    u8 even[kWords], odd[kWords];
    const u32 low_at = word_size == 2 ? 1 : 0;
    for (u32 j = 0; j < kWords; ++j) {
        const u8 lo = sector[2 * j + low_at];
        const u8 hi = sector[2 * j + (1 - low_at)];
        even[j] = u8(kEvenBits[lo] | kEvenBits[hi] << 4);
        odd[j] = u8(kOddBits[lo] | kOddBits[hi] << 4);
    }
    const u32 e = StreamBits(HammingBlockParities(even, kWords));
    const u32 o = StreamBits(HammingBlockParities(odd, kWords));
    u64 v = 0;
    for (u32 m = 0; m < 22; ++m) v |= u64((e >> m) & 1u) << (2 * m) | u64((o >> m) & 1u) << (2 * m + 1);
    for (u32 b = 0; b < kMonahansCodeBytes; ++b) code[b] = u8(v >> (8 * b));
}

void Compute256(const u8* data, u8* code) {
    const u32 p = HammingBlockParities(data, 256);
    code[0] = u8(~(p >> 8));
    code[1] = u8(~p);
    code[2] = u8(~(((p >> 18) & 0x3Fu) << 2));
}

void ECC_Monahans_2_3BByte(const u8* sector, u8* code) {
    u8 half[256];
    for (u32 h = 0; h < 2; ++h) {
        const u8* src = sector + 256 * h;
        for (u32 i = 0; i < 256; i += 2) {
            half[i] = src[i + 1];
            half[i + 1] = src[i];
        }
        Compute256(half, code + 3 * h);
    }
}
