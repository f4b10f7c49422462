// Scheme "MTK File Trans format" (0x63) on the bench: the selections of
// Initialize, each socket's map against a model that counts good blocks
// (code area, pattern blocks, data blocks by the sequence table), the pages
// it builds, the file-system allowance, and what it refuses.
#include <gtest/gtest.h>

#include "MtkFdmBench.h"
#include "PartitionSettings.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using schemebench::SchemeBench;
using namespace mtkmodel;

namespace {

constexpr u32 kId = 0x63;

// Boot partition of 4 blocks, the list partition, a mapped partition of 130
// blocks (three map pages), a mapped one of 3, then the file system of two
// regions from 160 with 20 logical blocks: pattern blocks 180-181, the
// sequence table in 182.
Table Layout() {
    Table t;
    t.parts = {{0, 4, 1, 0}, {4, 3, 1, 0}, {7, 130, 1, 1}, {137, 3, 1, 1}, {160, 512, 0, 20}};
    return t;
}
// Blocks 0-9 to region 0, 10-19 past its capacity into region 1.
std::vector<u32> Sequence() {
    std::vector<u32> v;
    for (u32 k = 0; k < 20; ++k) v.push_back(k < 10 ? k : 300 + k);
    return v;
}
// No bad block; the boot area and region 0's first block; region 1's first
// two blocks; the block right after the file system.
const BadLists kBad = {{{}, {5, 160, 170}, {200, 416, 417}, {672}}};

struct MtkBench : mtkbench::MtkBench<kId> {
    explicit MtkBench(Table t = Layout(), std::vector<u32> seq = Sequence())
        : mtkbench::MtkBench<kId>(std::move(t), std::move(seq), kBad) {}
};

}  // namespace

TEST(MtkFileTrans, RegisteredUnderItsName) {
    schemebench::ExpectRegisteredAs(kId, "MTK File Trans format");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_MTK.cpp");
}

TEST(MtkFileTrans, InitializeFindsTheFileSystemAndSetsTheProgramList) {
    MtkBench t;
    sim::console::Clear();
    MtkFdmScheme& s = t.Create();
    EXPECT_NE(sim::console::Text().find("BBMgr_MTK: ctor\n"), std::string::npos);
    EXPECT_NE(sim::console::Text().find("m_region_num = 2, m_logical_blk_num = 20, m_Codepart_num = 4\n"),
              std::string::npos);
    EXPECT_TRUE(s.FsPresent());
    EXPECT_EQ(s.CodePartitions(), 4u);
    EXPECT_EQ(s.FsStart(), 160u);
    EXPECT_EQ(s.Regions(), 2u);
    EXPECT_EQ(s.NumBlocksProgGet(), 1024u - 40u);
    EXPECT_EQ(s.NumBlocksReadGet(), 1024u - 40u);
    // Deselected: the gap 140-159 after the last code partition, and the
    // sequence table with everything after it.
    std::vector<u32> expected = testsupport::BlockRanges({{140, 159}, {182, 1023}});
    EXPECT_EQ(testsupport::ProgramListDeselected(t.bench.Host(), 1024), expected);
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
}

TEST(MtkFileTrans, MapsEverySocketAsTheModel) {
    MtkBench t;
    MtkFdmScheme& s = t.Powered();
    for (int i = 0; i < 4; ++i) {
        const SocketMap m = t.Model(i);
        for (u32 log = 0; log < s.NumBlocksProgGet(); ++log) {
            const u32 expected = m.At(log) == kNone ? 1023 : m.At(log);
            ASSERT_EQ(t.bench.Translate(log)[size_t(i)], expected) << "socket " << i << " logical " << log;
        }
        for (u32 r = 0; r < 2; ++r) EXPECT_EQ(s.BadInRegion(i, r), m.badIn[r]) << i;
    }
    // Region 0's first block bad: the pattern block moves to 161, the first
    // data block to the next good block after it.
    EXPECT_EQ(t.bench.Translate(180)[1], 161u);
    EXPECT_EQ(t.bench.Translate(160)[1], 162u);
    EXPECT_EQ(t.bench.Translate(169)[1], 172u);  // 170 stepped over
    // Past region 0's capacity the blocks fill region 1 from its second good block.
    EXPECT_EQ(t.bench.Translate(170)[0], 417u);
    EXPECT_EQ(t.bench.Translate(181)[2], 418u);
    EXPECT_EQ(t.bench.Translate(170)[2], 419u);
    // The sequence table block is unmapped: the device's last block.
    EXPECT_EQ(t.bench.Translate(182)[0], 1023u);
}

TEST(MtkFileTrans, BuildsTheHeaderListMapAndPatternPages) {
    MtkBench t;
    t.Powered();
    t.ExpectPages(0, 183);
}

