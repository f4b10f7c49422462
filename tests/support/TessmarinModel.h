// Test models of the Tessmarin4 schemes: the checksum bit by bit from its
// parity definitions, the management page's slot positions, and a bench
// geometry whose page holds the whole bad block list.
#pragma once
#include <array>
#include <vector>

#include "SchemeBench.h"
#include "byte_order.h"

namespace tessmarin {

// 2048 blocks of 4 pages of 1024 + 32 bytes: a page holds all 200 list slots.
inline schemebench::Geometry BenchGeometry(u32 badMax = 40) {
    schemebench::Geometry g;
    g.pagesPerBlock = 4;
    g.mainWords = 512;
    g.spareWords = 16;
    g.blkBadMax = badMax;
    return g;
}

constexpr u32 kMainBytes = 1024, kPages = 4;
constexpr u32 ByteAddress(u32 blk) { return blk * kPages * kMainBytes; }

// Line parities LP(2k)/LP(2k+1) over the bytes whose index has bit k clear /
// set, column parities CP(2k)/CP(2k+1) over the bit positions with bit k
// clear / set; word: CP5..CP0 in bits 21..16, LP13..LP0 in bits 13..0.
inline u32 ChecksumModel(const u8* data, u32 len) {
    u32 lp[14] = {}, cp[6] = {};
    u32 lineBits = 0;
    while ((1u << lineBits) < len) ++lineBits;
    for (u32 i = 0; i < len; ++i)
        for (u32 bit = 0; bit < 8; ++bit) {
            const u32 v = (data[i] >> bit) & 1u;
            for (u32 k = 0; k < lineBits; ++k) lp[2 * k + ((i >> k) & 1u)] ^= v;
            for (u32 k = 0; k < 3; ++k) cp[2 * k + ((bit >> k) & 1u)] ^= v;
        }
    u32 word = 0;
    for (u32 j = 0; j < 6; ++j) word |= cp[j] << (16 + j);
    for (u32 j = 0; j < 2 * lineBits; ++j) word |= lp[j] << j;
    return word;
}

inline u32 SlotOffset(u32 s) { return s < 100 ? 10 + 4 * s : s < 200 ? 128 + 4 * (s - 100) : 256 + 4 * (s - 200); }
inline u32 Slot(const u8* page, u32 s) { return load_be32(page + SlotOffset(s)); }

// A half's checksum over its 128 bytes with its own word erased.
inline u32 HalfChecksum(const u8* page, u32 half) {
    std::array<u8, 128> copy{};
    std::copy(page + 128 * half, page + 128 * half + 128, copy.begin());
    std::fill(copy.end() - 4, copy.end(), 0xFF);
    return ChecksumModel(copy.data(), 128);
}

inline u32 EntryChecksum(u32 entry) {
    u8 b[4];
    store_be32(b, entry);
    return ChecksumModel(b, 4);
}

}  // namespace tessmarin
