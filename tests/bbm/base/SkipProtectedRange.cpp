// The skip schemes with a protected or limited block range: a bad block in
// the protected range rejects the socket as it is reported, the private area
// bounds the logical blocks, and Block 0 Only keeps block 0 alone on the
// program list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

constexpr u32 kRgb = 0x5e, kGaldric = 0x58, kPra = 0x6b, kBlock0Only = 0xd1;
constexpr const char* kRgbStart = "Required good block area: Start block";
constexpr const char* kRgbCount = "Required good block area: Number of blocks";

Geometry LargePage(u32 blocks = 128) {
    Geometry g = Geometry::Small(blocks, 8);
    g.spareWords = 64;
    return g;
}

TEST(ProtectedRange, GaldricRejectsABadBlockAmongTheFirstTenAsItIsReported) {
    SchemeBench bench(LargePage());
    BadBlockMgr& s = bench.Create(kGaldric);
    sim::console::Clear();
    const auto answers = bench.PowerUp(BadLists{{{9, 10}, {10}, {}, {}}});
    EXPECT_EQ(answers.reportBadBlock, 0u);
    EXPECT_NE(sim::console::Text().find(
                  "BBMgr_Skip_Galdric::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 is not allowed\n"),
              std::string::npos);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x1, 0x9800, 0}));
    // Block 9 is neither counted nor listed on DUT 0; block 10 is, as usual.
    ASSERT_EQ(s.BadBlocksListed(0), 1u);
    EXPECT_EQ(s.BadBlockList(0)[0].bad_blk, 10u);
    EXPECT_EQ(s.BadBlocksFound(0), 1u);
    EXPECT_EQ(bench.LogLines("Skt4 bad blocks= <disabled>  10,").size(), 1u);  // rejected
    EXPECT_EQ(bench.LogLines("Skt3 bad blocks= < 1> 10,").size(), 1u);
    EXPECT_EQ(bench.Translate(10)[1], 11u);
}

TEST(ProtectedRange, OneDutFailPerSocketInDutOrderAndNoSocketLeftAnswersOne) {
    SchemeBench bench(LargePage());
    bench.Create(kGaldric);
    BadBlockMgr& s = bench.Scheme();
    s.NewDevicesNotify();
    EXPECT_EQ(s.ReportBadBlock(0xA, 3), 0u);
    const std::vector<sim::DutFailRecord> expected = {{READ, 0x2, 0x3800, 0}, {READ, 0x8, 0x3800, 0}};
    EXPECT_EQ(bench.Host().DutFails(), expected);
    bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(s.ReportBadBlock(0x1, 4), 1u);
}

