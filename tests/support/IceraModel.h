// A model of the ICERA boot layout pages for tests: the boot header with its
// checksum, the bad block bitmap, and both page codes (the 14-bit code and
// the 52-bit BCH parity by the shift register), each from its definition.
// Pages are in host byte order; on a 16-bit bus device order has each byte
// pair exchanged.
#pragma once
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

using IceraBytes = std::vector<std::uint8_t>;

struct IceraPageGeometry {
    std::uint32_t mainBytes, pageBytes;
    int width;  // 8 or 16
    std::uint32_t Fragments() const { return pageBytes / 528; }
    std::uint32_t CodeAt(std::uint32_t s) const { return mainBytes + 16 * s + 8; }
};

inline IceraBytes IceraPairsExchanged(IceraBytes b, int width) {
    if (width == 16)
        for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

inline void IceraPutLe32(IceraBytes& p, size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + size_t(i)] = std::uint8_t(v >> (8 * i));
}

inline std::uint32_t ModelChecksumI4(const std::uint8_t* d, std::uint32_t length) {
    std::uint64_t s = 0;
    for (std::uint32_t k = 0; k + 4 <= length; k += 4) s += (std::uint32_t(d[k + 1]) << 16) + (std::uint32_t(d[k]) << 8) + d[k + 2];
    std::uint32_t v = std::uint32_t(s);
    if (v >= 0x10000) v = (v & 0xFFFF) | (v >> 16);
    return ~v;
}

inline std::uint32_t ModelCode14(const std::uint8_t* d, std::uint32_t length) {
    int x[8] = {};
    std::uint32_t lines = 0;
    for (std::uint32_t k = 0; k < length; ++k) {
        int ones = 0;
        for (int j = 0; j < 8; ++j) {
            x[j] ^= (d[k] >> j) & 1;
            ones += (d[k] >> j) & 1;
        }
        if (ones % 2) lines ^= k;
    }
    const int b0 = x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[7], b1 = x[1] ^ x[3] ^ x[4] ^ x[7], b2 = x[0] ^ x[1] ^ x[2] ^ x[4] ^ x[6],
              b3 = x[0] ^ x[2] ^ x[3] ^ x[5];
    return lines << 4 | std::uint32_t(b0 | b1 << 1 | b2 << 2 | b3 << 3);
}

// The shift register of the 52-bit code: bits in order byte 0 bit 0 first.
inline std::uint64_t ModelBch52(const std::uint8_t* d, std::uint32_t length) {
    std::uint64_t s = 0;
    for (std::uint32_t k = 0; k < length; ++k)
        for (int j = 0; j < 8; ++j) {
            const std::uint64_t f = (s & 1) ^ ((d[k] >> j) & 1);
            s >>= 1;
            if (f) s ^= 0x974798D860000ull;
        }
    return s;
}

// The page code in device order: 14-bit codes (bch false) or 52-bit
// parities, fragment by fragment.
inline IceraBytes ModelIceraCoded(const IceraPageGeometry& g, IceraBytes page, bool bch) {
    page = IceraPairsExchanged(std::move(page), g.width);
    const std::uint32_t n = g.Fragments();
    for (std::uint32_t s = 0; s < n; ++s) {
        const std::uint32_t at = g.CodeAt(s);
        if (bch) {
            const std::uint64_t p = ModelBch52(&page[528 * s], s + 1 == n ? 520 : 528);
            IceraPutLe32(page, at, std::uint32_t(p));
            IceraPutLe32(page, at + 4, std::uint32_t(p >> 32));
        } else {
            page[at] = page[at + 1] = 0;
            const std::uint32_t c = ModelCode14(&page[528 * s], 528);
            page[at] = std::uint8_t(c);
            page[at + 1] = std::uint8_t(c >> 8);
        }
    }
    return IceraPairsExchanged(std::move(page), g.width);
}

// Page 0 of header copy b: the image page with the fields in device order.
inline IceraBytes ModelIceraHeader(const IceraPageGeometry& g, const std::uint8_t* image, std::uint32_t devBlocks,
                                   std::uint32_t b, const std::array<std::uint32_t, 4>& bootCopies) {
    IceraBytes p = IceraPairsExchanged(IceraBytes(image, image + g.pageBytes), g.width);
    IceraPutLe32(p, 16, devBlocks);
    IceraPutLe32(p, 20, b & 0xFF);
    for (int j = 0; j < 4; ++j) IceraPutLe32(p, 24 + 4 * size_t(j), bootCopies[size_t(j)]);
    IceraPutLe32(p, 0, ModelChecksumI4(&p[4], 56));
    return IceraPairsExchanged(std::move(p), g.width);
}

// Page 1: bit b mod 8 of byte b / 8 per bad block, spare erased.
inline IceraBytes ModelIceraBitmap(const IceraPageGeometry& g, const std::vector<std::uint32_t>& bad) {
    IceraBytes p(g.pageBytes, 0xFF);
    std::fill(p.begin(), p.begin() + g.mainBytes, 0x00);
    for (std::uint32_t b : bad) p[b / 8] |= std::uint8_t(1u << (b % 8));
    return IceraPairsExchanged(std::move(p), g.width);
}

}  // namespace testsupport
