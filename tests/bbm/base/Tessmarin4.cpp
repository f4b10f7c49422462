// Scheme Tessmarin4 (0x33) on the bench: its checksum against a bit-by-bit
// parity model, the placement of regions, pairs, runs and language groups,
// the management page, the address tables rewritten per socket, and what
// the scheme refuses.
#include <gtest/gtest.h>

#include <random>

#include "SchemeBench.h"
#include "TessmarinModel.h"
#include "base/TessmarinLayout.h"
#include "codes/tools_calculate_ecc.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::SchemeBench;
using namespace tessmarin;

namespace {

constexpr u32 kId = 0x33;
constexpr u32 kBlocks = 2048;
constexpr u32 kGroups[3] = {524, 922, 1320};

// ---- Checksum ----

TEST(TessmarinChecksum, ErasedAndZeroInputsGiveZero) {
    for (u8 fill : {u8(0x00), u8(0xFF)}) {
        std::vector<u8> bytes(128, fill);
        EXPECT_EQ(tools_calculate_ecc(bytes.data(), 128), 0u);
        EXPECT_EQ(tools_calculate_ecc(bytes.data(), 4), 0u);
    }
}

// One set bit names its byte index in the odd line parities and its bit
// position in the odd column parities; a reversed byte or word would move them.
TEST(TessmarinChecksum, SingleBitsAgainstTheParityModel) {
    struct Case {
        u32 len, byteIndex, bit, expected;
    };
    const Case cases[] = {
        // byte 0 bit 0: every even parity set.
        {4, 0, 0, 0x00150005},
        {4, 0, 7, 0x002A0005},
        {4, 3, 0, 0x0015000A},
        {4, 1, 2, 0x00190006},
        {128, 0, 0, 0x00151555},
        {128, 127, 7, 0x002A2AAA},
        {128, 1, 0, 0x00151556},
        {128, 64, 1, 0x00162555},
    };
    for (const Case& c : cases) {
        std::vector<u8> bytes(c.len, 0);
        bytes[c.byteIndex] = u8(1u << c.bit);
        SCOPED_TRACE(testing::Message() << c.len << " bytes, byte " << c.byteIndex << " bit " << c.bit);
        EXPECT_EQ(ChecksumModel(bytes.data(), c.len), c.expected);
        EXPECT_EQ(tools_calculate_ecc(bytes.data(), c.len), c.expected);
        // The same bit cleared in an erased input gives the same parities.
        std::vector<u8> erased(c.len, 0xFF);
        erased[c.byteIndex] = u8(~(1u << c.bit));
        EXPECT_EQ(tools_calculate_ecc(erased.data(), c.len), c.expected);
    }
}

TEST(TessmarinChecksum, RandomInputsAgainstTheParityModel) {
    std::mt19937 gen(7);
    for (int n = 0; n < 200; ++n) {
        std::vector<u8> bytes(128);
        for (u8& b : bytes) b = u8(gen());
        for (u32 len : {4u, 128u}) ASSERT_EQ(tools_calculate_ecc(bytes.data(), len), ChecksumModel(bytes.data(), len));
    }
}

// ---- The scheme ----

class Tessmarin4 : public SchemeTest {
protected:
    Tessmarin4() : SchemeTest(kId) {}

