// Scheme Generic MPF NFC_IMX_ECC & BBT (0xad) on the bench: the table page
// of each socket on the template, the relocation of the table block inside
// the last partition, the partition checks, the mark table and the trace.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "ImxBbtBench.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "partition/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"
#include "sim/ose/Console.h"

using imxbbt::BlockPage;
using imxbbt::Bytes;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;

namespace {
constexpr u32 kId = 0xad;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kLast = 2047;

using Table = std::vector<PartitionSlot>;
// Two partitions, the last reaching the device's top with its whole size as data.
const Table kTwoParts = {{0, 0, 999, 900}, {1, 1000, 2047, 1048}};


// A block whose page 0 is a template: the signature, then random bytes.
Bytes TemplateBlock(const Geometry& g, std::mt19937& rng) {
    Bytes b(g.BlockBytes());
    for (auto& x : b) x = u8(rng());
    std::copy(imxbbt::kSignature.begin(), imxbbt::kSignature.end(), b.begin());
    return b;
}

class ImxEcc : public ::testing::Test {
protected:
    explicit ImxEcc(Geometry g = {}) : bench(g) {}
    BBMgr_GMPF_NFC_IMX_ECC_BBT& Make(const Table& parts, const BadLists& bad = {}) {
        SetPartitions(bench.Host(), parts);
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.SchemeAs<BBMgr_GMPF_NFC_IMX_ECC_BBT>();
    }
    SchemeBench bench;
};

// Each socket's page on this device and on the 8-bit 2048 + 64 device:
// random lists, codes against the test's own MX31 model.
class ImxEccPages : public ::testing::TestWithParam<bool> {};

TEST_P(ImxEccPages, EachSocketsTableOnTheTemplate) {
    const bool wide = GetParam();
    const Geometry g = wide ? Geometry{} : Geometry::Large8();
    SchemeBench bench(g);
    std::mt19937 rng(wide ? 7 : 8);
    const imxbbt::RandomLists random(rng, 10u, 1000);
    const BadLists& bad = random.lists;
    const auto& listed = random.listed;
    SetPartitions(bench.Host(), kTwoParts);
    bench.Create(kId);
    bench.PowerUp(bad);

    Bytes block = TemplateBlock(g, rng);
    const Bytes tmpl(block.begin(), block.begin() + g.PageBytes());
    const auto a = BlockPage(bench, block, kLast, 0);
    ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
    for (int i = 0; i < 4; ++i) {
        const Bytes want = imxbbt::Mx31TablePage(tmpl, listed[i], g.mainWords / 4, wide);
        EXPECT_EQ(Bytes(a.data[i], a.data[i] + g.PageBytes()), want) << "socket index " << i;
    }
    // The other pages of the table block are the image's.
    const auto p1 = BlockPage(bench, block, kLast, 1);
    EXPECT_EQ(p1.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(p1.data[0], block.data() + g.PageBytes());
}
INSTANTIATE_TEST_SUITE_P(Bus, ImxEccPages, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ThisDevice" : "EightBit2112"; });

TEST_F(ImxEcc, ImageWithoutTheTemplateStopsWith552) {
    Make(kTwoParts);
    Bytes block(bench.Geo().BlockBytes(), 0x5A);
    const auto e = CaughtHostError([&] { BlockPage(bench, block, kLast, 0); });
    EXPECT_EQ(e.code, ERR_CONFIG);
    EXPECT_EQ(e.message, "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(bench.LogLines("BB-TABLE not found in image.bin - 0").size(), 1u);
}

struct RelocationCase {
    const char* name;
    Table parts;
    std::vector<u32> bad;  // socket index 1
    u32 tableBlock;        // kNone: the socket is rejected
    u32 others;            // the other sockets' table block
    std::vector<std::string> mappedLines;
};

class ImxEccRelocation : public ::testing::TestWithParam<RelocationCase> {};

TEST_P(ImxEccRelocation, TheTableBlockGoesToTheHighestGoodBlockOfTheLastPartition) {
    const RelocationCase& c = GetParam();
    SchemeBench bench;
    SetPartitions(bench.Host(), c.parts);
    bench.Create(kId);
    bench.PowerUp({{{}, c.bad, {}, {}}});
    const auto phys = bench.Translate(kLast);
    EXPECT_EQ(phys, (std::array<u32, 4>{c.others, c.tableBlock, c.others, c.others}));
    EXPECT_EQ(bench.LogLines("Mapped socket:"), c.mappedLines);
    const auto& fails = bench.Host().DutFails();
    if (c.tableBlock == kNone) {
        ASSERT_EQ(fails.size(), 1u);
        EXPECT_EQ(fails[0].op, READ);
        EXPECT_EQ(fails[0].mask, 0x2);
        EXPECT_EQ(fails[0].address, u32(c.bad.size()));
        EXPECT_EQ(fails[0].expected, 0x4444);
        EXPECT_EQ(bench.LogLines("Too many bad (" + std::to_string(c.bad.size()) + ") blocks in partition 1 on DUT3")
                      .size(),
                  1u);
    } else {
        EXPECT_TRUE(fails.empty());
    }
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ImxEccRelocation,
    ::testing::Values(
        // Data up to 2039: the table moves to 2046.
        RelocationCase{"OneDown", {{0, 0, 1999, 1990}, {1, 2000, 2047, 40}}, {2047}, 2046, kLast,
                       {"Mapped socket: 3  BB/PP-table blocks to: 2046 "}},
        // The top two bad with data up to End - 2: the table would land on a data block.
        RelocationCase{"TopTwoBadThenNoRoom", {{0, 0, 1999, 1990}, {1, 2000, 2047, 46}}, {2046, 2047}, kNone, kLast,
                       {"Mapped socket: 3  BB/PP-table blocks to: 2045 "}},
        // A listed block above End is the list's tail: End itself is still
        // skipped. The other sockets hold the table at End.
        RelocationCase{"ListedAnywhereInTheList",
                       {{0, 0, 1989, 1980}, {1, 1990, 2040, 40}},
                       {2040, 2045},
                       2039,
                       2040,
                       {"Mapped socket: 4  BB/PP-table blocks to: 2040 ", "Mapped socket: 3  BB/PP-table blocks to: 2039 ",
                        "Mapped socket: 2  BB/PP-table blocks to: 2040 ", "Mapped socket: 1  BB/PP-table blocks to: 2040 "}},
        RelocationCase{"NoBadBlockKeepsTheTop", kTwoParts, {5}, kLast, kLast, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImxEcc, EndNotAboveStartRejectsEverySocket) {
    Make({{0, 0, 1999, 1990}, {1, 2047, 2047, 1}});
    const auto& fails = bench.Host().DutFails();
    ASSERT_EQ(fails.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fails[i], (sim::DutFailRecord{READ, u8(1u << i), 0, 0x4444}));
    EXPECT_EQ(bench.LogLines("Too many bad (0) blocks in partition 1 on DUT4").size(), 1u);
}

// A selected block of the last partition that is bad on a socket gets no
// data there; the other sockets keep the image.
TEST_F(ImxEcc, BadDataBlockOfTheLastPartitionIsWithheld) {
    Make({{0, 0, 1999, 1990}, {1, 2000, 2047, 46}}, {{{}, {}, {2010}, {}}});
    EXPECT_EQ(bench.Translate(2010), (std::array<u32, 4>{2010, 2010, kNone, 2010}));
    EXPECT_EQ(bench.Translate(2011), (std::array<u32, 4>{2011, 2011, 2011, 2011}));
    Bytes block(bench.Geo().BlockBytes(), 0x11);
    const auto a = BlockPage(bench, block, 2010, 3);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(a.data[2], nullptr);
    for (int i : {0, 1, 3}) EXPECT_EQ(a.data[i], block.data() + 3 * bench.Geo().PageBytes());
    EXPECT_TRUE(bench.Host().DutFails().empty());
}

// Partitions below the last are skip-mapped; the selection is each slot's data.
TEST_F(ImxEcc, LowerPartitionsAreSkipMappedAndTheDataSelected) {
    auto& s = Make({{0, 10, 19, 8}, {1, 20, 2047, 2028}}, {{{12, 13}, {}, {}, {}}});
    EXPECT_EQ(s.SlotsUsed(), 2u);
    EXPECT_EQ(bench.Translate(12)[0], 14u);
    EXPECT_EQ(bench.Translate(17)[0], 19u);
    EXPECT_EQ(bench.Translate(12)[1], 12u);
    EXPECT_EQ(bench.Translate(5)[0], 5u);  // outside every partition: itself
    std::vector<u32> off = testsupport::ProgramListDeselected(bench.Host(), 2048);
    std::vector<u32> want = testsupport::BlockRange(0, 9);
    want.push_back(18), want.push_back(19);
    EXPECT_EQ(off, want);
    EXPECT_EQ(s.NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s.NumBlocksReadGet(), 2048u);
    const auto e = CaughtHostError([&] { bench.Translate(2048); });
    EXPECT_EQ(e.code, ERR_CONFIG);
    EXPECT_EQ(e.message, "Wrong Block # Passed In");
}

struct TableErrorCase {
    const char* name;
    Table parts;
    const char* message;
};
class ImxEccTableErrors : public ::testing::TestWithParam<TableErrorCase> {};

// Every table error stops Initialize before the program list is touched.
TEST_P(ImxEccTableErrors, RefusedBeforeAnyListEdit) {
    SchemeBench bench;
    SetPartitions(bench.Host(), GetParam().parts);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, GetParam().message);
    EXPECT_TRUE(testsupport::ProgramListDeselected(bench.Host(), 2048).empty());
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ImxEccTableErrors,
    ::testing::Values(
        TableErrorCase{"EndAtTheDeviceSize", {{0, 0, 2048, 10}}, "Partition End Address exceeds device size."},
        TableErrorCase{"EndPastTheDevice", {{0, 0, 3000, 10}}, "Partition End Address exceeds device size."},
        TableErrorCase{"EndBelowStart", {{0, 100, 50, 10}}, "Partition Start address exceeds end address."},
        TableErrorCase{"LengthAboveSize", {{0, 0, 9, 11}}, "Partition length exceeds partition size."},
        TableErrorCase{"Overlap", {{0, 0, 9, 5}, {1, 9, 20, 5}}, "Partition overlap."},
        TableErrorCase{"UsedAfterUnused", {{1, 10, 20, 5}}, "Partition overlap."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImxEccRefusals, MissingSettingTooManyBlocksAndFailedAllocations) {
    {
        SchemeBench bench;
        SetPartitions(bench.Host(), kTwoParts);
        bench.Host().RemoveSetting("QMP Partition 9 Length");
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.message, "Missing parameter: QMP Partition 9 Length");
    }
    {
        // 4096 blocks do not fit the 2048 entries of a 2048-word page's table.
        Geometry g;
        g.devBlocks = g.imgBlocks = 4096;
        SchemeBench bench(g);
        SetPartitions(bench.Host(), kTwoParts);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Bad block table does not fit: 4096 blocks on 4224-byte pages");
    }
    for (u64 n = 1; n <= 10; ++n) {
        SchemeBench bench;
        SetPartitions(bench.Host(), kTwoParts);
        bench.Construct(kId);
        bench.Host().FailAllocAt(n);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME) << n;
        EXPECT_EQ(e.message, "Malloc is not successful.") << n;
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u) << n;
    }
}

struct MarkCase {
    const char* name;
    Geometry geo;
    u32 valid, offset, masks;
    std::vector<std::pair<u32, u16>> marked;  // entries other than 0 and the end code
};
class ImxEccMarks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ImxEccMarks, SixtyFourEntriesFromTheSettings) {
    const MarkCase& c = GetParam();
    SchemeBench bench(c.geo);
    SetPartitions(bench.Host(), {{0, 0, 99, 90}});
    bench.Host().SetSetting("Special BB Mark Valid", c.valid);
    bench.Host().SetSetting("Bad Block Marker Offset", c.offset);
    bench.Host().SetSetting("Bad Block Mark Masks", c.masks);
    auto& s = bench.Create(kId);
    EXPECT_EQ(s.HasSpecialBBmark(), 1u);
    std::vector<u16> want(64, 0);
    want[63] = 15;
    for (auto [at, code] : c.marked) want[at] = code;
    const u16* t = s.GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(t, t + 64), want);
}
Geometry SmallPage8() {
    Geometry g = Geometry::Large8();
    g.mainWords = 512, g.spareWords = 16;
    g.devBlocks = g.imgBlocks = 512;
    return g;
}
Geometry SmallPage16() {
    Geometry g = Geometry::Small(256);
    return g;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ImxEccMarks,
    ::testing::Values(MarkCase{"ThisDevice", {}, 0, 0, 0, {{0, 1}}},
                      MarkCase{"ThisDeviceOffsetMasks1", {}, 1, 2, 1, {{0, 3}, {2, 3}}},
                      MarkCase{"ThisDeviceOffsetMasks2", {}, 1, 2, 2, {{0, 5}, {2, 5}}},
                      MarkCase{"EightBit2112", Geometry::Large8(), 1, 7, 2, {{0, 3}, {7, 3}}},
                      MarkCase{"EightBit512ByteMainHasWord5Only", SmallPage8(), 0, 0, 0, {{5, 3}}},
                      MarkCase{"SixteenBit256WordMain", SmallPage16(), 0, 0, 0, {{0, 1}, {5, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImxEccMarkRefusals, OffsetAtTheEndCodeAndAnotherWidth) {
    {
        SchemeBench bench;
        SetPartitions(bench.Host(), kTwoParts);
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", 63);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
    Geometry g;
    g.width = 32;
    SchemeBench bench(g);
    SetPartitions(bench.Host(), kTwoParts);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.message, "device data width specified nither 16 nor 8!?");
}

TEST_F(ImxEcc, PreProgrammedBlockIsTheLastWithItsLine) {
    auto& s = Make({{0, 0, 1999, 1990}, {1, 2000, 2047, 40}}, {{{2047}, {}, {}, {}}});
    EXPECT_EQ(s.GetNumBlocksPreProg(), 1u);
    u32 phys[4] = {};
    EXPECT_EQ(s.GetPreProgBlock(0, phys), 2047);
    EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{2046, 2047, 2047, 2047}));
    EXPECT_EQ(bench.LogLines("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 ").size(), 1u);
    EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_TABLE));
    EXPECT_EQ(s.BB_TableGetNumPages(), 4u);
    for (int n = 0; n < 4; ++n) {
        int blk = -1, page = -1;
        EXPECT_EQ(s.BB_TableQueryPage(n, blk, page), 1u);
        EXPECT_EQ(blk, 2044 + n);
        EXPECT_EQ(page, 0);
    }
    int blk = 0, page = 0;
    EXPECT_EQ(s.BB_TableQueryPage(4, blk, page), 0u);
}

// The partition table and the mapped blocks go to the event log only with D.
TEST_F(ImxEcc, PrintoutsUnderTheDebugLevel) {
    Make(kTwoParts, {{{3}, {}, {}, {}}});
    EXPECT_TRUE(bench.LogLines("Skt P StartB EndB Size BB").empty());
    bench.Host().SetSetting("Debug Messages in Eventlog", 1);
    const size_t from = bench.Host().EventLog().size();
    bench.PowerUp({{{3}, {}, {}, {}}});
    std::vector<std::string> lines = bench.LogSince(from);
    // After the base's own list lines.
    lines.erase(lines.begin(), lines.begin() + 4);
    std::vector<std::string> want;
    for (int n = 3; n >= 0; --n) {
        want.push_back("Skt P StartB EndB Size BB");
        const int skt = 4 - n;
        char l[64];
        std::snprintf(l, sizeof l, "%3X %1X %4d %4d %4d %4d", skt, 0, 0, 999, 900, n == 0 ? 1 : 0);
        want.push_back(l);
        std::snprintf(l, sizeof l, "%3X %1X %4d %4d %4d %4d", skt, 1, 1000, 2047, 1048, 0);
        want.push_back(l);
    }
    want.push_back("SKT:4, Blocks mapped 3 --> 4");
    EXPECT_EQ(lines, want);
}

TEST_F(ImxEcc, DestructorFreesEverything) {
    Make(kTwoParts, {{{3}, {}, {}, {}}});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

TEST_F(ImxEcc, BuildLine) {
    Make(kTwoParts);
    const auto lines = bench.LogLines("was built on");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on ", 0), 0u);
}

}  // namespace
