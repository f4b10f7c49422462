// Bad block discovery in the styles a scheme drives (check pages, table pages),
// the fallback when the scheme has no answer, special mark tables and the
// mark pages chosen by the device record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "EngineTestScheme.h"
#include "HostErrors.h"

namespace {

using testscheme::g_rec;
using testscheme::g_test;
using rig::LogHas;
using testsupport::CaughtHostError;

// Writes one main-area word of a page on one socket (as programmed data).
void WriteMainWord(rig::EngineRig& r, int dut, u32 block, u32 page, u32 word, u16 v) {
    std::vector<u8> raw = r.ReadPage(dut, block, page);
    raw[2 * word] = static_cast<u8>(v >> 8);
    raw[2 * word + 1] = static_cast<u8>(v);
    r.Device(dut).WritePageRaw(block, page, raw.data());
}

class ScanStyles : public ::testing::Test {
protected:
    void SetUp() override { testscheme::Select(r); }
    void TearDown() override { EXPECT_TRUE(r.DevicesClean()); }
    void Detect(u32 style, u32 detection = 1) {
        g_test.style = style;
        r.host.SetSetting("bad block detection", detection);
    }
    rig::EngineRig r{rig::Small16()};
};

TEST_F(ScanStyles, PageCheckFindsProgrammedCheckPagesPerSocket) {
    Detect(BBMARK_PAGECHECK);
    g_test.checkPages = {0, 5};
    WriteMainWord(r, 1, 9, 5, 100, 0x1234);  // socket 3, block 9, checked page 5
    WriteMainWord(r, 3, 9, 0, 0, 0xFFFE);    // socket 1, block 9, page 0
    WriteMainWord(r, 2, 20, 3, 7, 0x0000);   // page 3 is not checked
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[9], 0xA);
    EXPECT_EQ(info[20], 0x0);
    EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }), 1);
    // Both check pages of every block, in block order.
    ASSERT_EQ(g_rec.checkQueries.size(), 2u * 64);
    EXPECT_EQ(g_rec.checkQueries[2 * 17], (std::pair<u32, u32>{17, 0}));
    EXPECT_EQ(g_rec.checkQueries[2 * 17 + 1], (std::pair<u32, u32>{17, 1}));
    EXPECT_TRUE(LogHas(r.host, "BBM Use BBMARK_PAGECHECK BB mark style\n"));
    EXPECT_TRUE(LogHas(r.host, "Skt3 bad blocks= < 1> 9,"));
    EXPECT_TRUE(r.host.DutFails().empty());
}

TEST_F(ScanStyles, PageCheckStopsWhenTheAnalysisNamesAnActiveSocket) {
    Detect(BBMARK_PAGECHECK);
    g_test.checkPages = {0};
    g_test.stopBlock = 12;
    g_test.stopMask = 0x4;
    r.StartPowered();
    ASSERT_FALSE(g_rec.checkQueries.empty());
    EXPECT_EQ(g_rec.checkQueries.back().first, 12u);
    EXPECT_EQ(g_rec.checkQueries.size(), 13u);
}

TEST_F(ScanStyles, PageCheckGoesOnWhenTheNamedSocketIsNotInUse) {
    r.host.SetDutsInUse(0xB);
    Detect(BBMARK_PAGECHECK);
    g_test.checkPages = {0};
    g_test.stopBlock = 12;
    g_test.stopMask = 0x4;
    r.StartPowered();
    EXPECT_EQ(g_rec.checkQueries.size(), 64u);
}

TEST_F(ScanStyles, TableReadsWholePagesOfEverySocketUntilTheSchemeIsDone) {
    Detect(BBMARK_TABLE);
    g_test.tablePages = {{50, 2}, {51, 0}, {52, 0}};
    g_test.stopEntry = 1;
    const u16 bad[4] = {3, 7, 7, 60};
    for (int i = 0; i < 4; ++i) {
        WriteMainWord(r, i, 50, 2, 0, bad[i]);
        WriteMainWord(r, i, 50, 2, 255, static_cast<u16>(0xA500 + i));  // last main word
    }
    r.MarkSpareWord(2, 50, 2, 7, 0x5AA5);  // last spare word
    r.StartPowered();
    EXPECT_EQ(g_rec.tableQueries, (std::vector<int>{0, 1}));  // entry 1's answer ends the loop
    ASSERT_EQ(g_rec.tableData.size(), 2u);
    const auto& page = g_rec.tableData[0];
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(page[i].size(), 264u);
        EXPECT_EQ(page[i][0], bad[i]);
        EXPECT_EQ(page[i][255], 0xA500 + i);
        EXPECT_EQ(page[i][263], i == 2 ? 0x5AA5 : 0xFFFF);
        EXPECT_EQ(page[i][1], 0xFFFF);
    }
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[3], 0x1);
    EXPECT_EQ(info[7], 0x6);
    EXPECT_EQ(info[60], 0x8);
    EXPECT_TRUE(r.host.DutFails().empty());
}