TEST(MtkFileTrans, BootHeaderOfAShortFirstPartitionAndTheListOfThreeCodePartitions) {
    Table table = Layout();
    table.parts = {{0, 4, 1, 1}, {4, 3, 1, 0}, {7, 10, 1, 1}, {17, 512, 0, 8}};
    MtkBench t(table, std::vector<u32>(8, 0));
    t.Powered();
    const PageAnswer header = t.bench.PageData(0, 0);
    ASSERT_EQ(header.mode, DATA_MODE_BUFFERS);
    const SocketMap m = t.Model(1);
    for (u32 h = 0; h < 8; ++h) {
        const u8* copy = header.data[1] + 64 * h;
        EXPECT_EQ(load_le16(copy + 50), m.At(1));
        EXPECT_EQ(load_le16(copy + 52), m.At(2));
        EXPECT_EQ(load_le16(copy + 54), m.At(3));
        for (u32 j = 4; j <= 6; ++j) EXPECT_EQ(load_le16(copy + 50 + 2 * (j - 1)), 0u);
    }
    const PageAnswer list = t.bench.PageData(4, 3);
    ASSERT_EQ(list.mode, DATA_MODE_BUFFERS);
    const u8* page = list.data[1];
    EXPECT_EQ(load_le32(page + 8), m.At(4));
    EXPECT_EQ(load_le32(page + 24), m.At(7));
    for (u32 j = 3; j <= 10; ++j) EXPECT_EQ(load_le32(page + 16 * (j - 1) + 8), 0u) << j;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page + 28), 4), "ENFB");
    EXPECT_NE(std::string(reinterpret_cast<const char*>(page + 12), 4), "ENFB");
    EXPECT_EQ(load_le16(page + 160), 2u);
    t.ExpectPages(0, 17);
}

// A partition of 128 blocks with 64 entries a page: pages 0 and 1 full, page
// 2 a map page without entries, page 3 from the image.
TEST(MtkFileTrans, MapPagesOfAPartitionOfWholePages) {
    Table table = Layout();
    table.parts[2].size = 128;
    table.parts[3].start = 135;
    MtkBench t(table);
    t.Powered();
    EXPECT_EQ(t.bench.PageData(7, 2).mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(t.bench.PageData(7, 3).mode, DATA_MODE_IMAGE);
    t.ExpectPages(7, 8);
}

TEST(MtkFileTrans, TooManyBadBlocksInTheFileSystemRejectTheSocket) {
    Table table = Layout();
    table.parts[4].flag = 480;  // allowance 244 x 2 - 480 = 8
    MtkBench t(table, std::vector<u32>(480, 0));
    t.Create();
    // Nine in the file system; the block after it does not count.
    const BadLists bad = {{testsupport::BlockRange(300, 308), testsupport::BlockRange(300, 307), {}, {}}};
    BadLists withAfter = bad;
    withAfter[1].push_back(672);
    EXPECT_EQ(t.bench.PowerUp(withAfter).badBlocksRead, 0u);
    ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(t.bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 1, 0, 1}));
    EXPECT_EQ(t.bench.LogLines("Found too many bad blocks in FS area"),
              std::vector<std::string>{"Found too many bad blocks in FS area: 9, on DUT4, max allowed is 8 \n"});
}

TEST(MtkFileTrans, NoSocketLeftFailsTheNotificationWithoutMaps) {
    Table table = Layout();
    table.parts[4].flag = 488;  // allowance 0
    MtkBench t(table, std::vector<u32>(488, 0));
    MtkFdmScheme& s = t.Create();
    t.bench.Host().ScriptDutFailAnswers({1, 1, 1, 0});
    EXPECT_EQ(t.bench.PowerUp({{{200}, {200}, {200}, {200}}}).badBlocksRead, 1u);
    EXPECT_EQ(s.Mapped(0, 0), kNone);
}

// A file system larger than its regions can hold fails every socket rather
// than wrapping the allowance.
TEST(MtkFileTrans, AFileSystemLargerThanItsRegionsRejectsEverySocket) {
    Table table = Layout();
    table.parts[4].flag = 500;
    MtkBench t(table, std::vector<u32>(500, 0));
    t.Create();
    t.bench.PowerUp({});
    EXPECT_EQ(t.bench.Host().DutFails().size(), 4u);
}

TEST(MtkFileTrans, SequenceValuesPastTheCapacityStopThePowerUp) {
    std::vector<u32> seq = Sequence();
    seq[19] = 488;
    MtkBench t(Layout(), seq);
    t.Create();
    const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp({}); });
    EXPECT_EQ(e.code, u32(ERR_RUNTIME));
    EXPECT_EQ(e.file, "BBMgr_MTK");
}

TEST(MtkFileTrans, RefusesAMissingSettingAndAStartPastTheDevice) {
    {
        MtkBench t;
        t.bench.Host().RemoveSetting("MTK Partition 7 MFlag");
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, "Missing parameter: MTK Partition 7 MFlag");
    }
    {
        MtkBench t;
        t.bench.Host().SetSetting("MTK Partition 9 Start", 1025);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.message, "Partition Address exceeds device size.");
        EXPECT_EQ(e.file, "BBMgr_MTK");
    }
}

// Without a file-system partition the leading partitions in use are the code
// partitions; the whole device below the reserve is skip-mapped.
TEST(MtkFileTrans, WithoutAFileSystemEveryBlockIsSkipMapped) {
    Table table = Layout();
    table.parts.pop_back();
    MtkBench t(table, {});
    MtkFdmScheme& s = t.Powered();
    EXPECT_FALSE(s.FsPresent());
    EXPECT_EQ(s.CodePartitions(), 4u);
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 0u);
    EXPECT_EQ(t.bench.Translate(983)[1], 986u);
    EXPECT_EQ(t.bench.PageData(7, 0).mode, DATA_MODE_BUFFERS);
}

TEST(MtkFileTrans, BuffersKeptOverASecondInitializeAndFreed) {
    MtkBench t;
    t.Powered();
    schemebench::ExpectBuffersKeptThenFreed(
        t.bench, 4, "BBMgr_MTK: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