TEST(ProtectedRange, RequiredGoodBlocksFromTheSettings) {
    const struct {
        const char* name;
        u32 start, count, bad;
        bool rejected;
    } cases[] = {
        {"inside", 5, 3, 7, true},
        {"just past", 5, 3, 8, false},
        {"just before", 5, 3, 4, false},
        {"count 0 protects nothing", 100, 0, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(LargePage());
        bench.Host().SetSetting(kRgbStart, c.start);
        bench.Host().SetSetting(kRgbCount, c.count);
        sim::console::Clear();
        BadBlockMgr& s = bench.Create(kRgb);
        EXPECT_NE(sim::console::Text().find("RequiredGood Block start=#" + std::to_string(c.start) +
                                            ", Number of Required good block=#" + std::to_string(c.count) + "\n"),
                  std::string::npos);
        bench.PowerUp(BadLists{{{}, {c.bad}, {}, {}}});
        EXPECT_EQ(bench.Host().DutFails().size(), c.rejected ? 1u : 0u);
        EXPECT_EQ(s.BadBlocksListed(1), c.rejected ? 0u : 1u);
    }
}

TEST(ProtectedRange, RefusedSetUps) {
    const struct {
        const char* name;
        u32 id;
        bool startSet, countSet;
        u32 spareWords;
        const char* message;
    } cases[] = {
        {"RGB without a start", kRgb, false, true, 64, "Missed Special Feature 'Required good block area: Start block'"},
        {"RGB without a count", kRgb, true, false, 64,
         "Missed Special Feature 'Required good block area: Number of blocks'"},
        {"RGB on a small page", kRgb, true, true, 8, "Only Large page devices supportted by this BBM now"},
        {"Galdric on a small page", kGaldric, false, false, 32, "Only Large page devices supportted by this BBM now"},
        {"PRA on a small page", kPra, false, false, 16, "Only Large page devices supportted by this BBM now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g = LargePage();
        g.spareWords = c.spareWords;
        SchemeBench bench(g);
        if (c.startSet) bench.Host().SetSetting(kRgbStart, 0);
        if (c.countSet) bench.Host().SetSetting(kRgbCount, 1);
        bench.Host().SetSetting("Blocks of Private Area", 10);
        const auto e = CaughtHostError([&] { bench.Create(c.id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(ProtectedRange, ReportBeforeInitializeIsAnAssertion) {
    for (u32 id : {kRgb, kGaldric}) {
        SchemeBench bench(LargePage());
        BadBlockMgr& s = bench.Construct(id);
        const auto e = CaughtHostError([&] { s.ReportBadBlock(0x1, 20); });
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.file, id == kRgb ? "BBMgr_Skip_RGB" : "BBMgr_Skip_Galdric");
        EXPECT_EQ(e.message, "not intialized");
    }
}

TEST(PrivateArea, BoundsTheLogicalBlocksUpToTheDeviceLessItsReserve) {
    const struct {
        u32 imgBlocks, area;
        bool refused;
        u32 progBlocks;
    } cases[] = {{2048, 2008, false, 2008}, {2048, 2009, true, 0}, {2048, 100, false, 100}, {50, 100, false, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.area) + " of " + std::to_string(c.imgBlocks));
        Geometry g;  // this device: 2048 blocks, 40 reserved
        g.imgBlocks = c.imgBlocks;
        SchemeBench bench(g);
        bench.Host().SetSetting("Blocks of Private Area", c.area);
        sim::console::Clear();
        if (c.refused) {
            const auto e = CaughtHostError([&] { bench.Create(kPra); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.file, "BBMgr_Skip_PrivateArea");
            EXPECT_EQ(e.message, "the value of 'Blocks of Private Area' is over range!");
            continue;
        }
        BadBlockMgr& s = bench.Create(kPra);
        EXPECT_EQ(s.NumBlocksProgGet(), c.progBlocks);
        EXPECT_EQ(s.NumBlocksReadGet(), c.progBlocks);
        const std::string console = sim::console::Text();
        EXPECT_EQ(console.find("BBMgr_Skip_PRA::Initialize ()\n"), 0u);
        EXPECT_NE(console.find("Blocks of Private Area=#" + std::to_string(c.area) + "\n"), std::string::npos);
    }
}

TEST(PrivateArea, MissingSettingStopsAndBadBlocksPushPastTheArea) {
    {
        SchemeBench bench(LargePage());
        EXPECT_EQ(CaughtHostError([&] { bench.Create(kPra); }).message,
                  "Missed Special Feature 'Blocks of Private Area'");
    }
    SchemeBench bench(LargePage());
    bench.Host().SetSetting("Blocks of Private Area", 10);
    bench.Create(kPra);
    bench.PowerUp(BadLists{{{3, 4}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(9)[0], 11u);
}

TEST(Block0Only, OnlyBlockZeroStaysOnTheProgramList) {
    Geometry g = Geometry::Small(64, 4);
    g.imgBlocks = 80;
    SchemeBench bench(g);
    bench.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, 5, 1);
    sim::console::Clear();
    BadBlockMgr& s = bench.Create(kBlock0Only);
    EXPECT_EQ(sim::console::Text().find("BBMgr_Block0OnlyType: construct\n"), 0u);
    for (u32 b = 0; b < g.devBlocks; ++b) EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_PROGRAM, b), b == 0) << b;
    EXPECT_EQ(bench.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(s.NumBlocksProgGet(), 64u);
    EXPECT_EQ(s.NumBlocksReadGet(), 64u);

    // Skip's translation and its base checks.
    EXPECT_EQ(bench.PowerUp(BadLists{{{0}, {}, {2}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("Block 0 is bad on Skt4").size(), 1u);
    EXPECT_EQ(bench.Translate(2), (std::array<u32, 4>{3, 2, 3, 2}));
}

}  // namespace
