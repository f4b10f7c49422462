// Scheme Generic MPF NFC BBT ECC (0xdc) on the bench: main table and mirror
// built from constants with their Reed-Solomon codes, "BBT Enabled" choosing
// between the tables and plain skip maps, its own checks and lines.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "ImxBbtBench.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "partition/BBMgr_GMPF_NFC_IMX35_BBT.h"

using imxbbt::BlockPage;
using imxbbt::Bytes;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;

namespace {
constexpr u32 kId = 0xdc;
constexpr u32 kNone = 0xFFFFFFFFu;

using Table = std::vector<PartitionSlot>;
const Table kTwoParts = {{0, 0, 1999, 1990}, {1, 2040, 2047, 2}};


BBMgr_GMPF_NFC_IMX35_BBT& Make(SchemeBench& bench, const Table& parts, u32 enabled, const BadLists& bad = {}) {
    SetPartitions(bench.Host(), parts);
    bench.Host().SetSetting("BBT Enabled", enabled);
    bench.Create(kId);
    bench.PowerUp(bad);
    return bench.SchemeAs<BBMgr_GMPF_NFC_IMX35_BBT>();
}

// Main table and mirror of every socket, exact, on the 8-bit 2112-byte
// device and on this device; socket 0's list is empty.
class Imx35Pages : public ::testing::TestWithParam<bool> {};

TEST_P(Imx35Pages, MainAndMirrorOfEverySocket) {
    const bool wide = GetParam();
    const Geometry g = wide ? Geometry{} : Geometry::Large8();
    SchemeBench bench(g);
    std::mt19937 rng(wide ? 3 : 4);
    const imxbbt::RandomLists random(rng, 3u, 1990);
    const BadLists& bad = random.lists;
    const auto& listed = random.listed;
    Make(bench, kTwoParts, 0, bad);
    ASSERT_TRUE(bench.Host().DutFails().empty());
    for (u32 blk : {2047u, 2046u}) {
        Bytes block(g.BlockBytes(), 0x3C);
        const auto a = BlockPage(bench, block, blk, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int i = 0; i < 4; ++i) {
            const Bytes want = imxbbt::Imx35TablePage(g.PageBytes(), listed[i], blk == 2046, wide);
            EXPECT_EQ(Bytes(a.data[i], a.data[i] + g.PageBytes()), want) << "block " << blk << " socket index " << i;
        }
        if (!wide) {
            // An empty list gives the stored spare bytes exactly.
            Bytes spare(a.data[0] + 512, a.data[0] + 528);
            Bytes want = blk == 2047 ? Bytes{'B', 'b', 't', '0', 1, 0xFF, 0xFF} : Bytes{'1', 't', 'b', 'B', 1, 0xFF, 0xFF};
            const Bytes& ecc = blk == 2047 ? imxbbt::kEmptyMainEcc : imxbbt::kEmptyMirrorEcc;
            want.insert(want.end(), ecc.begin(), ecc.end());
            EXPECT_EQ(spare, want) << blk;
        }
        const auto p1 = BlockPage(bench, block, blk, 1);
        EXPECT_EQ(p1.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(p1.data[0], block.data() + g.PageBytes());
    }
}
INSTANTIATE_TEST_SUITE_P(Bus, Imx35Pages, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ThisDevice" : "EightBit2112"; });

// Blocks past 2047 go to the second sector: 3002 is byte 528 + 238, bits 4-5.
TEST(Imx35, SecondSectorHoldsTheBlocksFrom2048) {
    Geometry g = Geometry::Large8();
    g.devBlocks = g.imgBlocks = 4096;
    SchemeBench bench(g);
    Make(bench, {{0, 0, 3999, 3990}, {1, 4088, 4095, 2}}, 0, {{{3002}, {}, {}, {}}});
    Bytes block(g.BlockBytes(), 0x00);
    const auto a = BlockPage(bench, block, 4095, 0);
    const u8* p = a.data[0];
    EXPECT_EQ(p[766], 0xCF);
    EXPECT_EQ(Bytes(p, p + 512), Bytes(512, 0xFF));
    EXPECT_EQ(Bytes(p + 519, p + 528), imxbbt::kEmptyMainEcc);
    EXPECT_NE(Bytes(p + 1047, p + 1056), Bytes(a.data[1] + 1047, a.data[1] + 1056));
    EXPECT_EQ(Bytes(p, p + g.PageBytes()), imxbbt::Imx35TablePage(g.PageBytes(), {3002}, false, false));
}

// [2040, 2047] with two data blocks: 2047 and 2046 bad put the main table on
// 2045 and leave the mirror out; the other sockets keep both.
TEST(Imx35, TopTwoBadMoveTheMainTableAndDropTheMirror) {
    SchemeBench bench;
    Make(bench, kTwoParts, 0, {{{}, {2046, 2047}, {}, {}}});
    EXPECT_EQ(bench.Translate(2047), (std::array<u32, 4>{2047, 2045, 2047, 2047}));
    EXPECT_EQ(bench.Translate(2046), (std::array<u32, 4>{2046, kNone, 2046, 2046}));
    EXPECT_EQ(bench.LogLines("Mapped socket: 3  BB/PP-table blocks to: 2045 ").size(), 1u);
    Bytes block(bench.Geo().BlockBytes(), 0);
    const auto mirror = BlockPage(bench, block, 2046, 0);
    EXPECT_EQ(mirror.data[1], nullptr);
    EXPECT_NE(mirror.data[0], nullptr);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    // The table data is the top two blocks of the last partition.
    EXPECT_EQ(testsupport::ProgramListDeselected(bench.Host(), 2048).size(), 2048u - 1990u - 2u);
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2046));
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2047));
    u32 phys[4];
    EXPECT_EQ(bench.Scheme().GetPreProgBlock(0, phys), 2047);
    EXPECT_EQ(bench.LogLines("PreProgram (BB-table) Block # 2047 ").size(), 1u);
}

