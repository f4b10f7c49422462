// A plain model of the scheme "Skip in Partitions with Table" for tests: the
// pair map built from a set of bad blocks (a pair is good when neither of its
// blocks is bad), the counts, and the table pages with their codes computed
// bit by bit.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "CodeModels.h"

namespace sptmodel {

constexpr std::uint32_t kNo = 0xFFFFFFFF;

struct Settings {
    std::uint32_t T = 64, L = 1776, D = 112, F = 208;
};

struct Socket {
    std::vector<std::uint32_t> map;  // N entries, kNo unmapped
    bool fits = true;
    std::uint32_t X = 0, B = 0, G = 0;
};

inline Socket Map(const std::vector<std::uint32_t>& bad, std::uint32_t N, const Settings& s) {
    const std::set<std::uint32_t> badSet(bad.begin(), bad.end());
    Socket out;
    out.map.assign(N, kNo);
    const auto set = [&](std::uint64_t log, std::uint64_t phys) {
        if (log < N) out.map[log] = phys < N ? std::uint32_t(phys) : kNo;
    };
    const auto goodPair = [&](std::uint64_t j) { return !badSet.count(std::uint32_t(j)) && !badSet.count(std::uint32_t(j + 1)); };
    std::uint64_t p = 0, j = 0;
    for (; p < std::min<std::uint64_t>(s.T, N); p += 2, j += 2) {
        while (!goodPair(j)) j += 2;
        set(p, j), set(p + 1, j + 1);
    }
    const std::uint64_t end1 = s.F < N ? N - s.F : 0;
    for (p = s.T, j = s.T; p < end1; p += 2, j += 2) {
        while (!goodPair(j)) j += 2;
        set(p, j), set(p + 1, j + 1);
    }
    if (s.L != 0) {
        const std::uint64_t last = std::uint64_t(s.T) + s.L - 1;
        out.fits = last < N && out.map[last] != kNo;
    }
    for (; out.fits && p < N; p += 2, j += 2) {
        while (!goodPair(j)) j += 2;
        set(p, j), set(p + 1, j + 1);
        if (j >= N) break;
        ++out.X;
    }
    // Bad pairs from T on, each once.
    std::set<std::uint32_t> pairs;
    for (std::uint32_t b : bad)
        if (b >= s.T) pairs.insert(b / 2);
    out.B = 2 * std::uint32_t(pairs.size());
    out.G = N - s.T - out.B;
    return out;
}

struct Device {
    std::uint32_t N = 2048, pagesPerBlock = 64, mainBytes = 4096, pageBytes = 4224;
};

inline void Entry(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value), at[1] = std::uint8_t(value >> 8), at[2] = at[3] = 0;
}

// Whether logical block blk, page page is a table page.
inline bool IsTablePage(const Device& d, const Settings& s, std::uint32_t blk, std::uint32_t page) {
    if (blk < s.T || blk >= s.T + 8) return false;
    const std::uint32_t t = (blk - s.T) / 2;
    return t < 3 || std::int64_t(page / 2) < 236 - 3 * std::int64_t(d.pagesPerBlock / 2);
}

// The table page blk/page of a socket built over its image page.
inline std::vector<std::uint8_t> TablePage(const Device& d, const Settings& s, const Socket& k, std::uint32_t blk,
                                           std::uint32_t page, const std::uint8_t* image) {
    std::vector<std::uint8_t> out(image, image + d.pageBytes);
    const auto at = [&](std::uint64_t i) { return i < d.N ? k.map[i] : kNo; };
    const std::uint64_t q = std::uint64_t((blk - s.T) / 2) * (d.pagesPerBlock / 2) + page / 2;
    std::vector<std::uint32_t> sectors;
    if (page % 2) {
        for (std::uint32_t m = 0; m < 8; ++m) Entry(&out[16 + 4 * m], at(s.D + 16 * q + 2 * m));
        sectors = {0};
    } else {
        for (std::uint32_t m = 0; m < 24; ++m) Entry(&out[12 + 4 * m], at(64 + 2 * m));
        for (std::uint32_t m = 0; m < 8; ++m) Entry(&out[1208 + 4 * m], at(s.D + 16 * q + 2 * m));
        Entry(&out[1804], at(blk / 2 * 2));
        Entry(&out[3284], k.G);
        Entry(&out[3288], k.B);
        if (q == 235) {
            Entry(&out[2256], k.X);
            for (std::uint32_t j = 0; j < k.X && 2260 + 4 * j + 4 <= d.mainBytes; ++j)
                Entry(&out[2260 + 4 * j], at(std::uint64_t(d.N - s.F) + 2 * j));
            for (std::uint32_t c = 0; c < d.mainBytes / 512; ++c) sectors.push_back(c);
        } else {
            for (std::uint32_t c : {0u, 2u, 3u, 6u})
                if (c < d.mainBytes / 512) sectors.push_back(c);
        }
    }
    for (std::uint32_t c : sectors) {
        std::uint8_t* slice = &out[d.mainBytes + 16 * c];
        const auto code = codemodel::Ecc13BParity(&out[512 * c], slice);
        std::memcpy(slice + 3, code.data(), code.size());
    }
    return out;
}

}  // namespace sptmodel
