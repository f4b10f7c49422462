// Scheme "MTK_MTD_MP" (0xd5) on the bench: partitions from byte addresses
// and sizes, the data ranges that follow each other, the program list
// trimmed to them, the skip from block 0 of each partition's start, and the
// range errors.
#include <gtest/gtest.h>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

constexpr u32 kId = 0xd5;
// 64 blocks of 4 pages of 256 + 8 16-bit words: 2048 main bytes a block.
constexpr u32 kBlockBytes = 4 * 512;

struct Part {
    u32 index;
    long long physStart;  // bytes; -1: setting absent
    long long dataSize;   // bytes; -1: setting absent
};

struct MtdBench {
    explicit MtdBench(const std::vector<Part>& parts, u8 duts = 0xF) : bench(Geometry::Small(64, 8), duts) {
        for (const Part& p : parts) {
            const std::string n = "Partition " + std::to_string(p.index);
            if (p.physStart >= 0) bench.Host().SetSetting(n + " Physical Start", u32(p.physStart));
            if (p.dataSize >= 0) bench.Host().SetSetting(n + " Data Size", u32(p.dataSize));
        }
    }
    BadBlockMgr& Create() { return bench.Create(kId); }
    SchemeBench bench;
};

// Partition 0 at block 0 with 3 blocks, partition 1 at block 10 with 2.
const std::vector<Part> kTwo = {{0, 0, 3 * kBlockBytes}, {1, 10 * kBlockBytes, 2 * kBlockBytes}};

}  // namespace

TEST(MtkMtdMp, RegisteredUnderItsName) {
    schemebench::ExpectRegisteredAs(kId, "MTK_MTD_MP");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_MTK_MTD_MP.cpp");
}

TEST(MtkMtdMp, InitializeLogsThePartitionsAndTrimsTheProgramList) {
    MtdBench t(kTwo);
    sim::console::Clear();
    BadBlockMgr& s = t.Create();
    EXPECT_NE(sim::console::Text().find("BBMgr_MTK_MTD_MP: ctor\n"), std::string::npos);
    EXPECT_NE(sim::console::Text().find("BBMgr_MTK_MTD_MP::Initialize()\n"), std::string::npos);
    EXPECT_EQ(s.NumBlocksProgGet(), 64u);
    EXPECT_EQ(s.NumBlocksReadGet(), 64u);
    EXPECT_EQ(t.bench.LogLines("Partition #"),
              (std::vector<std::string>{"Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#3\n",
                                        "Partition #1: PhyStartBlock#10, DataStartBlock#3, DataBlocks#2\n"}));
    EXPECT_EQ(testsupport::ProgramListDeselected(t.bench.Host(), 64), testsupport::BlockRange(5, 63));
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    const std::vector<std::string> notes = t.bench.LogLines("Please note");
    EXPECT_EQ(notes, (std::vector<std::string>{
                         "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
                         "Please note FW >= 5.35.00 required!!!!\n"}));
}

// Each partition's blocks are the good blocks counted from block 0 at its
// start: a bad block below the start moves the whole partition.
TEST(MtkMtdMp, TranslatesFromEachPartitionsStartOverTheBadBlocksFromZero) {
    MtdBench t(kTwo);
    t.Create();
    t.bench.PowerUp({{{}, {5}, {1, 11}, {10}}});
    const std::array<u32, 4> expected[] = {
        {0, 0, 0, 0}, {1, 1, 2, 1}, {2, 2, 3, 2}, {10, 11, 12, 11}, {11, 12, 13, 12}};
    for (u32 b = 0; b < 5; ++b) EXPECT_EQ(t.bench.Translate(b), expected[b]) << b;
}

TEST(MtkMtdMp, AnUnusedPartitionStillShiftsTheDataOfTheLaterOnes) {
    MtdBench t({{0, 0, 2 * kBlockBytes}, {3, -1, 4 * kBlockBytes}, {4, 20 * kBlockBytes, kBlockBytes * 3 / 2}});
    t.Create();
    EXPECT_EQ(t.bench.LogLines("Partition #").back(),
              "Partition #4: PhyStartBlock#20, DataStartBlock#6, DataBlocks#1\n");
    t.bench.PowerUp({});
    EXPECT_EQ(t.bench.Translate(6)[0], 20u);
    // Blocks 2-5 are partition 3's, which is not used: off the list, and an error if asked.
    EXPECT_EQ(testsupport::ProgramListDeselected(t.bench.Host(), 8), (std::vector<u32>{2, 3, 4, 5, 7}));
    sim::console::Clear();
    const sim::HostError e = CaughtHostError([&] { t.bench.Translate(3); });
    EXPECT_EQ(e.code, u32(ERR_PAGE_RANGE));
    EXPECT_EQ(e.file, "BBMgr_MTK_MTD_MP");
    EXPECT_EQ(sim::console::Text(), "blk = #3, doesn't belongs to any partition!\n");
}

TEST(MtkMtdMp, WithoutSettingsEveryBlockLeavesTheList) {
    MtdBench t({});
    t.Create();
    EXPECT_EQ(testsupport::ProgramListDeselected(t.bench.Host(), 64).size(), 64u);
    EXPECT_TRUE(t.bench.LogLines("Partition #").empty());
}

// A result past the device is an error on any socket, in use or not.
TEST(MtkMtdMp, ATranslationPastTheDeviceStops) {
    for (u8 duts : {u8(0xF), u8(0x1)}) {
        MtdBench t({{0, 62 * kBlockBytes, 2 * kBlockBytes}}, duts);
        t.Create();
        t.bench.PowerUp({{{}, {}, {}, {3}}});
        EXPECT_EQ(t.bench.Translate(0), (std::array<u32, 4>{62, 62, 62, 63}));
        sim::console::Clear();
        const sim::HostError e = CaughtHostError([&] { t.bench.Translate(1); });
        EXPECT_EQ(e.code, u32(ERR_PAGE_RANGE));
        if (duts == 0x1) {
            EXPECT_EQ(sim::console::Text(),
                      "blk = #1, dut = #3, translated_block_nums#64 OVER RANGE as >= #64 blcks\n");
        }
    }
}

TEST(MtkMtdMp, DestroyedCleanly) {
    MtdBench t(kTwo);
    t.Create();
    schemebench::ExpectDestroyedCleanly(t.bench, "BBMgr_MTK_MTD_MP: dtor\nBadBlockMgr: dtor\n");
}