// Only 2047 bad: the table would land on the mirror's block.
TEST(Imx35, TableOnTheMirrorBlockRejectsTheSocket) {
    SchemeBench bench;
    Make(bench, kTwoParts, 0, {{{}, {}, {2047}, {}}});
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x4, 1, 0x4444}));
    EXPECT_EQ(bench.LogLines("Too many bad (1) blocks in partition 1 on DUT2").size(), 1u);
}

// Any non-zero "BBT Enabled": the image's pages, every partition skip-mapped
// and selected from its Start, no self-check line.
class Imx35Enabled : public ::testing::TestWithParam<u32> {};

TEST_P(Imx35Enabled, ImageOnlyAndEveryPartitionSkipMapped) {
    SchemeBench bench;
    bench.Host().SetSetting("Debug Messages in Eventlog", 1);
    Make(bench, kTwoParts, GetParam(), {{{2041}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(2040)[0], 2040u);
    EXPECT_EQ(bench.Translate(2041)[0], 2042u);
    EXPECT_EQ(bench.Translate(2047)[0], kNone);
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2040));
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2041));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2047));
    Bytes block(bench.Geo().BlockBytes(), 0x77);
    const auto a = BlockPage(bench, block, 2046, 0);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[1], block.data());
    EXPECT_TRUE(bench.LogLines("ecc-SanityChk").empty());
    EXPECT_EQ(bench.LogLines("PageDataGet Blk:2046 P:0 S:4224 BBT-enabled? 1").size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Values, Imx35Enabled, ::testing::Values(1u, 2u));

TEST(Imx35Refusals, AbsentBbtEnabledAndTableErrors) {
    {
        SchemeBench bench;
        SetPartitions(bench.Host(), kTwoParts);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Missing parameter: BBT Enabled");
    }
    const std::vector<std::pair<Table, std::string>> cases = {
        {{{0, 0, 2048, 2}}, "Partition End Address exceeds device size."},
        {{{0, 10, 5, 2}}, "Partition Start address exceeds end address."},
        {{{0, 0, 9, 11}}, "Partition length exceeds partition size."},
        {{{0, 0, 9, 5}, {1, 9, 20, 5}}, "Partition overlap."},
        {{{1, 10, 20, 5}}, "Partition overlap."},
    };
    for (const auto& [parts, message] : cases) {
        SchemeBench bench;
        SetPartitions(bench.Host(), parts);
        bench.Host().SetSetting("BBT Enabled", 0);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.message, message);
        EXPECT_TRUE(testsupport::ProgramListDeselected(bench.Host(), 2048).empty()) << message;
    }
    Geometry g;
    g.devBlocks = g.imgBlocks = 4097;
    SchemeBench bench(g);
    SetPartitions(bench.Host(), kTwoParts);
    bench.Host().SetSetting("BBT Enabled", 0);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.message, "Bad block table does not fit: 4097 blocks on 4224-byte pages");
}