    // The pattern image with the held blocks of group 0 and the table pair erased.
    void SetUp() override {
        bench.SetPatternImage(kBlocks);
        for (u32 blk : {524u, 525u, 526u, 527u, 592u, 593u, 79u, 80u}) EraseImageBlock(blk);
    }
};

TEST_F(Tessmarin4, RegistryAnswersTheSharedDisplayName) { ExpectRegistered("..\\BBMgr_Tessmarin4.cpp"); }

TEST_F(Tessmarin4, LayoutWithoutBadBlocks) {
    TessmarinLayout& s = Start({});
    EXPECT_EQ(s.NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(s.NumBlocksReadGet(), kBlocks);
    const u8* page = s.ManagementPage(0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page), 10), "Tessmarin4");
    EXPECT_EQ(Slot(page, 0), ByteAddress(1));
    EXPECT_EQ(Slot(page, 1), ByteAddress(65));
    for (u32 m = 0; m < 7; ++m) {
        EXPECT_EQ(Slot(page, 2 * m + 2), ByteAddress(65 + 2 * m)) << "P" << m;
        EXPECT_EQ(Slot(page, 2 * m + 3), ByteAddress(67 + 2 * m)) << "P" << m;
    }
    EXPECT_EQ(Slot(page, 16), ByteAddress(79));
    EXPECT_EQ(Slot(page, 17), ByteAddress(82));
    EXPECT_EQ(Slot(page, 18), ByteAddress(82));
    const u32 starts[] = {193, 193, 449, 449, 513, 1718, 2048};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(Slot(page, 19 + i), ByteAddress(starts[i])) << "slot " << 19 + i;
    ExpectUnmovedGroupSlots(page, {kGroups[0], kGroups[1], kGroups[2]});
    EXPECT_EQ(Slot(page, 26), 0xFFFFFFFFu);
    EXPECT_EQ(Slot(page, 118), 0xFFFFFFFFu);
    EXPECT_EQ(Slot(page, 200), 0xFFFFFFFFu);
    // Every logical block lands on its own number, the management rest on 192.
    for (u32 log = 0; log < kBlocks; ++log) {
        const u32 expected = log >= 82 && log <= 192 ? 192 : log;
        ASSERT_EQ(bench.Translate(log), (std::array<u32, 4>{expected, expected, expected, expected})) << log;
    }
}

TEST_F(Tessmarin4, ABadBlockInsideTheFirstPairMovesEveryPiece) {
    TessmarinLayout& s = Start(BadLists{{{}, {66}, {}, {}}});
    EXPECT_EQ(s.PieceStart(1, 0), 67u);
    EXPECT_EQ(s.PieceStart(1, 1), 69u);
    EXPECT_EQ(s.PieceStart(1, 7), 81u);  // T
    EXPECT_EQ(s.PieceStart(0, 7), 79u);
    EXPECT_EQ(bench.Translate(65)[1], 67u);
    EXPECT_EQ(bench.Translate(66)[1], 68u);
    EXPECT_EQ(bench.Translate(66)[0], 66u);
    EXPECT_EQ(bench.Translate(81)[1], 83u);
    const u8* page = s.ManagementPage(1);
    EXPECT_EQ(Slot(page, 2), ByteAddress(67));
    EXPECT_EQ(Slot(page, 3), ByteAddress(69));
    EXPECT_EQ(Slot(page, 16), ByteAddress(81));
    EXPECT_EQ(Slot(page, 200), ByteAddress(66));
    EXPECT_EQ(Slot(page, 201), 0xFFFFFFFFu);
}

// A bad block inside a group's pair moves A or B; the skip parts follow B.
TEST_F(Tessmarin4, GroupPairsAndTheirSkipParts) {
    const u32 g = kGroups[1];
    Start(BadLists{{{g + 1}, {g + 3}, {g + 70}, {}}});
    EXPECT_EQ(bench.Translate(g)[0], g + 2);      // A = G + 2
    EXPECT_EQ(bench.Translate(g + 2)[0], g + 4);  // B = G + 4
    EXPECT_EQ(bench.Translate(g + 4)[0], g + 6);
    EXPECT_EQ(bench.Translate(g + 2)[1], g + 4);  // B steps past G + 3
    EXPECT_EQ(bench.Translate(g + 4)[1], g + 6);
    EXPECT_EQ(bench.Translate(g + 70)[2], g + 71);
    EXPECT_EQ(bench.Translate(g + 68)[2], g + 68);
}

TEST_F(Tessmarin4, ManagementPageChecksumsCoverTheirOwnWordErased) {
    TessmarinLayout& s = Start(BadLists{{{}, {3, 70, 200}, {}, {1900}}});
    for (int dut = 0; dut < 4; ++dut) {
        const u8* page = s.ManagementPage(dut);
        EXPECT_EQ(load_be32(page + 124), HalfChecksum(page, 0)) << dut;
        EXPECT_EQ(load_be32(page + 252), HalfChecksum(page, 1)) << dut;
        EXPECT_NE(load_be32(page + 124), 0u);
    }
    // The page goes to page 0 of logical blocks 0 and 65, to each socket its own.
    for (u32 blk : {0u, 65u}) {
        const auto a = bench.PageData(blk, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int dut = 0; dut < 4; ++dut) EXPECT_EQ(a.data[dut], s.ManagementPage(dut));
    }
    EXPECT_EQ(bench.PageData(65, 1).data[0], bench.ImagePage(65, 1));
}

