// Independent models of the flash bad block table pages of the two IMX
// partition schemes, as a device holds them after programming.
#pragma once
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "HammingModel.h"
#include "codes/RsEcc9.h"

namespace imxbbt {

using Bytes = std::vector<std::uint8_t>;
inline const Bytes kSignature = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};  // "Bbt0", version, 0xFF

inline void ClearEntry(Bytes& p, std::size_t at, std::uint32_t block) {
    p[at + block / 4] &= std::uint8_t(~(3u << (2 * (block % 4))));
}
inline void SwapPairs(Bytes& p) {
    for (std::size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
}

// The template page with entries in bytes 0 to h-1 (00 for each bad block),
// the signature at h, pairs exchanged on a 16-bit bus, then the MX31 codes
// (24-bit of bytes 0 to 511 at h+6, 10-bit of bytes h to h+2 at h+9, low
// byte first).
inline Bytes Mx31TablePage(const Bytes& tmpl, const std::set<std::uint32_t>& bad, std::uint32_t h, bool wide) {
    Bytes p = tmpl;
    std::fill(p.begin(), p.begin() + h, 0xFF);
    std::copy(kSignature.begin(), kSignature.end(), p.begin() + h);
    for (std::uint32_t b : bad) ClearEntry(p, 0, b);
    if (wide) SwapPairs(p);
    const std::uint32_t c24 = testsupport::ModelMx31Code24(p.data());
    const std::uint32_t c10 = testsupport::ModelMx31Code10(p.data() + h);
    p[h + 6] = std::uint8_t(c24), p[h + 7] = std::uint8_t(c24 >> 8), p[h + 8] = std::uint8_t(c24 >> 16);
    p[h + 9] = std::uint8_t(c10), p[h + 10] = std::uint8_t(c10 >> 8);
    return p;
}

// The stored codes of an empty table's first sector.
inline const Bytes kEmptyMainEcc = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
inline const Bytes kEmptyMirrorEcc = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

// Two 528-byte sectors of entries (blocks 0-2047, 2048-4095), the pattern
// ("Bbt0" or "1tbB"), 0x01, 0xFF, 0xFF and the stored empty code in sector
// 0; pairs exchanged on a 16-bit bus; then each sector's Reed-Solomon code.
inline Bytes Imx35TablePage(std::uint32_t pageBytes, const std::set<std::uint32_t>& bad, bool mirror, bool wide) {
    Bytes p(pageBytes, 0xFF);
    const Bytes pattern = mirror ? Bytes{'1', 't', 'b', 'B', 0x01} : Bytes{'B', 'b', 't', '0', 0x01};
    std::copy(pattern.begin(), pattern.end(), p.begin() + 512);
    const Bytes& stored = mirror ? kEmptyMirrorEcc : kEmptyMainEcc;
    std::copy(stored.begin(), stored.end(), p.begin() + 519);
    for (std::uint32_t b : bad) ClearEntry(p, b < 2048 ? 0 : 528, b % 2048);
    if (wide) SwapPairs(p);
    for (std::size_t s : {std::size_t(0), std::size_t(528)}) RsEcc9(p.data() + s, p.data() + s + 519);
    return p;
}

}  // namespace imxbbt