TEST_F(ScanStyles, TableEndsAtTheFirstPageTheSchemeDoesNotName) {
    Detect(BBMARK_TABLE);
    g_test.tablePages = {{50, 0}, {51, 0}, {52, 0}};
    g_test.queryStopEntry = 1;
    r.StartPowered();
    EXPECT_EQ(g_rec.tableQueries, (std::vector<int>{0, 1}));
    EXPECT_EQ(g_rec.tableData.size(), 1u);  // entry 1 is neither read nor analysed
    EXPECT_TRUE(r.host.DutFails().empty());
}

// A table page reaches the scheme as the device holds it: copied with
// BBTable_Flexmemcpy it gives the device's bytes in order, on either bus width.
class TableBytes : public ::testing::TestWithParam<bool> {};

TEST_P(TableBytes, FlexmemcpyGivesTheDevicesBytesInOrder) {
    rig::EngineRig r(GetParam() ? rig::Small16() : rig::Small8());
    testscheme::Select(r);
    g_test.style = BBMARK_TABLE;
    r.host.SetSetting("bad block detection", 1);
    g_test.tablePages = {{40, 3}};
    std::vector<u8> raw(r.PageBytes());
    for (u32 k = 0; k < raw.size(); ++k) raw[k] = static_cast<u8>(3 * k + 1);
    for (int i = 0; i < 4; ++i) r.Device(i).WritePageRaw(40, 3, raw.data());
    r.StartPowered();
    ASSERT_EQ(g_rec.tableBytes.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_rec.tableBytes[0][i], raw) << "DUT " << i;
    EXPECT_TRUE(r.DevicesClean());
}

