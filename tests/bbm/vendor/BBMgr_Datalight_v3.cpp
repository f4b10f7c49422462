// Scheme "Datalight FlashFX Pro 3.0": the reserve and the BMP logical
// blocks, the BMP pair and the replacements around the reserve's bad blocks
// (map, pages and translation against the byte-wise page model), the
// rejections, the BMP blocks' pages, the area checks, the mark table (and
// the engine's scan through it) and the scheme's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "EngineRig.h"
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

constexpr u32 kV3 = 0x4c;
constexpr u32 kN = 2048, kR = 48, kMain = 2048, kSpare = 64, kPages = 4;

// 2048 blocks of 4 pages of 1024 + 32 16-bit words; an image of 60 blocks
// puts the BMP logical blocks at 12 and 13.
Geometry Device(u32 imgBlocks = 60, u8 width = 16) {
    Geometry g;
    g.devBlocks = kN;
    g.imgBlocks = imgBlocks;
    g.pagesPerBlock = kPages;
    g.mainWords = kMain * 8 / width;
    g.spareWords = kSpare * 8 / width;
    g.width = width;
    return g;
}

struct V3 {
    explicit V3(Geometry g = Device()) : bench(g) {}
    FlashFxBmpScheme& Create() {
        bench.Create(kV3);
        return bench.SchemeAs<FlashFxBmpScheme>();
    }
    FlashFxBmpScheme& Scheme() { return bench.SchemeAs<FlashFxBmpScheme>(); }
    Bytes BmpPage(int dut, u32 copy) {
        const schemebench::PageAnswer a = bench.PageData(Scheme().BmpLogicalBlock() + copy, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

struct AllocationCase {
    const char* name;
    std::vector<u32> bad;                               // DUT 0
    u32 copy0;                                          // block of BMP copy 0
    std::vector<std::pair<u32, u32>> entries;           // map entries not free
    std::vector<std::pair<u32, u32>> replacements;      // {user-area bad block, replacement}
    std::vector<std::string> reserveLines;
};

class V3Allocation : public ::testing::TestWithParam<AllocationCase> {};

}  // namespace

TEST(DatalightV3, RegisteredAndReserveOfTheDevice) {
    schemebench::ExpectRegisteredAs(kV3, "Datalight FlashFX Pro 3.0");
    V3 t(Device(kN));
    FlashFxBmpScheme& s = t.Create();
    EXPECT_EQ(s.BmpLogicalBlock(), 2000u);
    EXPECT_EQ(s.NumBlocksProgGet(), 2002u);
    EXPECT_EQ(s.NumBlocksReadGet(), 2000u);
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2000));
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2001));
    EXPECT_GE(t.bench.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(t.bench.LogLines("Max user data size"),
              std::vector<std::string>{"Max user data size = " + std::to_string(2112u * 2000 * kPages) + " bytes"});
}

