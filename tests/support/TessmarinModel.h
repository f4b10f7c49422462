// Test models of the Tessmarin4 schemes: the checksum bit by bit from its
// parity definitions, the management page's slot positions, and a bench
// geometry whose page holds the whole bad block list.
#pragma once
#include <array>
#include <vector>

#include "SchemeBench.h"
#include "base/TessmarinLayout.h"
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

// Slots 100 + 6m .. 105 + 6m of groups that no bad block moved.
inline void ExpectUnmovedGroupSlots(const u8* page, std::initializer_list<u32> groups) {
    u32 m = 0;
    for (u32 g : groups) {
        const u32 expected[6] = {g, g + 2, g + 68, g + 68, g + 69, g + 398};
        for (u32 j = 0; j < 6; ++j) EXPECT_EQ(Slot(page, 100 + 6 * m + j), ByteAddress(expected[j])) << m << "/" << j;
        ++m;
    }
}

// One scheme on the bench with the pattern image, table entries put in by
// hand, the page words each socket gets.
class SchemeTest : public ::testing::Test {
protected:
    explicit SchemeTest(u32 id) : id(id), bench(BenchGeometry()) {}

    void EraseImageBlock(u32 blk) { std::fill_n(bench.ImagePage(blk, 0), bench.Geo().BlockBytes(), 0xFF); }
    void PutEntry(u32 blk, u32 pos, u32 value) { store_be32(bench.ImagePage(blk, 0) + pos, value); }
    TessmarinLayout& Start(const schemebench::BadLists& bad) {
        bench.SetImage(bench.Image());
        bench.Create(id);
        EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
        return bench.SchemeAs<TessmarinLayout>();
    }
    // Socket dut's data of a page (null when withheld).
    const u8* DataOf(u32 blk, u32 page, int dut) { return bench.PageData(blk, page).data[dut]; }
    u32 Word(u32 blk, u32 pos, int dut) {
        const u32 page = pos / bench.Geo().PageBytes();
        return load_be32(DataOf(blk, page, dut) + pos % bench.Geo().PageBytes());
    }
    void ExpectRegistered(const char* file) {
        const auto reg = schemebench::RegisteredAs(id);
        EXPECT_EQ(reg.name, "Tessmarin4");
        EXPECT_EQ(reg.file, file);
    }

    u32 id;
    schemebench::SchemeBench bench;
};

}  // namespace tessmarin
