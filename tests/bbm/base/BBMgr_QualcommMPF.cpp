// Scheme "Qualcomm Multiple Partition style" (ID 0x1a): the partition table,
// the program list edits, the per-socket maps and the mark table.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "LM_Phapi.h"
#include "PartitionSettings.h"
#include "EngineRig.h"
#include "SchemeBench.h"
#include "base/BBMgr_QualcommMPF.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kQmp = 0x1a;
constexpr u32 kNo = 0xFFFFFFFF;

// Blocks of list 1 that are not selected.
std::vector<u32> Deselected(const SchemeBench& bench) {
    return testsupport::ProgramListDeselected(bench.Host(), bench.Geo().devBlocks);
}

// This device with one partition [10, 19] of 8 data blocks in slot 0.
struct OnePartition : ::testing::Test {
    SchemeBench bench;
    OnePartition() { SetPartitions(bench.Host(), {{0, 10, 19, 8}}); }
};
}  // namespace

TEST_F(OnePartition, MapsSkipBadBlocksInsideThePartitionOnly) {
    bench.Create(kQmp);
    EXPECT_EQ(Deselected(bench), testsupport::BlockRanges({{0, 9}, {18, 2047}}));
    EXPECT_EQ(bench.Host().SelectionUpdates(), 16u);

    const auto answers = bench.PowerUp(BadLists{{{12, 13}, {}, {}, {}}});
    EXPECT_EQ(answers.badBlocksRead, 0u);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    const u32 dut0[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
    for (u32 log = 10; log <= 19; ++log)
        EXPECT_EQ(bench.Translate(log), (Phys{dut0[log - 10], log, log, log})) << log;
    for (u32 log : {0u, 9u, 20u, 2047u}) EXPECT_EQ(bench.Translate(log), (Phys{kNo, kNo, kNo, kNo})) << log;
    EXPECT_TRUE(bench.SchemeAs<BBMgr_QualcommMPF>().IsPartitionUsed(0));
    EXPECT_FALSE(bench.SchemeAs<BBMgr_QualcommMPF>().IsPartitionUsed(1));
}

TEST_F(OnePartition, BadBlocksOutsideThePartitionShiftOnlyWhatWalksOntoThem) {
    bench.Create(kQmp);
    bench.PowerUp(BadLists{{{5, 12, 13, 20}, {5, 9}, {20}, {}}});
    EXPECT_EQ(bench.Translate(10), (Phys{10, 10, 10, 10}));
    EXPECT_EQ(bench.Translate(17), (Phys{19, 17, 17, 17}));
    EXPECT_EQ(bench.Translate(18), (Phys{21, 18, 18, 18}));  // 20 is passed over, past End
    EXPECT_EQ(bench.Translate(19), (Phys{22, 19, 19, 19}));
}

TEST_F(OnePartition, TooManyBadBlocksReportTheSocketAndStillMapIt) {
    bench.Create(kQmp);
    const size_t before = bench.Host().EventLog().size();
    const auto answers = bench.PowerUp(BadLists{{{12, 13, 15}, {}, {}, {}}});
    EXPECT_EQ(answers.badBlocksRead, 0u);
    const auto lines = bench.LogSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Not enough blocks in partition 0 on SKT 4 \n"), 1);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x1, 0, 1}));
    EXPECT_EQ(bench.Translate(13)[0], 16u);
    EXPECT_EQ(bench.Translate(19)[0], 22u);
}

TEST_F(OnePartition, NoSocketLeftMakesTheNotifyFail) {
    bench.Create(kQmp);
    bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(bench.PowerUp(BadLists{{{12, 13, 15}, {}, {}, {}}}).badBlocksRead, 1u);
}

TEST_F(OnePartition, ABlockWithoutAPhysicalBlockGetsNoDataOnThatSocket) {
    Geometry g = Geometry::Small(64, 8);
    SchemeBench small(g);
    SetPartitions(small.Host(), {{0, 50, 63, 10}});
    small.SetPatternImage(g.imgBlocks);
    small.Create(kQmp);
    small.PowerUp(BadLists{{{}, {51, 52, 53, 54}, {}, {}}});
    EXPECT_EQ(small.Translate(59), (Phys{59, 63, 59, 59}));
    EXPECT_EQ(small.Translate(60), (Phys{60, kNo, 60, 60}));  // would be 64, past the device

    const auto mapped = small.PageData(59, 1);
    EXPECT_EQ(mapped.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(mapped.data[1], small.ImagePage(59, 1));
    const auto past = small.PageData(60, 1);
    EXPECT_EQ(past.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(past.data, (std::array<u8*, 4>{small.ImagePage(60, 1), nullptr, small.ImagePage(60, 1),
                                            small.ImagePage(60, 1)}));
    const auto outside = small.PageData(5, 0);  // in no partition
    EXPECT_EQ(outside.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(outside.data, (std::array<u8*, 4>{}));
}

TEST_F(OnePartition, EndAtTheDeviceSizePassesInitializeAndAssertsAtTheMapBuild) {
    SetPartitions(bench.Host(), {{0, 2000, 2048, 40}});
    bench.Create(kQmp);
    const auto e = CaughtHostError([&] { bench.PowerUp(BadLists{}); });
    EXPECT_EQ(e.code, ERR_ASSERT);
    EXPECT_EQ(e.message, "assert failed: endPart<m_dev_blocks");
    EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
}

TEST_F(OnePartition, EndBeyondTheDeviceStopsWhileReading) {
    SetPartitions(bench.Host(), {{0, 10, 19, 8}, {1, 20, 2049, 8}});
    const auto e = CaughtHostError([&] { bench.Create(kQmp); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Partition End Address exceeds device size.");
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
}

TEST_F(OnePartition, AMissingSettingStopsBeforeAnySelection) {
    bench.Host().RemoveSetting("QMP Partition 7 Length");
    const auto e = CaughtHostError([&] { bench.Create(kQmp); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Missing parameter: QMP Partition 7 Length");
    EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
}

TEST(QmpTable, ATableBreakingItsRulesStopsBeforeAnyListEdit) {
    struct Case {
        std::vector<PartitionSlot> slots;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 10, 19, 8}, {2, 30, 39, 8}}, "QMP Partition 3 is used after an unused partition."},
        {{{1, 10, 19, 8}}, "QMP Partition 2 is used after an unused partition."},
        {{{0, 10, 19, 8}, {1, 40, 30, 1}}, "QMP Partition 2 End is below its Start."},
        {{{0, 10, 19, 11}}, "QMP Partition 1 Length exceeds End - Start + 1."},
        {{{0, 10, 19, 8}, {1, 17, 30, 4}}, "QMP Partition 2 Start is below the previous partition's Start + Length."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SchemeBench bench;
        SetPartitions(bench.Host(), c.slots);
        const auto e = CaughtHostError([&] { bench.Create(kQmp); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
        EXPECT_TRUE(bench.Host().SelectionCalls().empty());
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    }
    // Partitions back to back, the last one's data up to the device end, pass.
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 9, 10}, {1, 10, 2047, 2038}});
    bench.Create(kQmp);
    EXPECT_TRUE(Deselected(bench).empty());
}

TEST(QmpTable, GapsBetweenPartitionsAndAfterTheLast) {
    struct Case {
        const char* name;
        std::vector<PartitionSlot> slots;
        std::vector<u32> deselected;
    };
    const Case cases[] = {
        {"no partition", {}, {}},
        {"two with a hole", {{0, 4, 9, 3}, {1, 20, 29, 5}}, testsupport::BlockRanges({{0, 3}, {7, 19}, {25, 2047}})},
        {"all sixteen, the last ending early",
         {{0, 0, 9, 10}, {1, 10, 19, 10}, {2, 20, 29, 10}, {3, 30, 39, 10}, {4, 40, 49, 10}, {5, 50, 59, 10},
          {6, 60, 69, 10}, {7, 70, 79, 10}, {8, 80, 89, 10}, {9, 90, 99, 10}, {10, 100, 109, 10},
          {11, 110, 119, 10}, {12, 120, 129, 10}, {13, 130, 139, 10}, {14, 140, 149, 10}, {15, 150, 2047, 5}},
         testsupport::BlockRange(155, 2047)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetPartitions(bench.Host(), c.slots);
        bench.Create(kQmp);
        EXPECT_EQ(Deselected(bench), c.deselected);
        EXPECT_EQ(bench.Host().SelectionUpdates(), 16u);
        // Nothing is ever selected, and the walk starts at the device end.
        for (const auto& call : bench.Host().SelectionCalls()) {
            ASSERT_TRUE(call.set);
            EXPECT_EQ(call.value, 0u);
            EXPECT_EQ(call.list, u32(SECTOR_LIST_PROGRAM));
        }
        if (!c.deselected.empty()) {
            EXPECT_EQ(bench.Host().SelectionCalls().front().sector, 2047u);
        }
        bench.PowerUp(BadLists{});
        if (c.slots.empty()) {
            for (u32 log : {0u, 100u, 2047u}) EXPECT_EQ(bench.Translate(log), (Phys{kNo, kNo, kNo, kNo}));
        }
    }
}

TEST_F(OnePartition, ASecondInitializeEditsTheListAgainAndKeepsMapsAndTable) {
    BadBlockMgr& s = bench.Create(kQmp);
    const u16* table = s.GetSpecialBBmark();
    const u64 allocs = bench.Host().AllocCalls();
    SetPartitions(bench.Host(), {{0, 30, 39, 8}});
    bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
    s.Initialize();
    EXPECT_EQ(bench.Host().AllocCalls(), allocs);
    EXPECT_EQ(s.GetSpecialBBmark(), table);
    EXPECT_EQ(Deselected(bench), testsupport::BlockRanges({{0, 29}, {38, 2047}}));
    bench.PowerUp(BadLists{{{31}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(31), (Phys{32, 31, 31, 31}));
}

TEST_F(OnePartition, DestructorLinesAndNothingLeftAllocated) {
    bench.Create(kQmp);
    bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
    EXPECT_GT(bench.Host().LiveAllocations(), 0u);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(),
              "BBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

TEST(QmpTable, AMapOrTableThatCannotBeAllocatedStopsNamingIt) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    for (const auto& [call, message] : {std::pair{2, "Not enough memory for the partition map of SKT 3"},
                                        std::pair{5, "Not enough memory for the bad block mark table"}}) {
        bench.Host().FailAllocAt(call);  // counted from the scheme's first allocation
        const auto e = CaughtHostError([&] { bench.Create(kQmp); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, message);
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

namespace {
struct MarkCase {
    const char* name;
    Geometry geometry;
    std::vector<std::pair<const char*, u32>> settings;
    u32 entries;
    std::vector<std::pair<u32, u16>> marked;  // the entries other than BBMK_SKIP before the end code
};

Geometry Bus(u8 width, u32 mainWords, u32 spareWords) {
    Geometry g = Geometry::Small(64, 8);
    g.width = width;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    return g;
}
}  // namespace

TEST(QmpMarkTable, OneEntryPerSpareByteMarkedByTheSettings) {
    const MarkCase cases[] = {
        {"8-bit 512 + 16", Bus(8, 512, 16), {}, 16, {{0, BBMK_AND_LOW}, {5, BBMK_AND_LOW}}},
        {"8-bit 2048 + 64, offset", Bus(8, 2048, 64), {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
         64, {{0, BBMK_AND_LOW}, {9, BBMK_AND_LOW}}},
        {"16-bit 1024 + 32 words, offset 2, masks 2", Bus(16, 1024, 32),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}}, 64,
         {{0, BBMK_AND_HIGH}, {2, BBMK_AND_HIGH}}},
        {"16-bit 256 + 8 words, masks 1", Bus(16, 256, 8),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}, {"Bad Block Mark Masks", 1}}, 16,
         {{0, BBMK_AND_LOW}, {3, BBMK_AND_LOW}, {5, BBMK_AND_LOW}}},
        {"16-bit, offset without Valid", Bus(16, 1024, 32), {{"Bad Block Marker Offset", 2}, {"Bad Block Mark Masks", 2}},
         64, {{0, BBMK_AND_WORD}}},
        {"this device", Geometry{}, {}, 128, {{0, BBMK_AND_WORD}}},
        {"this device, offset before the end code", Geometry{}, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 126}},
         128, {{0, BBMK_AND_WORD}, {126, BBMK_AND_WORD}}},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), {});
        for (const auto& [name, v] : c.settings) bench.Host().SetSetting(name, v);
        BadBlockMgr& s = bench.Create(kQmp);
        ASSERT_EQ(s.HasSpecialBBmark(), 1u);
        const u16* t = s.GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        std::vector<u16> expected(c.entries, BBMK_SKIP);
        expected.back() = BBMK_END;
        for (const auto& [at, code] : c.marked) expected[at] = code;
        EXPECT_EQ(std::vector<u16>(t, t + c.entries), expected);
    }
}

TEST(QmpMarkTable, NoEntryIsWrittenOutsideTheTable) {
    struct Case {
        const char* name;
        Geometry geometry;
        u32 offset;
        const char* message;
    };
    const Case cases[] = {
        {"offset on the end code", Geometry{}, 127,
         "Bad Block Marker Offset 127 is outside the bad block mark table of 128 entries"},
        {"offset past the table", Geometry{}, 500,
         "Bad Block Marker Offset 500 is outside the bad block mark table of 128 entries"},
        {"no spare area", Bus(16, 1024, 0), 0,
         "Bad Block Marker Offset 0 is outside the bad block mark table of 0 entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), {});
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", c.offset);
        const auto e = CaughtHostError([&] { bench.Create(kQmp); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(bench.Host().LiveAllocations(), 4u);  // the maps only
    }
    SchemeBench bench(Bus(16, 1024, 0));
    SetPartitions(bench.Host(), {});
    const auto e = CaughtHostError([&] { bench.Create(kQmp); });
    EXPECT_EQ(e.message, "Bad block mark table of 0 entries has no room for entry 0");
}

TEST(QmpMarkTable, ABusOfAnotherWidthStopsAfterTheListWasEdited) {
    SchemeBench bench(Bus(32, 256, 8));
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    const auto e = CaughtHostError([&] { bench.Create(kQmp); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(bench.Host().SelectionUpdates(), 16u);
}

// The engine's scan through the scheme's table on this device: 128 entries
// over a 64-word spare area (the reads past it answer erased).
TEST(QmpMarkTable, TheEngineFindsFactoryBadBlocksThroughTheTable) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kQmp);
    SetPartitions(r.host, {{0, 10, 19, 8}});
    r.SetFactoryBad(1, {12, 30});
    r.SetFactoryBad(3, {15});
    StdNand* engine = r.StartPowered();
    BadBlockMgr& s = *engine->Scheme();
    ASSERT_EQ(s.BadBlocksListed(0), 0u);
    ASSERT_EQ(s.BadBlocksListed(1), 2u);
    EXPECT_EQ(s.BadBlockList(1)[0].bad_blk, 12u);
    EXPECT_EQ(s.BadBlockList(1)[1].bad_blk, 30u);
    ASSERT_EQ(s.BadBlocksListed(3), 1u);
    EXPECT_EQ(s.BadBlockList(3)[0].bad_blk, 15u);
    u32 phys[4] = {};
    s.BlockNumTranslate(12, phys);
    EXPECT_EQ(phys[1], 13u);
    EXPECT_EQ(phys[3], 12u);
}
