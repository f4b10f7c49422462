// Scheme "QMP with Special BB Mark" (ID 0xdb): its page-check mark test in
// the main area (settings, the words compared, the analysis), its log lines
// and traces, and the engine's scan in the scheme's style.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "EngineRig.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Listed;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::SetPartitions;

namespace {
constexpr u32 kSpBbm = 0xdb;

Geometry EightBit() {
    Geometry g;
    g.width = 8;
    return g;  // 2048 + 64 bytes
}

// What one query tells the engine: the page read and the words compared
// (with their compare masks); every expected word must be erased.
struct Query {
    int page = -1;
    std::vector<std::pair<u32, u16>> compared;
    bool allExpectedErased = true;
};

Query AskPage(BadBlockMgr& s, const Geometry& g, int n) {
    const u32 words = g.mainWords + g.spareWords;
    std::vector<u16> expected(words, 0x1234), mask(words, 0x1234);
    Query q;
    EXPECT_EQ(s.BB_MarkQueryPage(n, 7, q.page, expected.data(), mask.data()), 1u);
    for (u32 w = 0; w < g.mainWords; ++w) {
        q.allExpectedErased &= expected[w] == 0xFFFF;
        if (mask[w] != 0xFFFF) q.compared.push_back({w, mask[w]});
    }
    for (u32 w = g.mainWords; w < words; ++w) EXPECT_EQ(mask[w], 0x1234) << "spare word " << w << " written";
    return q;
}
}  // namespace

TEST(QmpSpBbm, SettingsChooseThePagesAndTheMarkBytes) {
    using Settings = std::vector<std::pair<const char*, u32>>;
    struct Case {
        const char* name;
        Geometry geometry;
        Settings settings;
        u32 pages;
        int firstPage;
        std::vector<std::pair<u32, u16>> compared;
    };
    const Case cases[] = {
        {"this device, defaults", Geometry{}, {}, 2, 0, {{0, 0x0000}}},
        {"8-bit, defaults", EightBit(), {}, 2, 0, {{0, 0xFF00}}},
        {"first page at the block size: refused", Geometry{}, {{"BBM location Page within Block", 64}}, 2, 0,
         {{0, 0x0000}}},
        {"64 pages from page 1: refused", Geometry{},
         {{"BBM location Page within Block", 1}, {"BBM location Pages", 64}}, 2, 1, {{0, 0x0000}}},
        {"63 pages from page 1", Geometry{}, {{"BBM location Page within Block", 1}, {"BBM location Pages", 63}}, 63,
         1, {{0, 0x0000}}},
        {"no page", Geometry{}, {{"BBM location Pages", 0}}, 0, 0, {{0, 0x0000}}},
        {"3 bytes at word 10", Geometry{}, {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 2, 0,
         {{10, 0x0000}, {11, 0xFF00}}},
        {"8-bit, 3 bytes at byte 10", EightBit(),
         {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 2, 0,
         {{10, 0xFF00}, {11, 0xFF00}, {12, 0xFF00}}},
        {"one byte: the low byte of the word", Geometry{}, {{"BBM bytes in Main Area", 1}}, 2, 0, {{0, 0xFF00}}},
        {"the last main word", Geometry{}, {{"BBM location in Main Area", 2047}}, 2, 0, {{2047, 0x0000}}},
        {"past the main area: refused", Geometry{}, {{"BBM location in Main Area", 2048}}, 2, 0, {{0, 0x0000}}},
        {"bytes past the main area: refused", Geometry{},
         {{"BBM location in Main Area", 2047}, {"BBM bytes in Main Area", 3}}, 2, 0, {{2047, 0x0000}}},
        {"8-bit, bytes up to the main end", EightBit(),
         {{"BBM location in Main Area", 2045}, {"BBM bytes in Main Area", 3}}, 2, 0,
         {{2045, 0xFF00}, {2046, 0xFF00}, {2047, 0xFF00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), {});
        for (const auto& [name, v] : c.settings) bench.Host().SetSetting(name, v);
        BadBlockMgr& s = bench.Create(kSpBbm);
        EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_PAGECHECK));
        EXPECT_EQ(s.BB_MarkGetNumPages(0), c.pages);
        EXPECT_EQ(s.BB_MarkGetNumPages(2000), c.pages);
        const Query q0 = AskPage(s, c.geometry, 0), q1 = AskPage(s, c.geometry, 1);
        EXPECT_EQ(q0.page, c.firstPage);
        EXPECT_EQ(q1.page, c.firstPage + 1);
        EXPECT_TRUE(q0.allExpectedErased);
        EXPECT_EQ(q0.compared, c.compared);
        EXPECT_EQ(q1.compared, c.compared);
    }
}

// The mismatching sockets of the compared words, ORed over the pages of a
// block, only in the low nibble; other words and high bytes count for nothing.
TEST(QmpSpBbm, AnalysisKeepsTheMismatchingSocketsPerBlock) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {});
    bench.Host().SetSetting("BBM location in Main Area", 10);
    bench.Host().SetSetting("BBM bytes in Main Area", 3);
    BadBlockMgr& s = bench.Create(kSpBbm);
    const Geometry& g = bench.Geo();
    std::vector<u16> result(g.mainWords + g.spareWords, 0);
    result[9] = result[12] = 0xF;   // beside the mark
    result[2048] = 0xF;             // spare area
    EXPECT_EQ(s.BB_InitialHandleBBMark(), 1u);

    result[10] = 0x0F01;  // a socket in the high byte would stop the engine's scan
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 5, result.data()), 0x1u);
    result[10] = 0;
    result[11] = 0x4;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(1, 5, result.data()), 0x4u);
    result[11] = 0;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 6, result.data()), 0u);
    result[10] = 0x8;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(1, 2047, result.data()), 0x8u);

    std::vector<u8> info(g.devBlocks, 0xAA);
    EXPECT_EQ(s.BB_GetBadBlockInfo(info.data()), 1u);
    std::vector<u8> expected(g.devBlocks, 0);
    expected[5] = 0x5;
    expected[2047] = 0x8;
    EXPECT_EQ(info, expected);
    // A later Initialize keeps the table it made.
    s.Initialize();
    s.BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, expected);

    // Each scan starts from a clean table.
    s.BB_InitialHandleBBMark();
    s.BB_GetBadBlockInfo(info.data());
    EXPECT_EQ(info, std::vector<u8>(g.devBlocks, 0));
}

