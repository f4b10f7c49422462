// A model of the Stavrel NAND layout for tests: the replacements from the
// reserved area's bottom, the five table blocks from the top, and the table
// pages (two-bit table, remap entries, sector codes, markers) from their
// definitions.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MtkCodeModel.h"

namespace testsupport {

using StavrelBytes = std::vector<std::uint8_t>;

struct StavrelGeometry {
    std::uint32_t D, I, X;
    std::uint32_t mainBytes, spareBytes;
    int width;  // 8 or 16
    std::uint32_t PageBytes() const { return mainBytes + spareBytes; }
    std::uint32_t BbtPages() const { return (D + 4 * mainBytes - 1) / (4 * mainBytes); }
    std::uint32_t BbmPages() const {
        std::uint32_t b = 2 * D / mainBytes;
        if (mainBytes / (width / 8) > 512 && b < 1024) ++b;
        return b;
    }
};

struct StavrelLayout {
    std::map<std::uint32_t, std::uint32_t> replaced;  // data-area bad block -> replacement
    std::array<std::uint32_t, 5> tables{};             // NFI, BBT0, BBT1, BBM0, BBM1 physical
    std::vector<StavrelBytes> bbt, bbm;                // pages before codes and markers
};

// bad: the socket's list in ascending order.
inline StavrelLayout ModelStavrel(const StavrelGeometry& g, const std::vector<std::uint32_t>& bad) {
    StavrelLayout l;
    const std::set<std::uint32_t> badSet(bad.begin(), bad.end());
    const std::uint32_t reserve = g.D - g.X - 5;
    std::uint32_t n = 0;
    for (std::uint32_t b = g.D; b-- > 0 && n < 5;)
        if (!badSet.count(b)) l.tables[n++] = b;
    l.bbt.assign(g.BbtPages(), StavrelBytes(g.PageBytes(), 0xFF));
    l.bbm.assign(g.BbmPages(), StavrelBytes(g.PageBytes(), 0xFF));
    for (size_t j = 0; j < bad.size(); ++j) {
        const std::uint32_t b = bad[j];
        std::uint32_t byte = (b / 4) % g.mainBytes;
        if (g.width == 16) byte ^= 1;
        l.bbt[b / (4 * g.mainBytes)][byte] &= std::uint8_t(~(3u << (2 * (b % 4))));
        if (b + 6 + g.X > g.D) continue;
        // The (j + 1)-th unlisted block from the reserve's start.
        std::uint32_t r = reserve, left = std::uint32_t(j);
        for (;; ++r)
            if (!badSet.count(r) && left-- == 0) break;
        l.replaced[b] = r;
        const std::uint16_t e = std::uint16_t(r - reserve);
        StavrelBytes& page = l.bbm[b / (g.mainBytes / 2)];
        const std::uint32_t at = (2 * b) % g.mainBytes;
        page[at] = std::uint8_t(g.width == 16 ? e >> 8 : e);
        page[at + 1] = std::uint8_t(g.width == 16 ? e : e >> 8);
    }
    return l;
}

// The 3-byte code of a sector (pairs exchanged first when bytesPerWord is 2).
inline std::array<std::uint8_t, 3> ModelStavrelCode(const std::uint8_t* sector, int bytesPerWord) {
    StavrelBytes s(sector, sector + 512);
    if (bytesPerWord == 2)
        for (size_t k = 0; k < s.size(); k += 2) std::swap(s[k], s[k + 1]);
    const AddressParities m = ModelAddressParities(s.data(), 512, 12);
    return {std::uint8_t(m.even), std::uint8_t(m.odd),
            std::uint8_t(((m.odd >> 8) & 0xF) << 4 | ((m.even >> 8) & 0xF))};
}

// A table page as served: the codes into spare bytes 40.. (8-bit: code s at
// 40 + 3s; 16-bit: per sector pair A1 A0 G0 A2 G2 G1), and on page 0 the
// marker in the last four bytes and 0x00 in page byte main + 1.
inline StavrelBytes ModelStavrelServed(const StavrelGeometry& g, StavrelBytes page, const char* marker) {
    const std::uint32_t sectors = g.mainBytes / 512;
    std::vector<std::array<std::uint8_t, 3>> codes;
    for (std::uint32_t s = 0; s < sectors; ++s) codes.push_back(ModelStavrelCode(&page[512 * s], g.width / 8));
    std::uint8_t* spare = &page[g.mainBytes];
    if (g.width == 8) {
        for (std::uint32_t s = 0; s < sectors; ++s)
            for (int k = 0; k < 3; ++k) spare[40 + 3 * s + k] = codes[s][size_t(k)];
    } else {
        for (std::uint32_t s = 0; s + 1 < sectors; s += 2) {
            const auto& a = codes[s];
            const auto& b = codes[s + 1];
            const std::uint8_t six[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
            for (int k = 0; k < 6; ++k) spare[40 + 3 * s + k] = six[k];
        }
    }
    if (marker) {
        for (int k = 0; k < 4; ++k) page[page.size() - 4 + size_t(k)] = std::uint8_t(marker[k]);
        page[g.mainBytes + 1] = 0x00;
    }
    return page;
}

inline const char* const kStavrelMarkers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};

}  // namespace testsupport
