// Scheme "Multiple Partition Uboot" (ID 0xb8): the table pages of the last
// two blocks (entries, pattern, a Reed-Solomon code per 528-byte sector),
// their selection and translation, the guarded table area, the page-check
// scan of its own and its refusals.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <vector>

#include "EngineRig.h"
#include "PartitionSettings.h"
#include "BbtSectorModels.h"
#include "SchemeBench.h"
#include "partition/BBMgr_MPF_Uboot.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Listed;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kUboot = 0xb8;
using Page = std::vector<u8>;

struct NamedGeometry {
    const char* name;
    Geometry geo;
};
const NamedGeometry kGeometries[] = {{"ThisDevice", Geometry{}}, {"EightBit2112", Geometry::Large8()}};

Page ModelTablePage(const Geometry& g, int kind, const std::vector<u32>& bad) {
    return codemodel::UbootTablePage(g.mainWords * g.WordBytes(), g.spareWords * g.WordBytes(), kind, bad);
}

Page PageOf(const u8* p, const Geometry& g) { return Page(p, p + g.PageBytes()); }

std::vector<u8> Bytes(const u8* p, size_t n) { return std::vector<u8>(p, p + n); }

class UbootTablePages : public ::testing::TestWithParam<NamedGeometry> {};

}  // namespace