TEST_F(Tessmarin4, GroupTablesRewrittenOnlyWhereTheBlockMoved) {
    const u32 g = kGroups[0];
    const u32 spareOfPage1 = bench.Geo().PageBytes() + kMainBytes + 8;
    PutEntry(g, 0, ByteAddress(200) + 0x10);  // moves on DUT 1 only
    PutEntry(g + 2, 0, 0x11223344);           // its image checksum
    PutEntry(g, spareOfPage1, ByteAddress(100));  // the management rest: 192 everywhere
    PutEntry(g + 68, 12, ByteAddress(3000));      // past the device: kept
    PutEntry(g + 69, 12, 0x55667788);
    PutEntry(g + 1, 40, ByteAddress(g + 100) + 4);  // group 0 skip part, moved on DUT 3
    Start(BadLists{{{}, {195}, {}, {g + 80}}});
    EXPECT_EQ(Word(g, 0, 0), ByteAddress(200) + 0x10);
    EXPECT_EQ(Word(g + 2, 0, 0), 0x11223344u);
    EXPECT_EQ(Word(g, 0, 1), ByteAddress(201) + 0x10);
    EXPECT_EQ(Word(g + 2, 0, 1), EntryChecksum(ByteAddress(201) + 0x10));
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_EQ(Word(g, spareOfPage1, dut), ByteAddress(192));
        EXPECT_EQ(Word(g + 2, spareOfPage1, dut), EntryChecksum(ByteAddress(192)));
        EXPECT_EQ(Word(g + 68, 12, dut), ByteAddress(3000));
        EXPECT_EQ(Word(g + 69, 12, dut), 0x55667788u);
        EXPECT_EQ(Word(g + 1, 40, dut), ByteAddress(g + 100 + (dut == 3)) + 4) << dut;
        EXPECT_EQ(Word(g, 4, dut), 0xFFFFFFFFu);
    }
    EXPECT_EQ(Word(g + 3, 40, 3), EntryChecksum(ByteAddress(g + 101) + 4));
    EXPECT_EQ(Word(g + 3, 40, 0), 0xFFFFFFFFu);
    // Every socket's copy goes to its own device; the image stays as it was.
    EXPECT_EQ(load_be32(bench.ImagePage(g, 0)), ByteAddress(200) + 0x10);
}

TEST_F(Tessmarin4, TablePairEntriesMovedIntoTPlus2) {
    PutEntry(79, 0, ByteAddress(10) + 0x123);
    PutEntry(79, 8, ByteAddress(81) + 4);  // already in T + 2 where T = 79
    PutEntry(80, 8, 0x01020304);
    Start(BadLists{{{}, {70}, {}, {}}});
    EXPECT_EQ(Word(79, 0, 0), ByteAddress(81) + 0x123);
    EXPECT_EQ(Word(80, 0, 0), EntryChecksum(ByteAddress(81) + 0x123));
    EXPECT_EQ(Word(79, 8, 0), ByteAddress(81) + 4);
    EXPECT_EQ(Word(80, 8, 0), 0x01020304u);
    // On DUT 1 the pairs from P2 on move by two: T = 81, entries into 83.
    EXPECT_EQ(Word(79, 0, 1), ByteAddress(83) + 0x123);
    EXPECT_EQ(Word(79, 8, 1), ByteAddress(83) + 4);
    EXPECT_EQ(Word(80, 8, 1), EntryChecksum(ByteAddress(83) + 4));
}