TEST(QmpSpBbm, EightBitAnalysisReadsEveryMarkByte) {
    SchemeBench bench(EightBit());
    SetPartitions(bench.Host(), {});
    bench.Host().SetSetting("BBM location in Main Area", 10);
    bench.Host().SetSetting("BBM bytes in Main Area", 3);
    BadBlockMgr& s = bench.Create(kSpBbm);
    std::vector<u16> result(2048 + 64, 0);
    result[12] = 0x2;
    result[13] = 0x1;
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 3, result.data()), 0x2u);
}

TEST(QmpSpBbm, EveryInitializeWritesTheFourLines) {
    struct Case {
        const char* name;
        Geometry geometry;
        std::vector<std::pair<const char*, u32>> settings;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"this device, defaults (the long line cut after its last comma in 85)",
         Geometry{},
         {},
         {"If use the BBM specified BBM detection, then:\n",
          "BB location in Main Area: #0(byte or word, depends on device, 0 based),", " takes #2 bytes\n",
          "In page #0 to #1, (0 based) of each block\n", "----------------------------------------------\n"}},
        {"8-bit, a mark at byte 10 of pages 3 to 6",
         EightBit(),
         {{"BBM location Page within Block", 3}, {"BBM location Pages", 4}, {"BBM location in Main Area", 10}},
         {"If use the BBM specified BBM detection, then:\n",
          "BB location in Main Area: #10(byte or word, depends on device, 0 based),", " takes #1 bytes\n",
          "In page #3 to #6, (0 based) of each block\n", "----------------------------------------------\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), {});
        for (const auto& [name, v] : c.settings) bench.Host().SetSetting(name, v);
        BadBlockMgr& s = bench.Construct(kSpBbm);
        const size_t before = bench.Host().EventLog().size();
        s.Initialize();
        EXPECT_EQ(bench.LogSince(before), c.lines);
        EXPECT_EQ(bench.Host().LongEventLines(), 0u);
        const size_t again = bench.Host().EventLog().size();
        s.Initialize();
        EXPECT_EQ(bench.LogSince(again), c.lines);
    }
}

TEST(QmpSpBbm, TracesAndNothingLeftAllocated) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    sim::console::Clear();
    bench.Create(kSpBbm);
    EXPECT_EQ(sim::console::Text().rfind("BBMgr_QMP_spBBM construct\nBBMgr_QMP_spBBM Initialize()\n", 0), 0u);
    bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\nBBMgr_Qualcomm: dtor\n"
                                    "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

// The partitions, list 1, maps and mark table are those of 0x1a.
TEST(QmpSpBbm, PartitionsAndMapsAsTheQualcommMultiplePartitionStyle) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    BadBlockMgr& s = bench.Create(kSpBbm);
    EXPECT_EQ(bench.Host().SelectionUpdates(), 16u);
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 9));
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 17));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 18));
    bench.PowerUp(BadLists{{{12, 13}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(12), (std::array<u32, 4>{14, 12, 12, 12}));
    ASSERT_EQ(s.HasSpecialBBmark(), 1u);
    EXPECT_EQ(s.GetSpecialBBmark()[0], BBMK_AND_WORD);
    EXPECT_EQ(s.GetSpecialBBmark()[127], BBMK_END);
}

TEST(QmpSpBbm, AMarkOffsetOnTheEndEntryStops) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {});
    bench.Host().SetSetting("Special BB Mark Valid", 1);
    bench.Host().SetSetting("Bad Block Marker Offset", 127);
    const auto e = CaughtHostError([&] { bench.Create(kSpBbm); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Bad Block Marker Offset 127 is outside the bad block mark table of 128 entries");
}

// The width check of the query and the analysis, for a scheme made without
// Initialize (whose own mark table would stop first).
TEST(QmpSpBbm, ABusOfAnotherWidthStopsTheQueryAndTheAnalysis) {
    Geometry g = Geometry::Small(64, 8);
    g.width = 32;
    SchemeBench bench(g);
    BadBlockMgr& s = bench.Construct(kSpBbm);
    std::vector<u16> a(g.mainWords + g.spareWords), b(a.size());
    int page = 0;
    for (int step = 0; step < 2; ++step) {
        const auto e = CaughtHostError([&] {
            if (step == 0) s.BB_MarkQueryPage(0, 0, page, a.data(), b.data());
            else s.BB_MarkAnalyzePageResult(0, 0, a.data());
        });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "DEVICE WIDTH not supported!\n");
        EXPECT_EQ(e.message, "");
    }
}

