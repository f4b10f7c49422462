// Scheme Tessmarin4 (0x41) on the bench: the language count setting, the
// placement of S, the pairs, the runs Q and R and the language groups, the
// two table pairs moved into Q + 2 and R + 2, and what the scheme refuses.
#include <gtest/gtest.h>

#include "SchemeBench.h"
#include "TessmarinModel.h"
#include "base/TessmarinLayout.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::SchemeBench;
using namespace tessmarin;

namespace {

constexpr u32 kId = 0x41;
constexpr u32 kBlocks = 2048;
constexpr const char* kLanguageCnt = "Tessmarin4 - language cnt";
constexpr u32 kGroups[4] = {456, 854, 1252, 1650};

class Tessmarin4_1 : public SchemeTest {
protected:
    Tessmarin4_1() : SchemeTest(kId) {}

    // The pattern image with the table pairs erased, four languages.
    void SetUp() override {
        bench.SetPatternImage(kBlocks);
        for (u32 blk : {80u, 81u, 84u, 85u}) EraseImageBlock(blk);
        bench.Host().SetSetting(kLanguageCnt, 4);
    }
};

TEST_F(Tessmarin4_1, RegistryAnswersTheSharedDisplayName) { ExpectRegistered("..\\BBMgr_Tessmarin4_1_27.cpp"); }

TEST_F(Tessmarin4_1, LayoutWithFourLanguagesWithoutBadBlocks) {
    TessmarinLayout& s = Start({});
    const u8* page = s.ManagementPage(3);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page), 10), "Tessmarin4");
    EXPECT_EQ(Slot(page, 0), ByteAddress(1));
    EXPECT_EQ(Slot(page, 1), ByteAddress(65));
    EXPECT_EQ(Slot(page, 2), ByteAddress(65));  // S
    for (u32 m = 0; m < 7; ++m) {
        EXPECT_EQ(Slot(page, 2 * m + 3), ByteAddress(66 + 2 * m)) << "P" << m;
        EXPECT_EQ(Slot(page, 2 * m + 4), ByteAddress(68 + 2 * m)) << "P" << m;
    }
    const u32 runs[] = {80, 84, 84, 88, 88};  // Q, Q + 4, R, R + 4, R + 4
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Slot(page, 17 + i), ByteAddress(runs[i])) << "slot " << 17 + i;
    const u32 starts[] = {129, 129, 385, 385, 449};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(Slot(page, 22 + i), ByteAddress(starts[i])) << "slot " << 22 + i;
    EXPECT_EQ(Slot(page, 27), 0xFFFFFFFFu);
    ExpectUnmovedGroupSlots(page, {kGroups[0], kGroups[1], kGroups[2], kGroups[3]});
    EXPECT_EQ(Slot(page, 124), 0xFFFFFFFFu);
    EXPECT_EQ(load_be32(page + 124), HalfChecksum(page, 0));
    EXPECT_EQ(load_be32(page + 252), HalfChecksum(page, 1));
    for (u32 log = 0; log < kBlocks; ++log) {
        const u32 expected = log >= 88 && log <= 128 ? 128 : log;
        ASSERT_EQ(bench.Translate(log), (std::array<u32, 4>{expected, expected, expected, expected})) << log;
    }
    for (u32 log : {88u, 100u, 127u}) EXPECT_EQ(bench.PageData(log, 0).data, (std::array<u8*, 4>{})) << log;
    EXPECT_EQ(bench.PageData(128, 0).data[0], bench.ImagePage(128, 0));
}

TEST_F(Tessmarin4_1, BadBlocksMoveSThePairsAndTheRuns) {
    TessmarinLayout& s = Start(BadLists{{{65}, {83}, {87, 1700}, {}}});
    // DUT 0: S = 66, P0 = 67, .., Q = 81, R = 85.
    EXPECT_EQ(bench.Translate(65)[0], 66u);
    EXPECT_EQ(bench.Translate(66)[0], 67u);
    EXPECT_EQ(bench.Translate(80)[0], 81u);
    EXPECT_EQ(bench.Translate(87)[0], 88u);
    // DUT 1: the run of 4 at 80 holds 83, so Q = 84 and R = 88.
    EXPECT_EQ(s.PieceStart(1, 8), 84u);
    EXPECT_EQ(s.PieceStart(1, 9), 88u);
    EXPECT_EQ(Slot(s.ManagementPage(1), 18), ByteAddress(88));
    // DUT 2: R = 88 past its bad 87.
    EXPECT_EQ(s.PieceStart(2, 9), 88u);
    EXPECT_EQ(Slot(s.ManagementPage(2), 200), ByteAddress(87));
    EXPECT_EQ(Slot(s.ManagementPage(2), 201), ByteAddress(1700));
    EXPECT_EQ(bench.Translate(1650 + 70)[2], 1650 + 70u);
}

