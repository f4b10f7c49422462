// A KVT boot structure built by hand for scheme tests, and the block rules
// its patches follow, written apart from the module's own.
#pragma once
#include <cstdint>
#include <set>
#include <vector>

namespace kvtmodel {

using Bytes = std::vector<std::uint8_t>;

struct Record {
    std::uint32_t kind, block;
};

// Buffer offset of a data offset: one spare area further from data byte 512 on.
inline std::size_t At(std::uint32_t dataOffset, std::uint32_t spare) {
    return dataOffset < 512 ? dataOffset : dataOffset + spare;
}
inline void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = std::uint8_t(v >> (8 * k));
}
inline std::uint32_t GetLe32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
inline std::uint32_t Field(const Bytes& b, std::uint32_t dataOffset, std::uint32_t spare) {
    return GetLe32(b, At(dataOffset, spare));
}
inline void SetField(Bytes& b, std::uint32_t dataOffset, std::uint32_t spare, std::uint32_t v) {
    PutLe32(b, At(dataOffset, spare), v);
}
constexpr std::uint32_t KindAt(std::uint32_t r) { return 96 + 48 * r + 4; }
constexpr std::uint32_t BlockAt(std::uint32_t r) { return 96 + 48 * r + 8; }

// A KVT area of bytes: a byte pattern, the signature B1 B1 0D 40, offsets 52
// and 68, and the records given (the others empty, kind 255).
inline Bytes Area(std::size_t bytes, std::uint32_t spare, const std::vector<Record>& records, std::uint32_t at52,
                  std::uint8_t seed = 1) {
    Bytes a(bytes);
    for (size_t k = 0; k < a.size(); ++k) a[k] = std::uint8_t(k * 13 + seed + (k >> 9));
    a[0] = 0xB1, a[1] = 0xB1, a[2] = 0x0D, a[3] = 0x40;
    SetField(a, 52, spare, at52);
    SetField(a, 68, spare, 0x12345678);
    for (std::uint32_t r = 0; r < 16; ++r) {
        const Record rec = r < records.size() ? records[r] : Record{255, 0xC0DE0000u + r};
        SetField(a, KindAt(r), spare, rec.kind);
        SetField(a, BlockAt(r), spare, rec.block);
    }
    return a;
}

// Byte markAt of every page erased, so that no image page carries a bad block mark.
inline void ClearMarks(Bytes& b, std::size_t pageBytes, std::size_t markAt) {
    for (std::size_t p = markAt; p < b.size(); p += pageBytes) b[p] = 0xFF;
}

// The n-th good block from 0 (n from 0).
inline std::uint32_t NthGood(const std::set<std::uint32_t>& bad, std::uint32_t n) {
    std::uint32_t b = 0;
    for (;; ++b)
        if (!bad.count(b) && n-- == 0) return b;
}
// The (j + 1)-th good block counted down from last.
inline std::uint32_t NthGoodFromTop(const std::set<std::uint32_t>& bad, std::uint32_t last, std::uint32_t j) {
    std::uint32_t b = last;
    for (;; --b)
        if (!bad.count(b) && j-- == 0) return b;
}

// A socket's logical -> physical block with the KVT in the top four blocks:
// the skip from 0 below blocks - maximum bad, the top four counted down from
// the last block, nothing (all ones) between.
inline std::uint32_t TopMap(const std::set<std::uint32_t>& bad, std::uint32_t log, std::uint32_t blocks,
                            std::uint32_t badMax) {
    if (log >= blocks - 4) return NthGoodFromTop(bad, blocks - 1, blocks - 1 - log);
    if (log < blocks - badMax) return NthGood(bad, log);
    return 0xFFFFFFFFu;
}

// The patch both MX layouts share: offset 52 := the map of blocks - maximum
// bad - 4, offset 68 := the bad block count, each non-empty record naming a
// block of the device := the map of that block.
inline Bytes SharedPatch(const Bytes& kvt, std::uint32_t spare, const std::set<std::uint32_t>& bad,
                         std::uint32_t blocks, std::uint32_t badMax) {
    Bytes c = kvt;
    SetField(c, 52, spare, TopMap(bad, blocks - badMax - 4, blocks, badMax));
    SetField(c, 68, spare, std::uint32_t(bad.size()));
    for (std::uint32_t r = 0; r < 16; ++r) {
        const std::uint32_t kind = Field(kvt, KindAt(r), spare);
        const std::uint32_t block = Field(kvt, BlockAt(r), spare);
        if (kind != 255 && block < blocks) SetField(c, BlockAt(r), spare, TopMap(bad, block, blocks, badMax));
    }
    return c;
}

}  // namespace kvtmodel