// Page 0 of T1 and T2 per socket, for the lists of the four sockets: empty,
// block 5, blocks 0-3 with the last good ones, a random list.
TEST_P(UbootTablePages, EachSocketsPageHoldsItsEntriesPatternAndSectorCodes) {
    const Geometry g = GetParam().geo;
    std::mt19937 rng(26);
    std::set<u32> random;
    while (random.size() < 30) random.insert(1 + rng() % (g.devBlocks - 6));
    const BadLists bad{{{}, {5}, {1, 2, 3, 2042}, std::vector<u32>(random.begin(), random.end())}};
    SchemeBench bench(g);
    SetPartitions(bench.Host(), {{0, 0, 99, 60}});
    bench.SetPatternImage(8);
    bench.Create(kUboot);
    bench.PowerUp(bad);
    const u32 t1 = g.devBlocks - 1, t2 = g.devBlocks - 2;
    for (auto [blk, kind] : {std::pair{t1, 1}, std::pair{t2, 2}}) {
        SCOPED_TRACE(kind == 1 ? "T1" : "T2");
        const auto a = bench.PageData(blk, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(PageOf(a.data[i], g), ModelTablePage(g, kind, bad[i]));
        }
    }
    // The known codes of sector 0 with no bad block; the other sectors' main
    // and spare bytes are erased, so are their codes.
    const auto t1Page = bench.PageData(t1, 0);
    EXPECT_EQ(Bytes(t1Page.data[0] + 512, 16), (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C,
                                                                 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    for (u32 s = 1; s < g.mainWords * g.WordBytes() / 512; ++s)
        EXPECT_EQ(Bytes(t1Page.data[0] + 528 * s, 528), std::vector<u8>(528, 0xFF)) << "sector " << s;
    EXPECT_EQ(t1Page.data[1][1], 0xF3);
    EXPECT_EQ(t1Page.data[0][1], 0xFF);
    EXPECT_EQ(t1Page.data[2][0], 0x03);
    const auto t2Page = bench.PageData(t2, 0);
    EXPECT_EQ(Bytes(t2Page.data[0] + 512, 16), (std::vector<u8>{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B,
                                                                 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
    EXPECT_EQ(t2Page.data[1][1], 0xF3);
}

// Pages 1 and up of the table blocks are the one blank page for all sockets;
// page 0 is four buffers of their own, made afresh at every request.
TEST_P(UbootTablePages, OtherPagesOfTheTableBlocksAreTheSharedBlankPage) {
    const Geometry g = GetParam().geo;
    SchemeBench bench(g);
    SetPartitions(bench.Host(), {{0, 0, 19, 10}});
    bench.SetPatternImage(20);
    bench.Create(kUboot);
    bench.PowerUp({});
    const auto blank = bench.PageData(g.devBlocks - 1, 3);
    EXPECT_EQ(blank.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(PageOf(blank.data[0], g), Page(g.PageBytes(), 0xFF));
    EXPECT_EQ(bench.PageData(g.devBlocks - 2, 63).data[0], blank.data[0]);

    const auto table = bench.PageData(g.devBlocks - 2, 0);
    EXPECT_EQ(table.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ((std::set<u8*>(table.data.begin(), table.data.end())).size(), 4u);
    table.data[2][0] = 0x00;  // a stale change does not survive the next request
    EXPECT_EQ(bench.PageData(g.devBlocks - 2, 0).data[2][0], 0xFF);

    // An image block below the tables is the image itself.
    const auto image = bench.PageData(4, 1);
    EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(image.data[0], bench.ImagePage(4, 1));
}

INSTANTIATE_TEST_SUITE_P(Geometries, UbootTablePages, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) { return std::string(info.param.name); });

// After Generic Multiple Partition's selection, T2 then T1 is selected, each
// with an update; both translate to themselves, image blocks by the maps.
TEST(Uboot, TableBlocksSelectedAfterThePartitionsAndTranslatedToThemselves) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{1, 10, 19, 8}});
    bench.Create(kUboot);
    const auto& calls = bench.Host().SelectionCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2].sector, 2046u);
    EXPECT_EQ(calls[calls.size() - 1].sector, 2047u);
    EXPECT_EQ(calls.back().value, 1u);
    EXPECT_EQ(bench.Host().SelectionUpdates(), 2u);
    std::vector<u32> selected;
    for (u32 b = 0; b < 2048; ++b)
        if (bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) selected.push_back(b);
    EXPECT_EQ(selected, (std::vector<u32>{10, 11, 12, 13, 14, 15, 16, 17, 2046, 2047}));

    bench.PowerUp(BadLists{{{12}, {}, {2046}, {}}});
    EXPECT_EQ(bench.Translate(12), (Phys{13, 12, 12, 12}));
    EXPECT_EQ(bench.Translate(2046), (Phys{2046, 2046, 2046, 2046}));
    EXPECT_EQ(bench.Translate(2047), (Phys{2047, 2047, 2047, 2047}));
    EXPECT_EQ(bench.Translate(30), (Phys{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

// Only the first listed bad block of a socket among the last four blocks
// rejects it; the block just below the area does not.
TEST(Uboot, ABadBlockInTheTableAreaRejectsItsSocketOnce) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 19, 10}});
    bench.SetPatternImage(4);
    bench.Create(kUboot);
    const auto answers = bench.PowerUp(BadLists{{{2044}, {2043}, {2045, 2047}, {}}});
    EXPECT_EQ(answers.badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("table area"),
              (std::vector<std::string>{"Device failed due to bad block in table area: skt:0 blkNum:2044",
                                        "Device failed due to bad block in table area: skt:2 blkNum:2045"}));
    EXPECT_EQ(bench.Host().DutFails(),
              (std::vector<sim::DutFailRecord>{{BB_CHECK, 0x1, 0, 0}, {BB_CHECK, 0x4, 0, 0}}));
    // Every socket still gets its table.
    const auto table = bench.PageData(2047, 0);
    EXPECT_EQ(table.data[2][511] & 0xC0, 0x00);
}

// With no socket left the host answers 0: the notify fails.
TEST(Uboot, NoSocketLeftAfterTheTableAreaCheckFailsTheNotify) {
    SchemeBench bench(Geometry{}, 0x1);
    SetPartitions(bench.Host(), {{0, 0, 19, 10}});
    bench.Create(kUboot);
    EXPECT_EQ(bench.PowerUp(BadLists{{{2047}, {}, {}, {}}}).badBlocksRead, 1u);
    EXPECT_EQ(bench.Host().DutFails().size(), 1u);
}

// The table must fit into the main area: 512 main bytes hold 2048 blocks;
// one more block would put its entry on the pattern.
TEST(Uboot, ATableLargerThanTheMainAreaIsRefused) {
    for (u32 blocks : {2048u, 2049u, 2052u}) {
        SCOPED_TRACE(blocks);
        SchemeBench bench(Geometry::Small(blocks));
        SetPartitions(bench.Host(), {{0, 0, 9, 5}});
        if (blocks == 2048) {
            bench.Create(kUboot);
            EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2047));
            continue;
        }
        const auto e = CaughtHostError([&] { bench.Create(kUboot); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "Bad block manager does not support creating tables larger than 1 page.");
        EXPECT_EQ(e.message, "");
        EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, blocks - 1));
    }
}

