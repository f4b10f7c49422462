// Scheme "YBR NAND Training" (0x94) on the bench: the reserved area at the
// device end, the replacements in list order, the table blocks in the two
// highest good blocks, the header, bit-mask and table pages with their
// per-chunk parities (on the pair-swapped form of a 16-bit bus), the
// overflow rejection, and what Initialize refuses.
#include <gtest/gtest.h>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "YbrPageModel.h"
#include "byte_order.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::PageAnswer;
using schemebench::SchemeBench;
using ybrmodel::ChunkCode;
using ybrmodel::ModelPage;

namespace {

constexpr u32 kId = 0x94;
using ybrmodel::Bytes;

// 8-bit pages of 2048 + 64 bytes, 8 pages a block.
Geometry Device(u32 blocks = 2048, u8 width = 8) {
    Geometry g;
    g.devBlocks = g.imgBlocks = blocks;
    g.pagesPerBlock = 8;
    g.width = width;
    g.mainWords = width == 8 ? 2048 : 1024;
    g.spareWords = width == 8 ? 64 : 32;
    return g;
}

struct YbrBench {
    explicit YbrBench(Geometry g = Device(), u32 tableSize = 20, u32 maskSize = 256) : bench(g) {
        bench.SetPatternImage(g.imgBlocks);
        bench.Host().SetSetting("Bad Block Table Size", tableSize);
        bench.Host().SetSetting("Bit Mask Table Size", maskSize);
    }
    BadBlockMgr& Create() { return bench.Create(kId); }
    Bytes Page(u32 blk, u32 page, int dut) {
        const PageAnswer a = bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

}  // namespace

TEST(MtkYbr, RegisteredUnderItsName) {
    schemebench::ExpectRegisteredAs(kId, "YBR NAND Training");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_MTK_YBR.cpp");
}

TEST(MtkYbr, ReservedAreaAtTheDeviceEndOffTheProgramList) {
    YbrBench t;
    sim::console::Clear();
    BadBlockMgr& s = t.Create();
    EXPECT_NE(sim::console::Text().find("BBMgr_MTK_YBR::ctor\nm_usBBTSize = 20\nm_usBitMaskSize = 256\n"),
              std::string::npos);
    EXPECT_EQ(s.NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s.NumBlocksReadGet(), 2048u);
    EXPECT_EQ(testsupport::ProgramListDeselected(t.bench.Host(), 2048), testsupport::BlockRange(2026, 2045));
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    // Spare words always for the reserved area, else as the base says.
    EXPECT_EQ(s.NumWordsProgPerPageGet(2026, 0), 2048u + 64u);
    EXPECT_EQ(s.NumWordsReadPerPageGet(2026, 0), 2048u + 64u);
}

// Bad blocks 5, 9, 30 below the area and 2027, 2047 in it: 5, 9 and 30 take
// the area's good blocks in order, the others keep themselves; the table
// blocks are the two highest good blocks.
TEST(MtkYbr, ReplacementsTableAndMask) {
    YbrBench t;
    t.Create();
    const BadLists bad = {{{5, 9, 30, 2027, 2047}, {5, 9}, {}, {}}};
    EXPECT_EQ(t.bench.PowerUp(bad).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Translate(5), (std::array<u32, 4>{2026, 2026, 5, 5}));
    EXPECT_EQ(t.bench.Translate(9), (std::array<u32, 4>{2028, 2027, 9, 9}));
    EXPECT_EQ(t.bench.Translate(30)[0], 2029u);
    EXPECT_EQ(t.bench.Translate(2047), (std::array<u32, 4>{2046, 2047, 2047, 2047}));
    EXPECT_EQ(t.bench.Translate(2046), (std::array<u32, 4>{2045, 2046, 2046, 2046}));
    const u32 pageBytes = t.bench.Geo().PageBytes();
    struct Case {
        u32 page;
        int dut;
        Bytes fields;
        u32 at;
    };
    const Case cases[] = {
        {0, 0, {0xEE, 0x07}, 12},  // 2030
        {0, 1, {0xEC, 0x07}, 12},  // 2028
        {3, 0, {0xDF, 0xFD, 0xFF, 0xBF}, 0},
        {4, 0, {0x05, 0x00, 0x09, 0x00, 0x1E, 0x00, 0xFF, 0xFF}, 0},
        {4, 1, {0x05, 0x00, 0x09, 0x00, 0xFF}, 0},
        {4, 2, {0xFF, 0xFF}, 0},
    };
    for (u32 blk : {2046u, 2047u})
        for (const Case& c : cases) {
            Bytes fields = c.fields;
            if (c.page == 3) fields.resize(256, 0xFF);
            if (c.page == 4) fields.resize(20, 0xFF);
            const Bytes expected = ModelPage(t.bench.ImagePage(blk, c.page), pageBytes, 2048, false, c.at, fields);
            EXPECT_TRUE(t.Page(blk, c.page, c.dut) == expected) << "block " << blk << " page " << c.page;
        }
    for (u32 page : {1u, 2u, 5u}) EXPECT_EQ(t.bench.PageData(2047, page).mode, DATA_MODE_IMAGE) << page;
}

// On a 16-bit bus the fields and codes are written on the pair-swapped page.
TEST(MtkYbr, SixteenBitPagesAreBuiltPairSwapped) {
    YbrBench t(Device(256, 16), 20, 32);
    t.Create();
    t.bench.PowerUp({{{5}, {}, {}, {}}});
    const u32 pageBytes = t.bench.Geo().PageBytes();
    const Bytes header = ModelPage(t.bench.ImagePage(255, 0), pageBytes, 2048, true, 12, {235, 0});
    EXPECT_TRUE(t.Page(255, 0, 0) == header);
    Bytes table(20, 0xFF);
    table[0] = 5;
    table[1] = 0;
    EXPECT_TRUE(t.Page(254, 4, 0) == ModelPage(t.bench.ImagePage(254, 4), pageBytes, 2048, true, 0, table));
}

TEST(MtkYbr, ChunkCodesOfSingleBits) {
    u8 chunk[256] = {};
    EXPECT_EQ(ChunkCode(chunk), (std::array<u8, 4>{0, 0, 0, 0}));
    chunk[0] = 1;
    EXPECT_EQ(ChunkCode(chunk), (std::array<u8, 4>{0x00, 0x00, 0xFF, 0x07}));
    chunk[0] = 0;
    chunk[255] = 0x80;
    EXPECT_EQ(ChunkCode(chunk), (std::array<u8, 4>{0xFF, 0x07, 0x00, 0x00}));
}

// With 2048 main bytes a table page carries 1024 bytes: a table of 1500
// spans pages 4 and 5, the second with 476 bytes.
TEST(MtkYbr, ATableOverTwoPages) {
    YbrBench t(Device(), 1500, 256);
    t.Create();
    t.bench.PowerUp({});
    const Bytes p5 = t.Page(2047, 5, 0);
    const Bytes img(t.bench.ImagePage(2047, 5), t.bench.ImagePage(2047, 5) + 2048);
    for (u32 k = 0; k < 476; ++k) ASSERT_EQ(p5[k], 0xFF) << k;
    for (u32 k = 476; k < 2048; ++k) ASSERT_EQ(p5[k], img[k]) << k;
    EXPECT_EQ(t.bench.PageData(2047, 6).mode, DATA_MODE_IMAGE);
}

// Replacements reaching the table blocks reject the socket; so do bad
// blocks the table or the mask cannot hold.
TEST(MtkYbr, OverflowRejectsTheSocket) {
    {
        YbrBench t(Device(), 4, 256);  // area 2042-2047, table blocks 2047 and 2046
        t.Create();
        t.bench.PowerUp({{{}, {1, 2, 3, 4}, {}, {}}});
        ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
        EXPECT_EQ(t.bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 2, 0, 1}));
        EXPECT_EQ(t.bench.LogLines("overflow"),
                  std::vector<std::string>{"Bad block Table overflow : 4 bad blocks on DUT2 \n"});
    }
    {
        YbrBench t(Device(), 20, 1);  // a mask of block 0-7 only
        t.Create();
        t.bench.PowerUp({{{3}, {12}, {}, {}}});
        ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
        EXPECT_EQ(t.bench.Host().DutFails()[0].mask, 2);
    }
}