// D = 0: the writer writes no diagnostic line; the partition table is still
// printed. The default (absent) is 1, with the self-check and its lines.
TEST(Imx35Lines, DebugLevelZeroAndDefault) {
    {
        SchemeBench bench;
        bench.Host().SetSetting("Debug Messages in Eventlog", 0);
        Make(bench, kTwoParts, 0, {{{7}, {}, {}, {}}});
        const size_t from = bench.Host().EventLog().size();
        Bytes block(bench.Geo().BlockBytes(), 0);
        BlockPage(bench, block, 2047, 0);
        EXPECT_TRUE(bench.LogSince(from).empty());
        EXPECT_EQ(bench.LogLines("Skt P StartB EndB Size BB").size(), 4u);
        EXPECT_EQ(bench.LogLines("SKT:4, Blocks mapped 7 --> 8").size(), 1u);
    }
    SchemeBench bench;
    Make(bench, kTwoParts, 0, {{{7}, {}, {}, {}}});
    const auto built = bench.LogLines("BBMgr_GMPF_NFC_BBT_ECC was built on ");
    ASSERT_EQ(built.size(), 1u);
    EXPECT_NE(built[0].find("    Bbt-P?:0 dbg:1"), std::string::npos);
    const size_t from = bench.Host().EventLog().size();
    Bytes block(bench.Geo().BlockBytes(), 0);
    BlockPage(bench, block, 2047, 0);
    const std::vector<std::string> lines = bench.LogSince(from);
    ASSERT_EQ(lines.size(), 1u + 4u * 2u + 1u);
    EXPECT_EQ(lines[0], "PageDataGet Blk:2047 P:0 S:4224 BBT-enabled? 0");
    EXPECT_EQ(lines[1], "ecc-SanityChk C8 7C A1 AC F5 D9 62 B7 EB");
    EXPECT_EQ(lines[2].rfind("ecc-tbl1Check ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("Added BB-TABLE in image.bin 2047 0 ", 0), 0u);
}

// D = 2 adds one line per entry written.
TEST(Imx35Lines, EntryLinesAtLevelTwo) {
    SchemeBench bench(Geometry::Large8());
    bench.Host().SetSetting("Debug Messages in Eventlog", 2);
    Make(bench, kTwoParts, 0, {{{5}, {}, {}, {}}});
    Bytes block(bench.Geo().BlockBytes(), 0);
    BlockPage(bench, block, 2046, 0);
    EXPECT_EQ(bench.LogLines("Dut: 4 Tbl:2: Adding B.Blk#    5 loc:   1 dat:f3  1").size(), 1u);
    EXPECT_EQ(bench.LogLines("ecc-tbl0Check").size(), 4u);
}

TEST(Imx35, ComputeNfcEccOfBothSectors) {
    SchemeBench bench;
    auto& s = Make(bench, kTwoParts, 0);
    Bytes buf(1056, 0xFF);
    const char* pattern = "1tbB";
    std::copy(pattern, pattern + 4, buf.begin() + 512);
    buf[516] = 0x01;
    u8 ecc[9];
    EXPECT_EQ(s.ComputeNFC_ECC_IMX35(buf.data(), ecc, 0), 0);
    EXPECT_EQ(Bytes(ecc, ecc + 9), imxbbt::kEmptyMirrorEcc);
    s.ComputeNFC_ECC_IMX35(buf.data(), ecc, 528);
    EXPECT_EQ(Bytes(ecc, ecc + 9), Bytes(9, 0xFF));
}

}  // namespace
