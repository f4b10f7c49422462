// Models of the pages "Skip Brisvold" (0x27) and "Skip HCC EFFS" (0xa6) write
// into each socket's first good block, built from their layouts with bitwise
// codes, for the schemes' bench and job tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

namespace listpagemodel {

using Page = std::vector<std::uint8_t>;

inline void PutLe32(Page& p, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// Brisvold's CRC bit by bit as the boot loader defines it: the first four
// bytes inverted as the register, every later bit shifted in from below.
inline std::uint32_t BrisvoldBitwiseCrc(const std::uint8_t* d, std::size_t n) {
    std::uint32_t r = ~(std::uint32_t(d[0]) << 24 | std::uint32_t(d[1]) << 16 | std::uint32_t(d[2]) << 8 | d[3]);
    for (std::size_t k = 4; k < n; ++k)
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = r >> 31;
            r = (r << 1) | ((d[k] >> bit) & 1u);
            if (top) r ^= 0x04C11DB7;
        }
    return ~r;
}

// Brisvold's list page of a socket with these bad blocks: main M bytes of the
// layout, its CRC after them (one byte later on a 2048-byte main area).
inline Page BrisvoldListPage(const std::vector<std::uint32_t>& bad, std::uint32_t mainBytes,
                             std::uint32_t pageBytes) {
    Page p(pageBytes, 0xFF);
    const std::uint8_t head[] = {0xCE, 0xFA, 0xAD, 0xBA}, tail[] = {0xAF, 0xDE, 0xFE, 0xCA};
    std::copy(head, head + 4, p.begin());
    PutLe32(p, 4, std::uint32_t(bad.size()));
    for (std::size_t k = 0; k < bad.size(); ++k) PutLe32(p, 8 + 4 * k, bad[k] & 0xFFFF);
    std::copy(tail, tail + 4, p.begin() + std::ptrdiff_t(8 + 4 * bad.size()));
    PutLe32(p, mainBytes + (mainBytes == 2048 ? 1 : 0), BrisvoldBitwiseCrc(p.data(), mainBytes));
    return p;
}

// The HCC file system's CRC bit by bit, bit 0 of each byte first.
inline std::uint32_t HccBitwiseCrc(const std::uint8_t* d, std::size_t n) {
    std::uint32_t r = 1;
    for (std::size_t k = 0; k < n; ++k)
        for (int bit = 0; bit < 8; ++bit) r = ((r ^ (d[k] >> bit)) & 1) ? (r >> 1) ^ 0x84088000 : r >> 1;
    return r;
}

// The HCC check word by its definition: (k + 1) x 0xFFFF for every set bit k.
inline std::uint32_t HccBitwiseCheckWord(const std::uint8_t* d, std::size_t n) {
    std::uint32_t w = 0;
    for (std::uint32_t k = 0; k < 8 * n; ++k)
        if ((d[k / 8] >> (k % 8)) & 1) w ^= (k + 1) * 0xFFFFu;
    return w;
}

// HCC's information page of a socket with at most 1019 bad blocks, at its
// fixed offsets whatever the page: signature, CRC of bytes 8-2047, count and
// list, check word of bytes 0-2047, spare signature, the rest erased.
inline Page HccInfoPage(const std::vector<std::uint32_t>& bad, std::uint32_t pageBytes) {
    Page p(std::max<std::uint32_t>(pageBytes, 2060), 0xFF);
    const std::uint8_t sig[] = {0x42, 0x23, 0x1A, 0xBB}, spareSig[] = {0x53, 0x74, 0x98, 0x78};
    std::copy(sig, sig + 4, p.begin());
    p[8] = std::uint8_t(bad.size());
    p[9] = std::uint8_t(bad.size() >> 8);
    for (std::size_t k = 0; k < bad.size(); ++k) {
        p[10 + 2 * k] = std::uint8_t(bad[k]);
        p[11 + 2 * k] = std::uint8_t(bad[k] >> 8);
    }
    PutLe32(p, 4, HccBitwiseCrc(p.data() + 8, 2040));
    PutLe32(p, 2052, HccBitwiseCheckWord(p.data(), 2048));
    std::copy(spareSig, spareSig + 4, p.begin() + 2056);
    p.resize(pageBytes);
    return p;
}

}  // namespace listpagemodel
