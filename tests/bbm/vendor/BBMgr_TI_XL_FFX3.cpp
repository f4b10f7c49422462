// Scheme "TI X-Loader and FFX3.0": the three areas from the settings, the
// image areas' skip placement and padding checks, the file-system area's
// replacements numbered from its start with the parity bit, the BMP fields
// of the area, the refused layouts, and the scheme's buffers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FlashFxModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "vendor/FlashFxBmpScheme.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using namespace flashfxmodel;

namespace {

constexpr u32 kTi = 0x8d;
constexpr u32 kN = 2048, kR = 40, kPages = 4;

// 2048 blocks of 4 pages of 1024 + 32 16-bit words, 40 bad blocks at most.
Geometry Device() {
    Geometry g;
    g.devBlocks = g.imgBlocks = kN;
    g.pagesPerBlock = kPages;
    g.blkBadMax = kR;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}

struct Ti {
    explicit Ti(const std::vector<std::pair<std::string, u32>>& settings = {}) : bench(Device()) {
        for (const auto& [name, value] : settings) bench.Host().SetSetting(name, value);
        bench.SetPatternImage(1);
    }
    FlashFxBmpScheme& Create() {
        bench.Create(kTi);
        return bench.SchemeAs<FlashFxBmpScheme>();
    }
    Bytes BmpPage(int dut, u32 copy) {
        ImagePageInfo w = bench.Window(0, 1);
        const schemebench::PageAnswer a = bench.PageData(kN - kR + copy, 0, w);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + 2112);
    }
    SchemeBench bench;
};

}  // namespace

TEST(TiXlFfx3, DefaultsAreasAndLines) {
    schemebench::ExpectRegisteredAs(kTi, "TI X-Loader and FFX3.0");
    Ti t;
    FlashFxBmpScheme& s = t.Create();
    EXPECT_EQ(t.bench.LogLines(" ptn, start at blk"),
              (std::vector<std::string>{"1st ptn, start at blk #0, total #52 blks\n",
                                        "2nd ptn, start at blk #53, total #56 blks\n", "FFX ptn, start at blk #165\n"}));
    EXPECT_TRUE(t.bench.LogLines("Max user data size").empty());
    EXPECT_EQ(s.BmpLogicalBlock(), kN - kR);  // the engine's maximum, not N x 24 >> 10
    EXPECT_EQ(s.NumBlocksProgGet(), kN - kR + 2);
    const sim::SimHost& h = t.bench.Host();
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, 51));
    EXPECT_FALSE(h.Selected(SECTOR_LIST_PROGRAM, 52));  // image 1's one spare
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, 108));
    for (u32 b : {109u, 140u, 164u}) EXPECT_FALSE(h.Selected(SECTOR_LIST_PROGRAM, b)) << b;
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, 165));
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, kN - kR + 1));
    EXPECT_EQ(s.HasSpecialBBmark(), 0u);
}

