// Scheme "Skip HCC EFFS" (0xa6): the information page, its CRC and check
// word against bitwise models, where it goes, small pages, memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ListPageModels.h"
#include "SchemeBench.h"
#include "base/BBMgr_Skip_HCC_EFFS.h"
#include "sim/ose/Console.h"

using listpagemodel::HccBitwiseCheckWord;
using listpagemodel::HccBitwiseCrc;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kHcc = 0xa6;

// The geometry the layout was made for: 8-bit, 2048 + 64 bytes, 64 pages.
Geometry LargeEightBit() {
    Geometry g;
    g.devBlocks = g.imgBlocks = 512;
    g.pagesPerBlock = 64;
    g.mainWords = 2048;
    g.spareWords = 64;
    g.width = 8;
    return g;
}

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

std::vector<u8> Bytes(const u8* p, size_t from, size_t to) { return std::vector<u8>(p + from, p + to); }

}  // namespace

TEST(SkipHccEffs, InformationPageBytesAndCodes) {
    const struct {
        const char* name;
        std::vector<u32> bad;
        std::vector<u8> countAndList;
        u32 crc, check;
    } cases[] = {
        {"no bad block", {}, {0x00, 0x00}, 0x81688C7C, 0x0026FFD9},
        {"5 and 300", {5, 300}, {0x02, 0x00, 0x05, 0x00, 0x2C, 0x01}, 0x55DFF6E4, 0x00660066},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(LargeEightBit());
        bench.Create(kHcc);
        ASSERT_EQ(bench.PowerUp(BadLists{{{}, c.bad, {}, {}}}).badBlocksRead, 0u);
        const u8* page = bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(1);
        const size_t pageBytes = bench.Geo().PageBytes(), listEnd = 8 + c.countAndList.size();
        EXPECT_EQ(Bytes(page, 0, 4), (std::vector<u8>{0x42, 0x23, 0x1A, 0xBB}));
        EXPECT_EQ(Bytes(page, 8, listEnd), c.countAndList);
        EXPECT_TRUE(std::all_of(page + listEnd, page + 2052, [](u8 b) { return b == 0xFF; }));
        EXPECT_EQ(Bytes(page, 2056, 2060), (std::vector<u8>{0x53, 0x74, 0x98, 0x78}));
        EXPECT_TRUE(std::all_of(page + 2060, page + pageBytes, [](u8 b) { return b == 0xFF; }));
        EXPECT_EQ(Le32(page + 4), HccBitwiseCrc(page + 8, 2040));
        EXPECT_EQ(Le32(page + 4), c.crc);
        EXPECT_EQ(Le32(page + 2052), HccBitwiseCheckWord(page, 2048));
        EXPECT_EQ(Le32(page + 2052), c.check);
    }
}

TEST(SkipHccEffs, KnownBytesOfTheEmptyPage) {
    SchemeBench bench(LargeEightBit());
    bench.Create(kHcc);
    bench.PowerUp({});
    const u8* page = bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(0);
    EXPECT_EQ(Bytes(page, 4, 8), (std::vector<u8>{0x7C, 0x8C, 0x68, 0x81}));
    EXPECT_EQ(Bytes(page, 2052, 2056), (std::vector<u8>{0xD9, 0xFF, 0x26, 0x00}));
}

// The codes over other contents: every bit position of the check word, a
// long list.
TEST(SkipHccEffs, CodesMatchTheModelsOnALongList) {
    Geometry g = LargeEightBit();
    g.devBlocks = g.imgBlocks = 2048;
    g.blkBadMax = 1200;
    SchemeBench bench(g);
    bench.Create(kHcc);
    BadLists bad;
    for (u32 b = 1; b < 2048; b += 2) bad[3].push_back(b);  // 1024 blocks: more than the list area holds
    bench.PowerUp(bad);
    const u8* page = bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(3);
    EXPECT_EQ(Bytes(page, 8, 10), (std::vector<u8>{0xFB, 0x03}));  // 1019 entries fit
    EXPECT_EQ(Bytes(page, 2046, 2048), (std::vector<u8>{0xF5, 0x07}));  // the last is block 2037
    EXPECT_EQ(Bytes(page, 2048, 2052), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Le32(page + 4), HccBitwiseCrc(page + 8, 2040));
    EXPECT_EQ(Le32(page + 2052), HccBitwiseCheckWord(page, 2048));
}

TEST(SkipHccEffs, PageGoesToTheLastPageOfTheFirstGoodBlock) {
    SchemeBench bench(LargeEightBit());
    bench.SetPatternImage(2);
    BadBlockMgr& s = bench.Create(kHcc);
    bench.PowerUp(BadLists{{{1, 2}, {}, {}, {}}});
    EXPECT_EQ(s.NumBlocksProgGet(), 512u - 40u);
    const auto a = bench.PageData(0, 63);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data[i], bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(i));
    for (const auto& [blk, page] : {std::pair<u32, u32>{0, 62}, {0, 0}, {1, 63}}) {
        const auto b = bench.PageData(blk, page);
        EXPECT_EQ(b.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(b.data[0], bench.ImagePage(blk, page));
    }
    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(1), (std::array<u32, 4>{3, 1, 1, 1}));
}

// A page smaller than the layout: the fields past it stay in the buffer.
TEST(SkipHccEffs, SmallPageKeepsTheLayoutInItsBuffer) {
    Geometry g = LargeEightBit();
    g.mainWords = 512;
    g.spareWords = 16;
    g.pagesPerBlock = 32;
    SchemeBench bench(g);
    const size_t before = bench.Host().LiveAllocationBytes();
    bench.Create(kHcc);
    EXPECT_EQ(bench.Host().LiveAllocationBytes() - before, 4u * 2060u);
    bench.PowerUp(BadLists{{{5, 300}, {}, {}, {}}});
    const u8* page = bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(0);
    EXPECT_EQ(Le32(page + 4), 0x55DFF6E4u);
    EXPECT_EQ(Le32(page + 2052), 0x00660066u);
}

// Base checks that refuse a socket: the pages are built all the same.
TEST(SkipHccEffs, PagesAreBuiltWhenTheBaseChecksFail) {
    SchemeBench bench(LargeEightBit(), 0x1);
    bench.Create(kHcc);
    EXPECT_EQ(bench.PowerUp(BadLists{{{0, 9}, {}, {}, {}}}).badBlocksRead, 1u);
    const u8* page = bench.SchemeAs<BBMgr_Skip_HCC_EFFS>().InfoPage(0);
    EXPECT_EQ(Bytes(page, 8, 14), (std::vector<u8>{0x02, 0x00, 0x00, 0x00, 0x09, 0x00}));
}

TEST(SkipHccEffs, NoMemoryStopsNamingTheBuffer) {
    SchemeBench bench(LargeEightBit());
    bench.Host().FailAllocAt(3);
    const auto e = CaughtHostError([&] { bench.Create(kHcc); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Not enough memory for the information page");
    EXPECT_EQ(e.file, "BBMgr_Skip_HCC_EFFS");
    bench.Destroy();
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

TEST(SkipHccEffs, DestructorNamesTheClassAndFreesThePages) {
    SchemeBench bench(LargeEightBit());
    bench.Create(kHcc);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Skip_HCC_EFFS: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