// The pair takes the first two free entries from the top; replacements come
// from the device end downward, past the reserve's bad blocks and the pair.
TEST_P(V3Allocation, MapPagesAndTranslation) {
    const AllocationCase& c = GetParam();
    V3 t;
    t.bench.SetPatternImage(60);
    FlashFxBmpScheme& s = t.Create();
    ASSERT_EQ(t.bench.PowerUp({c.bad, {}, {}, {}}).badBlocksRead, 0u);
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
    EXPECT_EQ(t.bench.LogLines("RBA area bad blocks"), c.reserveLines);

    EXPECT_EQ(s.BmpPhysicalBlock(0), c.copy0);
    EXPECT_EQ(s.BmpPhysicalBlock(1), kN - 2);
    std::vector<u32> map((kMain - 32) / 4, kFree);
    for (const auto& [k, v] : c.entries) map[k] = v;
    const std::vector<u32> clean = Map(kMain, {{0, kBmp}, {1, kBmp}});
    for (u32 copy : {0u, 1u}) {
        EXPECT_EQ(t.BmpPage(0, copy), ModelPage(kN, kR, kMain, kSpare, kPages, true, copy, map)) << copy;
        EXPECT_EQ(t.BmpPage(3, copy), ModelPage(kN, kR, kMain, kSpare, kPages, true, copy, clean)) << copy;
    }

    const u32 l = s.BmpLogicalBlock();
    EXPECT_EQ(t.bench.Translate(l), (std::array<u32, 4>{c.copy0, kN - 2, kN - 2, kN - 2}));
    EXPECT_EQ(t.bench.Translate(l + 1), (std::array<u32, 4>{c.copy0 + 1, kN - 1, kN - 1, kN - 1}));
    for (const auto& [bad, repl] : c.replacements)
        EXPECT_EQ(t.bench.Translate(bad), (std::array<u32, 4>{repl, bad, bad, bad})) << bad;
    EXPECT_EQ(t.bench.Translate(6), (std::array<u32, 4>{6, 6, 6, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, V3Allocation,
    ::testing::Values(
        AllocationCase{"Clean", {}, 2046, {{0, kBmp}, {1, kBmp}}, {}, {}},
        AllocationCase{"UserAreaOnly", {7, 10}, 2046, {{0, kBmp}, {1, kBmp}, {2, Repl(7)}, {3, Repl(10)}},
                       {{7, 2045}, {10, 2044}}, {}},
        AllocationCase{"TopBlockBad",
                       {5, 2047},
                       2045,
                       {{0, kReservedBad}, {1, kBmp}, {2, kBmp}, {3, Repl(5)}},
                       {{5, 2044}},
                       {"RBA area bad blocks - Skt:0 Index:0"}},
        AllocationCase{"ReserveBadAtTwoAndFour",
                       {5, 9, 11, 15, 2044, 2046},
                       2042,
                       {{0, Repl(5)},
                        {1, kReservedBad},
                        {2, Repl(9)},
                        {3, kReservedBad},
                        {4, kBmp},
                        {5, kBmp},
                        {6, Repl(11)},
                        {7, Repl(15)}},
                       {{5, 2047}, {9, 2045}, {11, 2041}, {15, 2040}},
                       {"RBA area bad blocks - Skt:0 Index:1", "RBA area bad blocks - Skt:0 Index:3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// R - 2 listed bad blocks fill the reserve exactly; one more is rejected,
// as is a list the map of a 512-byte page cannot hold (R - 2 would still
// fit the reserve there), and a reserve without two free blocks for the
// pair. A rejected socket is left out of the allocation.
TEST(DatalightV3, RejectionsBySocket) {
    std::vector<u32> fits, tooMany;
    for (u32 b = 1; b <= kR - 2; ++b) fits.push_back(b);
    tooMany = fits;
    tooMany.push_back(kR - 1);
    {
        V3 t;
        t.Create();
        ASSERT_EQ(t.bench.PowerUp({fits, tooMany, {}, {}}).badBlocksRead, 0u);
        EXPECT_EQ(t.bench.Scheme().BadBlockList(0)[kR - 3].repl_blk, kN - kR);
        EXPECT_EQ(t.bench.LogLines("Reserved block array too small"),
                  std::vector<std::string>{"Reserved block array too small, need:47 blocks on DUT2 \n"});
        EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 2, 0, 1}}));
    }
    {
        // 8192 blocks of 256 + 8 words: R = 192, 120 map entries.
        Geometry small = Device(8192);
        small.devBlocks = 8192;
        small.mainWords = 256;
        small.spareWords = 8;
        std::vector<u32> full, over;
        for (u32 b = 1; b <= 118; ++b) full.push_back(b);
        over = full;
        over.push_back(119);
        V3 m(small);
        m.Create();
        m.bench.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(m.bench.PowerUp({full, {}, over, {}}).badBlocksRead, 1u);
        EXPECT_EQ(m.bench.LogLines("Map table"),
                  std::vector<std::string>{"Map table is too small for 119 blocks on DUT3 \n"});
        EXPECT_EQ(m.bench.Scheme().BadBlockList(0)[117].repl_blk, 8192u - 120);
    }
    {
        // 128 blocks: R = 3, the pair only in entries 0 and 1.
        Geometry tiny = Device(128);
        tiny.devBlocks = 128;
        V3 p(tiny);
        p.Create();
        ASSERT_EQ(p.bench.PowerUp(BadLists{{{126}, {}, {}, {}}}).badBlocksRead, 0u);
        EXPECT_EQ(p.bench.LogLines("No free block pair"),
                  std::vector<std::string>{"No free block pair for the BMP on DUT1 \n"});
        EXPECT_EQ(p.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 1, 0, 1}}));
    }
}

