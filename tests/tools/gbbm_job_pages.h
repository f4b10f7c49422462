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

}  // namespace gbbmjob
