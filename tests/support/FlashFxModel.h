// Byte-wise model of the FlashFX BMP page, written field by field in the
// 8-bit form or with every byte pair exchanged (16-bit form), for the tests
// of the page builder and of the schemes that write it.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "codes/DclEccGenerate.h"

namespace flashfxmodel {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kFree = 0xFFFFFFFFu, kBmp = 0x7FFFFFFFu, kReservedBad = 0x7FFFFFFEu;
inline constexpr std::uint32_t Repl(std::uint32_t b) { return 0x80000000u | b; }

// A little-endian field of width bytes at offset, pairs exchanged on x16.
inline void PutField(Bytes& page, std::uint32_t offset, std::uint32_t value, std::uint32_t width, bool x16) {
    Bytes le;
    for (std::uint32_t k = 0; k < width; ++k) le.push_back(std::uint8_t(value >> (8 * k)));
    for (std::uint32_t k = 0; k < width; ++k) page[offset + k] = x16 ? le[k ^ 1] : le[k];
}

inline std::uint32_t OddParity(std::uint32_t value, std::uint32_t bit) {
    value &= ~(1u << bit);
    return (std::popcount(value) % 2 == 0) ? value | (1u << bit) : value;
}

// The header's three numbers before their parity bits.
struct Fields {
    std::uint32_t firstReserved, blockSize, reserve;
};

inline std::uint32_t BlockSizeCode(std::uint32_t m, std::uint32_t p) {
    const std::uint32_t b = m * p;
    std::uint32_t code = b;
    for (std::uint32_t c = 15; c <= 21; ++c)
        if (b == (1u << c)) code = c;
    return code;
}

inline Fields StandardFields(std::uint32_t n, std::uint32_t r, std::uint32_t m, std::uint32_t p) {
    return {n - r, BlockSizeCode(m, p), r};
}

// Copy 0 or 1 over a page of m main and s spare bytes; map holds at least
// (m - 32) / 4 entries.
inline Bytes Page(const Fields& f, std::uint32_t m, std::uint32_t s, bool x16, std::uint32_t copy,
                  const std::vector<std::uint32_t>& map) {
    Bytes page(m + s, 0xFF);
    const Bytes sig8 = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    const Bytes sig16 = {0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7};
    std::copy_n((x16 ? sig16 : sig8).begin(), 8, page.begin());
    for (std::uint32_t off : {8u, 16u}) PutField(page, off, OddParity(f.firstReserved, 31), 4, x16);
    for (std::uint32_t off : {12u, 20u}) PutField(page, off, OddParity(f.blockSize, 15) & 0xFFFF, 2, x16);
    PutField(page, 14, copy ? 0xFFFF : 0, 2, x16);
    PutField(page, 22, m <= 512 ? 512 : 2048, 2, x16);
    for (std::uint32_t off : {26u, 28u}) PutField(page, off, OddParity(f.reserve & 0xFFFF, 15), 2, x16);
    for (std::uint32_t k = 0; k < (m - 32) / 4; ++k) PutField(page, 32 + 4 * k, map[k], 4, x16);
    return page;
}

inline Bytes ModelPage(std::uint32_t n, std::uint32_t r, std::uint32_t m, std::uint32_t s, std::uint32_t p, bool x16,
                       std::uint32_t copy, const std::vector<std::uint32_t>& map) {
    return Page(StandardFields(n, r, m, p), m, s, x16, copy, map);
}

// A map of (m - 32) / 4 free entries with the given {entry, value} pairs.
inline std::vector<std::uint32_t> Map(std::uint32_t m,
                                      std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> entries) {
    std::vector<std::uint32_t> map((m - 32) / 4, kFree);
    for (const auto& [k, v] : entries) map[k] = v;
    return map;
}

inline Bytes PairsExchanged(Bytes page) {
    for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
    return page;
}

// A BMP page (buffer order, m main bytes) with the FlashFX Pro 4.1 spare:
// 0x0F at spare byte status of the buffer's order (none when negative), and
// the 3-byte code of chunk k at each listed {spare offset, k}, placed in the
// 8-bit order of the page.
inline Bytes WithV41Spare(Bytes page, std::uint32_t m, bool x16, int status,
                          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& codes) {
    if (status >= 0) page[m + std::uint32_t(status)] = 0x0F;
    if (x16) page = PairsExchanged(std::move(page));
    for (const auto& [at, k] : codes) {
        const std::uint32_t e = DclEccGenerate(page.data() + 512 * k, 512);
        page[m + at] = std::uint8_t(e >> 14);
        page[m + at + 1] = std::uint8_t(e >> 6);
        page[m + at + 2] = std::uint8_t(((e & 0x3F) << 2) | 0x03);
    }
    return x16 ? PairsExchanged(std::move(page)) : page;
}

}  // namespace flashfxmodel