namespace {
// Main word 0 of a page of one socket's block set to v, the rest erased.
void MarkMainWord(rig::EngineRig& r, int dut, u32 block, u32 page, u32 word, u16 v) {
    std::vector<u8> data = r.Device(dut).ReadPageRaw(block, page);
    data[2 * word] = u8(v >> 8);
    data[2 * word + 1] = u8(v);
    r.Device(dut).WritePageRaw(block, page, data.data());
}
}  // namespace

// With "bad block detection" on, the engine scans in the scheme's style: a
// mark in main word 0 of page 0 or 1 makes the block bad on that socket
// only; a mark elsewhere, or a factory mark in the spare area, does not.
TEST(QmpSpBbmEngine, AMainAreaMarkMakesTheBlockBadOnItsSocketOnly) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kSpBbm);
    r.host.SetSetting("bad block detection", 1);
    SetPartitions(r.host, {{0, 10, 19, 8}});
    MarkMainWord(r, 0, 12, 0, 0, 0x0000);
    MarkMainWord(r, 1, 13, 1, 0, 0xFFFE);
    MarkMainWord(r, 2, 14, 2, 0, 0x0000);  // not a tested page
    MarkMainWord(r, 2, 15, 0, 1, 0x0000);  // not the mark word
    r.SetFactoryBad(3, {16});              // spare-area mark only
    StdNand* engine = r.StartPowered();
    const BadBlockMgr& s = *engine->Scheme();
    EXPECT_EQ(Listed(s, 0), (std::vector<u32>{12}));
    EXPECT_EQ(Listed(s, 1), (std::vector<u32>{13}));
    EXPECT_EQ(Listed(s, 2), (std::vector<u32>{}));
    EXPECT_EQ(Listed(s, 3), (std::vector<u32>{}));
    u32 phys[4] = {};
    engine->Scheme()->BlockNumTranslate(12, phys);
    EXPECT_EQ(phys[0], 13u);
    EXPECT_EQ(phys[1], 12u);
    EXPECT_TRUE(r.host.DutFails().empty());
}
