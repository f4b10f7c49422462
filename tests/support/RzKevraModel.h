// A model of the RZ_KEVRA layout for tests: the area of the last M + 2
// blocks, its two map blocks, the replacements handed out from the top and
// the 512-byte map sector, each from its definition.
#pragma once
#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace testsupport {

struct RzKevraLayout {
    std::uint32_t start = 0;                         // S = N - M - 2
    std::uint32_t mapPhys1 = 0, mapPhys2 = 0;        // second and first good block from S
    std::map<std::uint32_t, std::uint32_t> replaced;  // bad block below S -> its area block
    std::vector<std::uint8_t> sector2;                // the 512 bytes with kind 1
    std::vector<std::uint8_t> sector1;                // kind 0
};

inline RzKevraLayout ModelRzKevra(std::uint32_t N, std::uint32_t M, const std::vector<std::uint32_t>& bad) {
    RzKevraLayout l;
    l.start = N - M - 2;
    const std::set<std::uint32_t> badSet(bad.begin(), bad.end());
    std::vector<std::uint32_t> goodFromS;
    for (std::uint32_t b = l.start; b < N; ++b)
        if (!badSet.count(b)) goodFromS.push_back(b);
    l.mapPhys2 = goodFromS.at(0);
    l.mapPhys1 = goodFromS.at(1);
    auto top = goodFromS.rbegin();
    for (std::uint32_t b : badSet)
        if (b < l.start) l.replaced[b] = *top++;

    std::vector<std::uint8_t> s(512, 0);
    s[0] = 0x0E, s[1] = 0xC7, s[2] = 0xB3, s[3] = 0x5D, s[4] = 1;
    auto entry = [&](std::uint32_t k, std::uint32_t v) {
        if (k >= 120) return;  // entries 120 and 121 lie on the cleared tail
        for (int i = 0; i < 4; ++i) s[12 + 4 * k + i] = std::uint8_t(v >> (8 * i));
    };
    for (std::uint32_t k = 0; k < 120; ++k) entry(k, k <= M + 1 ? 0x00FFFFFFu : 0xFFFFFFFFu);
    entry(l.mapPhys1 - l.start, 0x00FFFFFCu);
    entry(l.mapPhys2 - l.start, 0x00FFFFFCu);
    for (std::uint32_t b : badSet)
        if (b >= l.start) entry(b - l.start, 0x00FFFFF9u);
    for (auto [b, r] : l.replaced) entry(r - l.start, b);
    auto seal = [](std::vector<std::uint8_t>& v) {
        std::uint32_t sum = 0;
        for (int k = 0; k < 508; ++k) sum += std::uint32_t(v[size_t(k)]) << (8 * (k % 4));
        for (int i = 0; i < 4; ++i) v[size_t(508 + i)] = std::uint8_t(sum >> (8 * i));
    };
    seal(s);
    l.sector2 = s;
    s[4] = 0;
    seal(s);
    l.sector1 = s;
    return l;
}

}  // namespace testsupport