// One physical block takes one logical block's data: blocks clamped onto a
// region's last block, and the management rest but its last block, get none.
TEST_F(Tessmarin4, ClampedAndCollapsedBlocksGetNoPageData) {
    Start(BadLists{{{400}, {448}, {}, {}}});
    // DUT 0: 447 lands on 448; 448 is clamped onto it.
    EXPECT_EQ(bench.Translate(447)[0], 448u);
    EXPECT_EQ(bench.Translate(448)[0], 448u);
    EXPECT_NE(DataOf(447, 0, 0), nullptr);
    EXPECT_EQ(DataOf(448, 0, 0), nullptr);
    EXPECT_EQ(DataOf(448, 0, 2), bench.ImagePage(448, 0));
    // DUT 1: its last block is bad, so 448 is clamped onto a bad block.
    EXPECT_EQ(bench.Translate(448)[1], 448u);
    EXPECT_EQ(DataOf(448, 3, 1), nullptr);
    EXPECT_EQ(DataOf(447, 3, 1), bench.ImagePage(447, 3));
    EXPECT_EQ(bench.PageData(448, 0).mode, DATA_MODE_BUFFERS);
    for (u32 log : {82u, 150u, 191u}) {
        const auto a = bench.PageData(log, 1);
        EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(a.data, (std::array<u8*, 4>{})) << log;
    }
    EXPECT_EQ(DataOf(192, 1, 0), bench.ImagePage(192, 1));
}

TEST_F(Tessmarin4, CollapsedLastBlockBadGetsNoData) {
    Start(BadLists{{{}, {}, {192}, {}}});
    EXPECT_EQ(DataOf(192, 0, 2), nullptr);
    EXPECT_NE(DataOf(192, 0, 1), nullptr);
}

TEST_F(Tessmarin4, BadBlockListStopsAtTwoHundredEntries) {
    SchemeBench big(BenchGeometry(250));
    big.SetPatternImage(kBlocks);
    big.SetImage(big.Image());
    big.Create(kId);
    BadLists bad;
    for (u32 b = 0; b < 201; ++b) bad[2].push_back(600 + b);
    ASSERT_EQ(big.PowerUp(bad).badBlocksRead, 0u);
    const u8* page = big.SchemeAs<TessmarinLayout>().ManagementPage(2);
    EXPECT_EQ(Slot(page, 200), ByteAddress(600));
    EXPECT_EQ(Slot(page, 399), ByteAddress(799));
}

TEST_F(Tessmarin4, HeldBlocksPastTheImageReadErased) {
    bench.Image().resize(size_t(900) * bench.Geo().BlockBytes());
    PutEntry(79, 0, ByteAddress(10));
    Start({});
    EXPECT_EQ(Word(79, 0, 0), ByteAddress(81));
    const u8* page = DataOf(922, 2, 1);
    EXPECT_TRUE(std::all_of(page, page + bench.Geo().PageBytes(), [](u8 b) { return b == 0xFF; }));
}

// ---- Refusals ----

TEST_F(Tessmarin4, ShortWorkSpaceStopsInitialize) {
    bench.SetImage(bench.Image());
    bench.Host().SetWorkSpaceSize(100 * bench.Geo().BlockBytes() - 1);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, 545u);
    EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
    EXPECT_EQ(e.file, "BBMgr_Tessmarin4");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    bench.Host().SetWorkSpaceSize(100 * bench.Geo().BlockBytes());
    EXPECT_NO_THROW(bench.Create(kId));
}

TEST_F(Tessmarin4, SmallDeviceStopsInitialize) {
    for (u32 blocks : {2036u, 2037u}) {
        auto geo = BenchGeometry();
        geo.devBlocks = geo.imgBlocks = blocks;
        SchemeBench small(geo);
        small.SetPatternImage(blocks);
        small.SetImage(small.Image());
        if (blocks < 2037) {
            const auto e = CaughtHostError([&] { small.Create(kId); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, "BBMgr_Tessmarin4");
        } else {
            small.Create(kId);
            small.PowerUp({});
            EXPECT_EQ(small.Translate(512)[0], 512u);
            EXPECT_EQ(small.Translate(513)[0], 513u);  // the first group's base
        }
    }
}

TEST_F(Tessmarin4, FailedPageAllocationNamesIt) {
    bench.SetImage(bench.Image());
    bench.Host().FailAllocAt(3);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Not enough memory for the Tessmarin4 management pages");
    bench.Destroy();
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

TEST_F(Tessmarin4, InitializeSelectsBlock65AndDestructorNamesTheClass) {
    bench.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    Start({});
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 65));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 64));
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Take(), "BBMgr_Tessmarin4: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

}  // namespace
