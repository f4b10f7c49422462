#include "codes/DorvanelSectorCode.h"

#include <array>

#include "codes/HammingParities.h"

namespace {
constexpr u32 kSectorBytes = 512;
constexpr u32 kIndexBits = 9;

// 0x1021 processed least significant bit first.
constexpr std::array<u16, 256> kCrcTable = [] {
    std::array<u16, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u32 r = v;
        for (int b = 0; b < 8; ++b) r = (r & 1u) ? (r >> 1) ^ 0x8408u : r >> 1;
        t[v] = u16(r);
    }
    return t;
}();
}  // namespace

DorvanelSectorCode GenerateECCandCRC_512(const u8* sector) {
    u16 crc = 0xFFFF;
    for (u32 i = 0; i < kSectorBytes; ++i) crc = u16((crc >> 8) ^ kCrcTable[(crc ^ sector[i]) & 0xFF]);

    // Parities as LP(2k) = LPk', LP(2k+1) = LPk, CP(2k) and CP(2k+1) from bit 18.
    const u32 p = HammingSectorParities(sector);
    u32 e = 0;
    for (u32 c = 0; c < 3; ++c) {
        e |= ((p >> (19 + 2 * c)) & 1u) << c;
        e |= ((p >> (18 + 2 * c)) & 1u) << (16 + c);
    }
    for (u32 k = 0; k < kIndexBits; ++k) {
        e |= ((p >> (2 * k + 1)) & 1u) << (3 + k);
        e |= ((p >> (2 * k)) & 1u) << (19 + k);
    }
    return {e, u8(crc)};
}