TEST_F(Tessmarin4_1, TablePairsMovedIntoQPlus2AndRPlus2) {
    PutEntry(80, 0, ByteAddress(5) + 0x40);
    PutEntry(84, 4, ByteAddress(9));
    PutEntry(84, 8, ByteAddress(86));  // already in R + 2: kept with its checksum
    PutEntry(85, 8, 0xCAFEF00D);
    Start(BadLists{{{}, {83}, {}, {}}});
    EXPECT_EQ(Word(80, 0, 0), ByteAddress(82) + 0x40);
    EXPECT_EQ(Word(81, 0, 0), EntryChecksum(ByteAddress(82) + 0x40));
    EXPECT_EQ(Word(84, 4, 0), ByteAddress(86));
    EXPECT_EQ(Word(85, 4, 0), EntryChecksum(ByteAddress(86)));
    EXPECT_EQ(Word(84, 8, 0), ByteAddress(86));
    EXPECT_EQ(Word(85, 8, 0), 0xCAFEF00Du);
    // DUT 1: Q = 84, R = 88.
    EXPECT_EQ(Word(80, 0, 1), ByteAddress(86) + 0x40);
    EXPECT_EQ(Word(84, 8, 1), ByteAddress(90));
    EXPECT_EQ(Word(85, 8, 1), EntryChecksum(ByteAddress(90)));
}

TEST_F(Tessmarin4_1, LanguageCountSetting) {
    bench.SetImage(bench.Image());
    bench.Host().RemoveSetting(kLanguageCnt);
    auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Missing parameter: Tessmarin4 - language cnt");
    EXPECT_EQ(e.file, "BBMgr_Tessmarin4_1_27");
    for (u32 bad : {0u, 3u, 6u}) {
        bench.Host().SetSetting(kLanguageCnt, bad);
        e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Parameter out of range: Tessmarin4 - language cnt ");
    }
    // Five groups need 449 + 5 * 398 blocks: not this device.
    bench.Host().SetSetting(kLanguageCnt, 5);
    e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Device too small for the Tessmarin4 regions");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
}

TEST_F(Tessmarin4_1, FiveLanguagesOnALargerDevice) {
    auto geo = BenchGeometry();
    geo.devBlocks = geo.imgBlocks = 2439;
    SchemeBench big(geo);
    big.SetPatternImage(2439);
    big.SetImage(big.Image());
    big.Host().SetSetting(kLanguageCnt, 5);
    big.Create(kId);
    big.PowerUp({});
    const u8* page = big.SchemeAs<TessmarinLayout>().ManagementPage(0);
    EXPECT_EQ(Slot(page, 124), ByteAddress(449 + 4 * 398));
    EXPECT_EQ(Slot(page, 129), ByteAddress(2439));
    EXPECT_EQ(big.Translate(448)[0], 448u);  // the last region is empty
    EXPECT_EQ(big.Translate(449)[0], 449u);
}

TEST_F(Tessmarin4_1, WorkSpaceOfTwentyAndThirtyPerLanguage) {
    bench.SetImage(bench.Image());
    bench.Host().SetWorkSpaceSize((20 + 30 * 4) * bench.Geo().BlockBytes() - 1);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, 545u);
    EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
    bench.Host().SetWorkSpaceSize((20 + 30 * 4) * bench.Geo().BlockBytes());
    EXPECT_NO_THROW(bench.Create(kId));
}

TEST_F(Tessmarin4_1, DestructorNamesTheClass) {
    Start({});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Take(), "BBMgr_Tessmarin4_1: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

}  // namespace