// The page-check query and analysis, on both buses: page 0, words 512, 517
// and 2048 compared whole (erased byte on 8 bits, erased word on 16 bits),
// a socket bad only where all three differ; no entry past the engine's arrays.
TEST(Uboot, PageCheckComparesThreeWordsAndKeepsTheSocketsWhereAllDiffer) {
    for (const auto& [name, g] : kGeometries) {
        SCOPED_TRACE(name);
        SchemeBench bench(g);
        SetPartitions(bench.Host(), {{0, 0, 19, 10}});
        BadBlockMgr& s = bench.Create(kUboot);
        EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_PAGECHECK));
        EXPECT_EQ(s.BB_MarkGetNumPages(9), 1u);
        const u32 words = g.mainWords + g.spareWords;
        std::vector<u16> expected(words + 8, 0x1234), mask(words + 8, 0x1234);
        int page = -1;
        EXPECT_EQ(s.BB_MarkQueryPage(0, 9, page, expected.data(), mask.data()), 1u);
        EXPECT_EQ(page, 0);
        const u16 erased = g.width == 8 ? 0x00FF : 0xFFFF;
        for (u32 w = 0; w < words; ++w) {
            const bool checked = w == 512 || w == 517 || w == 2048;
            ASSERT_EQ(mask[w], checked ? 0x0000 : 0x00FF) << w;
            ASSERT_EQ(expected[w], checked ? erased : 0x00FF) << w;
        }
        EXPECT_EQ(expected[words], 0x1234);
        EXPECT_EQ(mask[words], 0x1234);

        struct Case {
            u16 at512, at517, at2048;
            u8 info;
        };
        const Case cases[] = {{0x0, 0x0, 0x0, 0x0}, {0x1, 0x1, 0x0, 0x0}, {0x3, 0x1, 0x1, 0x1},
                              {0xF, 0xE, 0x6, 0x6}, {0x8, 0xF, 0x8, 0x8}};
        ASSERT_EQ(s.BB_InitialHandleBBMark(), 1u);
        for (u32 blk = 0; blk < std::size(cases); ++blk) {
            std::vector<u16> result(words, 0);
            result[512] = cases[blk].at512;
            result[517] = cases[blk].at517;
            result[2048] = cases[blk].at2048;
            EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, int(blk), result.data()), 0u);
        }
        std::vector<u8> info(g.devBlocks, 0x55);
        EXPECT_EQ(s.BB_GetBadBlockInfo(info.data()), 1u);
        for (u32 blk = 0; blk < std::size(cases); ++blk) EXPECT_EQ(info[blk], cases[blk].info) << blk;
        EXPECT_EQ(info[std::size(cases)], 0x00);
        // A new scan starts from nothing.
        s.BB_InitialHandleBBMark();
        s.BB_GetBadBlockInfo(info.data());
        EXPECT_EQ(info[3], 0x00);
    }
}

// The destructor frees every buffer and leaves the base lines.
TEST(Uboot, DestroyLeavesNoAllocationAndTheBaseLines) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 19, 10}});
    bench.SetPatternImage(4);
    bench.Create(kUboot);
    bench.PowerUp({});
    bench.PageData(2047, 0);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

namespace {
// Bytes at of page 0 of a block of one socket set to 0x00 (8-bit bus) or
// words at to 0x0000 (16-bit bus), the rest as it was.
void ProgramWords(rig::EngineRig& r, int dut, u32 block, std::initializer_list<u32> at) {
    const u32 wordBytes = r.spec.geometry.WordBytes();
    std::vector<u8> data = r.Device(dut).ReadPageRaw(block, 0);
    for (u32 w : at)
        for (u32 k = 0; k < wordBytes; ++k) data[wordBytes * w + k] = 0x00;
    r.Device(dut).WritePageRaw(block, 0, data.data());
}
}  // namespace

// The engine scans in the scheme's style: a block is bad on a socket where
// words 512, 517 and 2048 of page 0 all differ from erased; two of them do
// not make it bad; an erased block is good on every socket.
TEST(UbootEngine, PageCheckScanFindsBlocksWhereAllThreeWordsDiffer) {
    struct Device {
        const char* name;
        rig::DeviceSpec spec;
    };
    for (const auto& [name, spec] : {Device{"EightBit2112", rig::Large8(64)}, Device{"ThisDevice", rig::ThisDevice()}}) {
        SCOPED_TRACE(name);
        rig::EngineRig r(spec);
        r.host.SetSetting("Bad block handling type", kUboot);
        r.host.SetSetting("bad block detection", 1);
        SetPartitions(r.host, {{0, 1, 20, 10}});
        ProgramWords(r, 0, 12, {512, 517, 2048});
        ProgramWords(r, 1, 13, {512, 2048});
        ProgramWords(r, 2, 14, {512, 517});
        ProgramWords(r, 3, 15, {517, 2048});
        ProgramWords(r, 3, 16, {512, 517, 2048});
        StdNand* engine = r.StartPowered();
        const BadBlockMgr& s = *engine->Scheme();
        EXPECT_EQ(Listed(s, 0), (std::vector<u32>{12}));
        EXPECT_EQ(Listed(s, 1), (std::vector<u32>{}));
        EXPECT_EQ(Listed(s, 2), (std::vector<u32>{}));
        EXPECT_EQ(Listed(s, 3), (std::vector<u32>{16}));
        EXPECT_TRUE(r.host.DutFails().empty());
    }
}
