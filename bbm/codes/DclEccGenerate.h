// The 32-bit page ECC of the FlashFX translation layer: per-byte column
// parities from a table and the byte-index parities of the bytes with odd
// weight, each pair kept as a plain and a complemented half.
#pragma once
#include <array>

#include "AlgTypes.h"

namespace dcl_ecc_detail {
constexpr std::array<u8, 256> MakeCpTable() {
    constexpr u8 kGroups[7] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0xFF};
    std::array<u8, 256> table{};
    for (u32 d = 0; d < 256; ++d) {
        u8 entry = 0;
        for (u32 bit = 0; bit < 7; ++bit) {
            u8 parity = 0;
            for (u32 v = d & kGroups[bit]; v != 0; v &= v - 1) parity ^= 1;
            entry |= u8(parity << bit);
        }
        table[d] = entry;
    }
    return table;
}
}  // namespace dcl_ecc_detail

// Entry d: bit 0 parity of d's bits 0,2,4,6; bit 1 of 1,3,5,7; bit 2 of
// 0,1,4,5; bit 3 of 2,3,6,7; bit 4 of 0-3; bit 5 of 4-7; bit 6 of all eight.
inline constexpr std::array<u8, 256> ECC_CP_TABLE = dcl_ecc_detail::MakeCpTable();

// The code of count bytes: index bit k of the odd-weight bytes in result bits
// 7 + 2k (plain) and 6 + 2k (complemented) for k = 0..12, the column
// parities in bits 0-5; every half starts from all ones.
u32 DclEccGenerate(const u8* data, u32 count);