// Image 1 skips block 20 into its spare 52; image 2 skips block 60; an
// image-area bad block gets no reserved block, file-system ones do, entered as their
// distance from the area's start with the odd-parity bit (5 has two ones, 7
// three).
TEST(TiXlFfx3, PlacementReplacementsAndBmpPage) {
    Ti t;
    t.Create();
    ASSERT_EQ(t.bench.PowerUp({{{20, 60, 170, 172}, {}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
    const std::vector<std::pair<u32, u32>> placed = {
        {19, 19}, {20, 21}, {51, 52}, {53, 53}, {59, 59}, {60, 61}, {108, 109}, {170, 2045}, {172, 2044}, {171, 171}};
    for (const auto& [log, phys] : placed) EXPECT_EQ(t.bench.Translate(log)[0], phys) << log;
    EXPECT_EQ(t.bench.Translate(60)[1], 60u);
    EXPECT_EQ(t.bench.Translate(kN - kR), (std::array<u32, 4>{2046, 2046, 2046, 2046}));

    // Rf = (2048 - 165) x 3 >> 7 = 44; the block size field the low 16 bits
    // of 1024 words x 4 pages.
    const Fields fields{1883 - 44, 4096, 44};
    const std::vector<u32> map = Map(2048, {{0, kBmp}, {1, kBmp}, {2, 0x80000005u}, {3, 0x00000007u}});
    for (u32 copy : {0u, 1u}) EXPECT_EQ(t.BmpPage(0, copy), Page(fields, 2048, 64, true, copy, map)) << copy;
    const Bytes page = t.BmpPage(0, 0);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 12), (Bytes{0x07, 0x2F, 0x80, 0x00}));  // 1839, eight ones
    EXPECT_EQ(Bytes(page.begin() + 12, page.begin() + 14), (Bytes{0x10, 0x00}));  // one one: no parity bit
    EXPECT_EQ(Bytes(page.begin() + 26, page.begin() + 28), (Bytes{0x00, 0x2C}));  // 44, three ones
}

// A bad block below S1 counts for image 1's padding and pushes image 1 up
// rather than two logical blocks meeting on one block.
TEST(TiXlFfx3, BadBlockBeforeImageOne) {
    Ti t({{"TI Parition: 1st Image Start Block", 3}, {"TI Partition: 1st Image Code Size (blocks)", 48}});
    t.Create();
    ASSERT_EQ(t.bench.PowerUp({{{1}, {}, {}, {}}}).badBlocksRead, 0u);
    const std::array<u32, 4> expected[] = {{0, 0, 0, 0}, {2, 1, 1, 1}, {3, 2, 2, 2}, {4, 3, 3, 3}, {51, 50, 50, 50}};
    for (u32 log = 0; log < 4; ++log) EXPECT_EQ(t.bench.Translate(log), expected[log]) << log;
    EXPECT_EQ(t.bench.Translate(50), expected[4]);
}

// Padding per image: the bad blocks below S2 against image 1's spares, from
// S2 to F - 1 against image 2's; a bad block at F counts for neither.
TEST(TiXlFfx3, PaddingChecks) {
    const std::vector<std::pair<std::string, u32>> noImage2Spare = {
        {"TI Partition: 2nd Image Code Size (blocks)", 112}};
    const struct {
        std::vector<std::pair<std::string, u32>> settings;
        std::vector<u32> bad;
        std::string text;
    } cases[] = {
        {{}, {5, 9}, "There are too many bad blocks in Image 1 on the device need:2 blocks of padding on DUT4 \n"},
        {noImage2Spare, {53}, "There are too many bad blocks in Image 2 on the device need:1 blocks of padding on DUT4 \n"},
        {noImage2Spare, {165}, ""},
        {{}, {52}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ti t(c.settings);
        t.Create();
        const size_t first = t.bench.Host().EventLog().size() + 4;  // after the bad block summary
        const u32 answer = t.bench.PowerUp({c.bad, {}, {}, {}}).badBlocksRead;
        std::string text;
        for (const std::string& piece : t.bench.LogSince(first)) text += piece;
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(answer, 0u);
        EXPECT_EQ(t.bench.Host().DutFails().size(), c.text.empty() ? 0u : 1u);
    }
    // The host left without sockets: nothing more is built.
    Ti t;
    t.Create();
    t.bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(t.bench.PowerUp(BadLists{{{5, 9}, {}, {}, {}}}).badBlocksRead, 1u);
}

TEST(TiXlFfx3, RefusedLayouts) {
    const struct {
        std::vector<std::pair<std::string, u32>> settings;
        const char* message;
    } cases[] = {
        {{{"TI Partition: 2nd Image Start Block", 0}}, "Image 1 followed by 2 then File System"},
        {{{"TI Partition: FS Image Start Block", 53}}, "Image 1 followed by 2 then File System"},
        {{{"TI Partition: 1st Image Code Size (blocks)", 54}}, "Image code size exceeds its partition"},
        {{{"TI Partition: FS Image Start Block", 2008}}, "FS Image Start Block is in RBA area."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Ti t(c.settings);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_TI_XL_FFX3");
    }
}

TEST(TiXlFfx3, BlockMapsKeptThenFreed) {
    Ti t;
    t.Create();
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 4u);
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 4, "BBMgr_TI_XL_FFX3: dtor\nBadBlockMgr: dtor\n");
}