TEST(MtkYbr, RefusesWhatHasNoUserArea) {
    for (u32 tableSize : {2046u, 2047u, 0xFFFFFFFFu}) {
        YbrBench t(Device(), tableSize);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.message, "UBA start block is in RBA area.") << tableSize;
    }
    {
        Geometry g = Device();
        g.imgBlocks = 2049;
        SchemeBench bench(g);
        bench.Host().SetSetting("Bad Block Table Size", 20);
        bench.Host().SetSetting("Bit Mask Table Size", 256);
        EXPECT_EQ(CaughtHostError([&] { bench.Create(kId); }).message, "Image blks exceed device blks");
    }
    SchemeBench missing(Device());
    missing.Host().SetSetting("Bad Block Table Size", 20);
    EXPECT_EQ(CaughtHostError([&] { missing.Create(kId); }).message, "Missing parameter: Bit Mask Table Size");
}

TEST(MtkYbr, RangeErrorsAndCleanDestruction) {
    YbrBench t;
    t.Create();
    t.bench.PowerUp({});
    EXPECT_EQ(CaughtHostError([&] { t.bench.Translate(2048); }).code, u32(ERR_PAGE_RANGE));
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(0, 8); }).code, u32(ERR_PAGE_RANGE));
    schemebench::ExpectDestroyedCleanly(t.bench, "BBMgr_MTK_YBR: dtor\nBadBlockMgr: dtor\n");
}