TEST(DatalightV3, PagesOfTheBmpBlocksAndTheImage) {
    V3 t;
    t.bench.SetPatternImage(60);
    FlashFxBmpScheme& s = t.Create();
    t.bench.PowerUp({});
    const u32 l = s.BmpLogicalBlock();
    const schemebench::PageAnswer image = t.bench.PageData(l - 1, 3);
    EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(image.data[2], t.bench.ImagePage(l - 1, 3));
    for (u32 blk : {l, l + 1}) {
        const schemebench::PageAnswer blank = t.bench.PageData(blk, 1);
        EXPECT_EQ(blank.mode, DATA_MODE_IMAGE);
        for (u8* d : blank.data) {
            EXPECT_EQ(d, blank.data[0]);
            EXPECT_EQ(Bytes(d, d + 2112), Bytes(2112, 0xFF));
        }
        EXPECT_EQ(s.NumWordsProgPerPageGet(blk, 0), 1024u + 32);
    }
    const sim::HostError e = CaughtHostError([&] { t.bench.PageData(l + 2, 0); });
    EXPECT_EQ(e.code, u32(ERR_ASSERT));
    EXPECT_EQ(e.message, "assert failed: bmp_copy<2 && bmp_copy>=0");
    // Reads land in the window.
    EXPECT_EQ(t.bench.PageDataRead(l - 1, 0), t.bench.ImagePage(l - 1, 0));
}

TEST(DatalightV3, AreaChecks) {
    const struct {
        u32 devBlocks, imgBlocks;
        const char* message;
    } cases[] = {
        {2048, 2049, "Image blks exceed device blks"},
        {2048, 47, "Image blks below UBA start plus RBA blocks"},  // L would wrap
        {85, 85, "RBA area too small for the BMP blocks."},         // R = 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Geometry g = Device(c.imgBlocks);
        g.devBlocks = c.devBlocks;
        SchemeBench bench(g);
        const sim::HostError e = CaughtHostError([&] { bench.Create(kV3); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_Datalight_v3");
    }
}

// Words 0 and 2 compared by their low byte on a 16-bit bus; none on an
// 8-bit bus, nor when the host has no memory for the table.
TEST(DatalightV3, SpecialMarkTable) {
    {
        V3 x16;
        FlashFxBmpScheme& s = x16.Create();
        ASSERT_NE(s.HasSpecialBBmark(), 0u);
        const u16* table = s.GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(table, table + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
    }
    {
        V3 x8(Device(60, 8));
        EXPECT_EQ(x8.Create().HasSpecialBBmark(), 0u);
        EXPECT_EQ(x8.Scheme().GetSpecialBBmark(), nullptr);
    }
    V3 none;
    none.bench.Host().FailAllocAt(1);
    EXPECT_EQ(none.Create().HasSpecialBBmark(), 0u);
}

TEST(DatalightV3, MapAllocationAndBuffers) {
    V3 t;
    t.Create();
    t.bench.Host().FailAllocAt(1);
    const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp({}); });
    EXPECT_EQ(e.code, u32(ERR_RUNTIME));
    EXPECT_EQ(e.message, "Malloc is not successful.");
    t.bench.PowerUp(BadLists{{{3}, {}, {}, {}}});
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 1u);  // the mark table
    schemebench::ExpectDestroyedCleanly(t.bench, "BBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

// The engine's scan through the scheme's table on this 16-bit device: a
// block is bad only when the low bytes of spare words 0 and 2 both carry a
// mark; word 1 is not looked at.
TEST(DatalightV3, EngineScanThroughTheMarkTable) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kV3);
    r.SetFactoryBad(1, {40});
    r.MarkSpareWord(0, 10, 0, 0, 0xFF00);  // word 0 alone
    r.MarkSpareWord(0, 11, 0, 0, 0xFF00);
    r.MarkSpareWord(0, 11, 0, 2, 0xFF00);
    r.MarkSpareWord(2, 12, 0, 0, 0x0000);
    r.MarkSpareWord(2, 12, 0, 1, 0x0000);  // word 1 skipped: word 2 unmarked
    r.MarkSpareWord(3, 13, 0, 2, 0x0000);
    r.MarkSpareWord(3, 13, 0, 0, 0x0000);
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[10], 0x0);
    EXPECT_EQ(info[11], 0x1);
    EXPECT_EQ(info[12], 0x0);
    EXPECT_EQ(info[13], 0x8);
    EXPECT_EQ(info[40], 0x2) << "factory bad";
    EXPECT_EQ(std::count_if(info, info + 2048, [](u8 v) { return v != 0; }), 3);
}
