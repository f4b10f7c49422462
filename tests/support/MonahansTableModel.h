// The Monahans relocation table page as its boot code reads it, built by
// hand for tests: the table of R slots over the image page, then the spare
// field of the scheme.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "MonahansCodeModels.h"

namespace monahansmodel {

using Bytes = std::vector<std::uint8_t>;

struct Entry {
    std::uint32_t bad, repl;  // repl 0xFFFF for a block inside the area
};

enum class Spare { Image, Monahans, Atmel, AtmelKept, FfFill };

struct Layout {
    std::uint32_t mainBytes = 2048, spareBytes = 64, wordSize = 1;
};

inline Bytes TablePage(const std::uint8_t* imagePage, Layout g, std::uint32_t reserved,
                       const std::vector<Entry>& entries, Spare spare) {
    Bytes page(imagePage, imagePage + g.mainBytes + g.spareBytes);
    std::fill(page.begin(), page.begin() + 4 + 4 * reserved, 0xFF);
    auto put = [&](std::uint32_t at, std::uint32_t v) {
        page[at + (g.wordSize == 2 ? 1 : 0)] = std::uint8_t(v);
        page[at + (g.wordSize == 2 ? 0 : 1)] = std::uint8_t(v >> 8);
    };
    put(0, 0x524E);
    put(2, std::uint32_t(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        put(std::uint32_t(4 + 4 * k), entries[k].bad);
        put(std::uint32_t(6 + 4 * k), entries[k].repl);
    }
    std::uint8_t* sp = page.data() + g.mainBytes;
    for (std::uint32_t k = 0; k < g.mainBytes / 512; ++k) {
        const std::uint8_t* sector = page.data() + 512 * k;
        std::array<std::uint8_t, 6> code{};
        bool exchange = g.wordSize == 2;
        switch (spare) {
            case Spare::Image: continue;
            case Spare::FfFill:
                if (16 * k + 16 <= g.spareBytes) std::fill(sp + 16 * k + 8, sp + 16 * k + 16, 0xFF);
                continue;
            case Spare::Monahans: code = codemodel::Monahans6(sector, int(g.wordSize)); break;
            case Spare::Atmel: code = codemodel::Atmel6(sector); break;
            case Spare::AtmelKept:
                code = codemodel::Atmel6(sector);
                exchange = false;
                break;
        }
        if (40 + 6 * k + 6 > g.spareBytes) continue;
        for (std::uint32_t b = 0; b < 6; ++b) sp[40 + 6 * k + b] = code[exchange ? b ^ 1 : b];
    }
    return page;
}

// The rank-th block down from end - 1 that is not bad, rank counting the
// bad blocks at or below b, searched block by block.
inline std::uint32_t FromTop(const std::set<std::uint32_t>& bad, std::uint32_t b, std::uint32_t end) {
    std::uint32_t rank = 0;
    for (std::uint32_t x : bad) rank += x <= b;
    for (std::uint32_t blk = end; blk-- > 0;)
        if (!bad.count(blk) && --rank == 0) return blk;
    return ~0u;
}

// The entries of an ascending list on a device of end blocks with reserved
// blocks below it.
inline std::vector<Entry> Entries(const std::set<std::uint32_t>& bad, std::uint32_t end, std::uint32_t reserved) {
    std::vector<Entry> out;
    for (std::uint32_t b : bad) out.push_back({b, b >= end - reserved ? 0xFFFFu : FromTop(bad, b, end)});
    return out;
}

}  // namespace monahansmodel
