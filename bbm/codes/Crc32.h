// The IEEE 802.3 CRC-32: reflected polynomial 0xEDB88320, start value all
// ones, the result complemented.
#pragma once
#include <array>

#include "AlgTypes.h"

namespace crc32_detail {
constexpr std::array<u32, 256> MakeTable() {
    std::array<u32, 256> table{};
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
}  // namespace crc32_detail

inline constexpr std::array<u32, 256> rgulCrc32Table = crc32_detail::MakeTable();

u32 Crc32(const u8* data, u32 length);