INSTANTIATE_TEST_SUITE_P(Bus, TableBytes, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Bits16" : "Bits8"); });

TEST_F(ScanStyles, SchemeWithoutAnAnswerRejectsEverySocketAtDetectionOne) {
    Detect(BBMARK_PAGECHECK, 1);
    g_test.checkPages = {0};
    g_test.badBlockInfoAnswer = 0;
    r.host.SetDutsInUse(0x7);
    const sim::HostError e = CaughtHostError([&] { r.StartPowered(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(LogHas(r.host, "BB mark style As error met\n"));
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{BB_CHECK, 0x7, 0, 0}));
}

TEST_F(ScanStyles, SchemeWithoutAnAnswerFallsBackToTheFactoryMarksAtDetectionTwo) {
    Detect(BBMARK_TABLE, 2);
    g_test.tablePages = {{0, 0}};
    g_test.badBlockInfoAnswer = 0;
    r.SetFactoryBad(1, {33});
    r.StartPowered();
    EXPECT_TRUE(LogHas(r.host, "Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(r.engine->PrimaryBadBlockInfo()[33], 0x2);
    EXPECT_TRUE(r.host.DutFails().empty());
}

// Special mark tables: marks in spare words 0 and 1 of page 0.
struct TableCase {
    const char* name;
    std::vector<u16> table;
    u8 bad3, bad4, bad5;  // expected DUT masks of blocks 3 (word 0), 4 (word 1), 5 (both)
    u32 wordsPerMarkPage; // words read per mark page where no socket is marked
    // More words read where another socket is marked: {1, 1, 15} reads word 1 of
    // block 3 (and stops: the AND is empty) and words 1 and the end of block 5.
    u32 extraWords;
};

class SpecialTables : public ::testing::TestWithParam<TableCase> {};

// Powers up with the marks below and table, powers down; answers the words
// socket 4 (no marks of its own) clocked out during the power-down re-read.
u64 ScanWithTable(const std::vector<u16>& table, std::vector<u8>* found = nullptr) {
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    g_test.markTable = table;
    r.host.SetSetting("forcely close safety ID check", 1);
    r.MarkSpareWord(0, 3, 0, 0, 0x0000);
    r.MarkSpareWord(1, 4, 0, 1, 0x0000);
    r.MarkSpareWord(2, 5, 0, 0, 0x1234);
    r.MarkSpareWord(2, 5, 0, 1, 0x0000);
    r.StartPowered();
    if (found) found->assign(r.engine->PrimaryBadBlockInfo(), r.engine->PrimaryBadBlockInfo() + 64);
    sim::NandDevice& d = r.Device(3);
    d.ResetCounters();
    r.engine->PowerDown();
    EXPECT_FALSE(LogHas(r.host, "Inconsistent Bad Block Info"));
    EXPECT_TRUE(r.DevicesClean());
    return d.Counters().dataOutCycles;
}

TEST_P(SpecialTables, CombineWordsAndReadOnlyWhatTheyNeed) {
    const TableCase& c = GetParam();
    std::vector<u8> found;
    const u64 words = ScanWithTable(c.table, &found);
    const u8* info = found.data();
    EXPECT_EQ(info[3], c.bad3);
    EXPECT_EQ(info[4], c.bad4);
    EXPECT_EQ(info[5], c.bad5);
    EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }),
              (c.bad3 != 0) + (c.bad4 != 0) + (c.bad5 != 0));

    // Against one word and the closing read per mark page ({2, 15}) on 64 blocks x 2 mark pages.
    const u64 baseWords = ScanWithTable({2, 15});
    EXPECT_EQ(static_cast<int64_t>(words - baseWords),
              64 * 2 * (static_cast<int64_t>(c.wordsPerMarkPage) - 2) + static_cast<int64_t>(c.extraWords));
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialTables,
                         ::testing::Values(TableCase{"OrOfTwoWords", {2, 2, 15}, 0x1, 0x2, 0x4, 3, 0},
                                           TableCase{"AndOfTwoWords", {1, 1, 15}, 0x0, 0x0, 0x4, 1, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScanStyles, FlagTypeFindsTheSocketsCarryingTheFlagWord) {
    g_test.markTable = {2, 15};
    r.host.SetSetting("Bad Block Flag Type", 1);
    r.host.SetSetting("Special BB flag", 0x1234);
    r.MarkSpareWord(1, 8, 1, 0, 0x1234);
    r.MarkSpareWord(2, 8, 0, 0, 0x0000);  // not the flag: good
    r.StartPowered();
    EXPECT_EQ(r.engine->PrimaryBadBlockInfo()[8], 0x2);
    EXPECT_EQ(std::count_if(r.engine->PrimaryBadBlockInfo(), r.engine->PrimaryBadBlockInfo() + 64,
                            [](u8 v) { return v != 0; }),
              1);
}

// A socket not in use reads as matching nothing, which the flag compare turns
// into "carries the flag": whatever entries follow the first, it must not count.
TEST_F(ScanStyles, FlagTypeNeverMarksASocketNotInUse) {
    const std::vector<u16> tables[] = {{2, 15}, {2, 0, 15}, {0, 2, 15}, {2, 0, 0, 15}};
    for (const std::vector<u16>& table : tables) {
        rig::EngineRig e(rig::Small16());
        testscheme::Select(e);
        g_test.markTable = table;
        e.host.SetDutsInUse(0x7);
        e.host.SetSetting("Bad Block Flag Type", 1);
        e.host.SetSetting("Special BB flag", 0x1234);
        e.MarkSpareWord(1, 8, 1, table[0] == 0 ? 1 : 0, 0x1234);
        e.StartPowered();
        const u8* info = e.engine->PrimaryBadBlockInfo();
        EXPECT_EQ(info[8], 0x2) << "table of " << table.size();
        EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }), 1) << "table of " << table.size();
        EXPECT_FALSE(LogHas(e.host, "Skt1 bad blocks= < 6")) << "table of " << table.size();
    }
}

TEST_F(ScanStyles, FlagTypeWithoutTheFlagStops) {
    g_test.markTable = {2, 15};
    r.host.SetSetting("Bad Block Flag Type", 1);
    const sim::HostError e = CaughtHostError([&] { r.StartPowered(); });
    EXPECT_EQ(e.code, ERR_CONFIG);
    EXPECT_EQ(e.message, "Cannot find Special BB mark");
}

TEST(MarkPages, AlgFlagsBitsSixAndFourReadTheFirstAndTheLastPage) {
    rig::DeviceSpec s = rig::Small16();
    s.parms.AlgFlags |= 0x50;
    rig::EngineRig r(s);
    r.MarkSpareWord(0, 2, 7, 0, 0x0000);  // last page: bad
    r.MarkSpareWord(1, 3, 1, 0, 0x0000);  // page 1 is not a mark page now
    r.MarkSpareWord(2, 4, 0, 0, 0x0000);  // page 0: bad
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[2], 0x1);
    EXPECT_EQ(info[3], 0x0);
    EXPECT_EQ(info[4], 0x4);
    EXPECT_EQ(r.engine->GetBBMarkPages(0), 2u);
    EXPECT_EQ(r.engine->GetRealBBMarkPage(0, 0), 0u);
    EXPECT_EQ(r.engine->GetRealBBMarkPage(0, 1), 7u);
}

}  // namespace
