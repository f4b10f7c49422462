// The GBBM control pages of this device built by hand for the nandjob tests:
// fields as built, the large-page spare, then bytes exchanged in pairs (a
// 16-bit bus, the host not swapping).
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "scheme_job.h"

namespace gbbmjob {

using Bytes = std::vector<std::uint8_t>;
using schemejob::kMainBytes;
using schemejob::kPageBytes;

inline Bytes PairsExchanged(Bytes b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}
inline void PutLe16(Bytes& p, size_t at, std::uint32_t v) {
    p[at] = std::uint8_t(v);
    p[at + 1] = std::uint8_t(v >> 8);
}
inline void PutLe32(Bytes& p, size_t at, std::uint32_t v) {
    PutLe16(p, at, v);
    PutLe16(p, at + 2, v >> 16);
}
inline Bytes WithLargeSpare(Bytes p) {
    const std::uint8_t spare[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::copy(spare, spare + 8, p.begin() + kMainBytes);
    return PairsExchanged(std::move(p));
}
inline Bytes Header(const std::string& tag, std::uint32_t partner) {
    Bytes p(kPageBytes, 0xFF);
    std::copy(tag.begin(), tag.end(), p.begin());
    PutLe16(p, 8, 1);
    PutLe16(p, 10, partner);
    std::fill(p.begin() + 12, p.begin() + 20, 0x00);
    return WithLargeSpare(std::move(p));
}
// The signature in each of `sectors` sectors, the entries {bad, replacement}
// from sector 0 on.
inline Bytes Map(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& entries, std::uint32_t rbaStart,
                 std::uint32_t sectors = 1) {
    Bytes p(kPageBytes, 0xFF);
    const std::uint8_t sig[4] = {0xFE, 0xFC, 0x01, 0x00};
    for (std::uint32_t s = 0; s < sectors; ++s) std::copy(sig, sig + 4, p.begin() + 512 * s);
    for (size_t k = 0; k < entries.size(); ++k) {
        PutLe16(p, 4 + 4 * k, entries[k].first);
        PutLe16(p, 6 + 4 * k, entries[k].second - rbaStart);
    }
    return WithLargeSpare(std::move(p));
}

struct V22Socket {
    std::vector<std::uint32_t> bad;
    std::uint32_t upcb, upcbPartner, lpcb, lpcbPartner;
    std::vector<std::uint32_t> dataBlocks;  // physical block of logical 0 .. 7
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ubmp, lbmp;
};

// Sockets 1-4 of the v2.2 jobs (locked 0-3, unlocked 4-7, RBA 8-2047; the
// blank blocks are erased and programmed with 0xFF only).
inline const V22Socket kV22Sockets[4] = {
    {{2, 5, 2047}, 10, 11, 2046, 2045, {0, 1, 2044, 3, 4, 12, 6, 7}, {{5, 12}}, {{2, 2044}}},
    {{}, 10, 11, 2047, 2046, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
    {{3, 6, 8}, 11, 12, 2047, 2046, {0, 1, 2, 2045, 4, 5, 13, 7}, {{6, 13}}, {{3, 2045}}},
    {{1, 2, 7, 9, 2046}, 11, 12, 2047, 2045, {0, 2044, 2043, 3, 4, 5, 6, 13}, {{7, 13}}, {{1, 2044}, {2, 2043}}},
};

inline std::string SocketsToml(const V22Socket (&sockets)[4], bool load) {
    std::string s;
    for (int k = 0; k < 4; ++k) {
        std::string list;
        for (std::uint32_t b : sockets[k].bad) list += (list.empty() ? "" : ", ") + std::to_string(b);
        s += "[socket." + std::to_string(k + 1) + "]\nbad_blocks = [" + list + "]\n" +
             (load ? "load = \"old" + std::to_string(k + 1) + ".bin\"\n" : "");
    }
    return s;
}

}  // namespace gbbmjob
