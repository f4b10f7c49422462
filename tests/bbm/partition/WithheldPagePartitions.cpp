// The Belvane multiple partition schemes that leave pages erased: 0x99
// (every all-0xFF page while programming) and 0xdd (the pages after a
// partition's valid page count); both otherwise the Belvane layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kBelvane = 0xbe, kSkipMlc = 0x99, kBelvaneV2 = 0xdd;
constexpr u32 kNo = 0xFFFFFFFF;

bool NoData(const schemebench::PageAnswer& a) {
    return std::all_of(a.data.begin(), a.data.end(), [](u8* d) { return d == nullptr; });
}
bool WholeImagePage(SchemeBench& bench, const schemebench::PageAnswer& a, u32 blk, u32 page) {
    return a.mode == DATA_MODE_IMAGE &&
           std::all_of(a.data.begin(), a.data.end(), [&](u8* d) { return d == bench.ImagePage(blk, page); });
}

// 128 blocks of 64 pages of 256 + 8 words: room for partitions at block 100
// with this device's pages per block.
Geometry SixtyFourPages() {
    Geometry g;
    g.devBlocks = g.imgBlocks = 128;
    g.mainWords = 256;
    g.spareWords = 8;
    return g;
}
}  // namespace

TEST(WithheldPagePartitions, RegistryAnswers) {
    const struct {
        u32 id;
        const char* name;
        const char* file;
    } cases[] = {
        {kSkipMlc, "Multiple Parition Skip for MLC", "..\\BBMgr_SkipMPF_MLC.cpp"},
        {kBelvaneV2, "Belvane Multiple Partition V2 style", "..\\BBMgr_BelvaneMPF_V2.cpp"},
    };
    for (const auto& c : cases) {
        const schemebench::Registration r = schemebench::RegisteredAs(c.id);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.file, c.file);
    }
}

// With at most four partitions and no erased page in the image, both are
// the Belvane layout: the same list-1 edits, maps, short-partition lines,
// socket failures and mark table; only the destructor line differs.
TEST(WithheldPagePartitions, BothAreTheBelvaneLayoutButForTheirDestructorLine) {
    struct Run {
        std::vector<std::array<u32, 4>> selections;
        u32 updates = 0;
        std::vector<u16> table;
        std::vector<Phys> maps;
        std::vector<std::string> log;
        std::vector<sim::DutFailRecord> fails;
        u32 hasTable = 0;
        std::string dtor;
    };
    const auto run = [](u32 id) {
        Run r;
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 4, 9, 3}, {1, 20, 29, 5}, {2, 30, 41, 10}, {3, 50, 60, 2}});
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        BadBlockMgr& s = bench.Create(id);
        const size_t first = bench.Host().EventLog().size();
        bench.PowerUp(BadLists{{{5, 21}, {4, 5, 6, 7}, {}, {33}}});
        bench.SetPatternImage(62);
        for (u32 log = 0; log < 62; ++log) {
            r.maps.push_back(bench.Translate(log));
            EXPECT_EQ(bench.PageData(log, 3).data[3] == nullptr, r.maps.back()[3] == kNo) << log;
        }
        for (const sim::SelectionCall& c : bench.Host().SelectionCalls())
            r.selections.push_back({c.set, c.list, c.sector, c.value});
        r.updates = bench.Host().SelectionUpdates();
        r.table.assign(s.GetSpecialBBmark(), s.GetSpecialBBmark() + 64);
        r.hasTable = s.HasSpecialBBmark();
        r.log = bench.LogSince(first);
        r.fails = bench.Host().DutFails();
        sim::console::Clear();
        bench.Destroy();
        r.dtor = sim::console::Text();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
        return r;
    };
    const Run belvane = run(kBelvane);
    EXPECT_EQ(belvane.log.back(), "Not enough blocks in partition 0 on DUT3 \n");
    for (const auto& [id, dtor] : {std::pair{kSkipMlc, "BBMgr_SkipMPF_MLC: dtor\n"},
                                   std::pair{kBelvaneV2, "BBMgr_BelvaneMPF_V2: dtor\n"}}) {
        SCOPED_TRACE(id);
        const Run r = run(id);
        EXPECT_EQ(r.selections, belvane.selections);
        EXPECT_EQ(r.updates, 16u);
        EXPECT_EQ(r.table, belvane.table);
        EXPECT_EQ(r.hasTable, 1u);
        EXPECT_EQ(r.maps, belvane.maps);
        EXPECT_EQ(r.log, belvane.log);
        EXPECT_EQ(r.fails, belvane.fails);
        EXPECT_EQ(r.dtor, std::string(dtor) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

// A socket that has no block for a logical block (its walk ran past the
// device) gets no data for it; with no socket left the page goes to none.
TEST(WithheldPagePartitions, ASocketWithoutABlockGetsNoData) {
    for (u32 id : {kSkipMlc, kBelvaneV2}) {
        SCOPED_TRACE(id);
        SchemeBench bench(SixtyFourPages());
        SetPartitions(bench.Host(), {{0, 120, 127, 8}});
        bench.Create(id);
        bench.SetPatternImage(128);
        bench.PowerUp(BadLists{{{125}, {}, {}, {}}});
        EXPECT_EQ(bench.Translate(127), (Phys{kNo, 127, 127, 127}));
        const auto a = bench.PageData(127, 9);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(a.data[0], nullptr);
        EXPECT_EQ(a.data[1], bench.ImagePage(127, 9));
        EXPECT_TRUE(WholeImagePage(bench, bench.PageData(126, 9), 126, 9));
    }
}

class SkipMlc : public ::testing::Test {
protected:
    void SetUp() override {
        SetPartitions(bench.Host(), {{0, 2, 9, 5}});
        bench.Create(kSkipMlc);
        bench.SetPatternImage(8);
        bench.PowerUp(BadLists{});
        std::fill_n(bench.ImagePage(3, 1), bench.Geo().PageBytes(), 0xFF);
        sim::console::Clear();
    }
    SchemeBench bench{Geometry::Small(16, 2)};
};

TEST_F(SkipMlc, AnErasedPageIsWithheldOnlyWhileProgramming) {
    bench.Host().SetCurrentOperation(HOST_OP_PROGRAM);
    EXPECT_TRUE(NoData(bench.PageData(3, 1)));
    EXPECT_EQ(bench.PageData(3, 1).mode, DATA_MODE_IMAGE);
    EXPECT_EQ(sim::console::Text(), "Page Skip on Blk = 3, Page = 1\nPage Skip on Blk = 3, Page = 1\n");
    EXPECT_TRUE(WholeImagePage(bench, bench.PageData(3, 2), 3, 2));
    for (u32 op : {HOST_OP_VERIFY, HOST_OP_READ_VERIFY}) {
        bench.Host().SetCurrentOperation(op);
        EXPECT_TRUE(WholeImagePage(bench, bench.PageData(3, 1), 3, 1)) << op;
    }
    bench.Host().SetCurrentOperation(HOST_OP_PROGRAM);
    EXPECT_EQ(bench.PageDataRead(3, 1), bench.ImagePage(3, 1));
}

// Any byte other than 0xFF, first main byte or last spare byte, is data.
TEST_F(SkipMlc, OneByteOtherThanErasedIsProgrammed) {
    for (u32 at : {0u, bench.Geo().PageBytes() - 1}) {
        bench.ImagePage(3, 1)[at] = 0x00;
        EXPECT_TRUE(WholeImagePage(bench, bench.PageData(3, 1), 3, 1)) << at;
        bench.ImagePage(3, 1)[at] = 0xFF;
    }
    EXPECT_EQ(sim::console::Text(), "");
}

// Through the engine on this device: the erased page is programmed on no
// socket and prints its line; one 0x00 spare byte makes a page programmed;
// verify passes over the unprogrammed page, which reads back as its image.
TEST(SkipMlcEngine, AnErasedPageIsProgrammedOnNoSocketAndVerifies) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kSkipMlc);
    SetPartitions(r.host, {{0, 2, 11, 5}});
    r.SetFactoryBad(1, {3});
    r.SetFactoryBad(2, {2, 5});
    const u32 mainBytes = r.spec.geometry.mainWords * 2;
    std::vector<u8> image = r.MakeImage(8, [&](u32 b, u32 p, u32 i) {
        if (b == 3 && p == 5) return u8(0xFF);
        if (b == 4 && p == 7) return u8(i == r.PageBytes() - 1 ? 0x00 : 0xFF);
        return i < mainBytes ? u8(b * 31 + p * 7 + i) : u8(0xFF);
    });
    r.host.SetImage(image);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    ImagePageInfo w = rig::EngineRig::Window(image, 0, 0, 8);
    sim::console::Clear();
    r.host.SetCurrentOperation(HOST_OP_PROGRAM);
    ASSERT_EQ(e->Program(w), 0u);
    const std::string console = sim::console::Text();
    EXPECT_EQ(console.find("Page Skip"), console.rfind("Page Skip"));
    EXPECT_NE(console.find("Page Skip on Blk = 3, Page = 5\n"), std::string::npos) << console;
    const std::vector<u8> page47(image.begin() + std::ptrdiff_t(r.BlockBytes() * 4 + r.PageBytes() * 7),
                                 image.begin() + std::ptrdiff_t(r.BlockBytes() * 4 + r.PageBytes() * 8));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("DUT index " + std::to_string(i));
        u32 phys[4] = {};
        e->Scheme()->BlockNumTranslate(3, phys);
        EXPECT_FALSE(r.Device(i).PageProgrammed(phys[i], 5));
        EXPECT_TRUE(r.Device(i).PageProgrammed(phys[i], 4));
        e->Scheme()->BlockNumTranslate(4, phys);
        EXPECT_TRUE(r.Device(i).PageProgrammed(phys[i], 7));
        EXPECT_EQ(r.ReadPage(i, phys[i], 7), page47);
    }
    r.host.SetCurrentOperation(HOST_OP_VERIFY);
    EXPECT_EQ(e->Verify(w), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());
}

class BelvaneV2 : public ::testing::Test {
protected:
    BelvaneV2() : bench(SixtyFourPages()) {}
    // Slots 0-3 below block 100, slot 4 [100, 109] with 3 data blocks.
    void Table(std::vector<PartitionSlot> more = {}) {
        std::vector<PartitionSlot> slots = {{0, 0, 9, 5}, {1, 10, 19, 5}, {2, 20, 29, 5}, {3, 30, 39, 5},
                                            {4, 100, 109, 3}};
        slots.insert(slots.end(), more.begin(), more.end());
        SetPartitions(bench.Host(), slots);
    }
    std::vector<u32> WithheldPages(u32 blk) {
        std::vector<u32> out;
        for (u32 p = 0; p < bench.Geo().pagesPerBlock; ++p) {
            const auto a = bench.PageData(blk, p);
            if (NoData(a)) {
                out.push_back(p);
            } else {
                EXPECT_TRUE(WholeImagePage(bench, a, blk, p)) << blk << "/" << p;
            }
        }
        return out;
    }
    SchemeBench bench;
};

// Slots 0-5 used, 6 free: only partitions 5 and 6 name a valid page count.
TEST_F(BelvaneV2, OnlyPartitionsFiveToTheFirstFreeOneHaveAValidPageCount) {
    Table({{5, 110, 119, 2}});
    bench.Host().SetSetting("QMP Partition 5 validpagecnt", 150);
    bench.Host().SetSetting("QMP Partition 6 validpagecnt", 70);
    for (u32 n : {1u, 2u, 3u, 4u, 7u, 8u}) bench.Host().SetSetting("QMP Partition " + std::to_string(n) + " validpagecnt", 1);
    bench.Create(kBelvaneV2);
    std::vector<std::string> asked;
    for (const std::string& name : bench.Host().SettingsAsked())
        if (name.find("validpagecnt") != std::string::npos) asked.push_back(name);
    EXPECT_EQ(asked, (std::vector<std::string>{"QMP Partition 5 validpagecnt", "QMP Partition 6 validpagecnt"}));
    bench.SetPatternImage(128);
    bench.PowerUp(BadLists{});
    EXPECT_EQ(WithheldPages(111), testsupport::BlockRange(7, 63));  // keep 70 - 64 = 6
}

// Start 100, Length 3, 150 valid pages: keep = 150 - 2 x 64 = 22, so pages
// 23-63 of logical 102 stay erased; 100 and 101 whole. 100 valid pages keep
// a wrapped count and withhold nothing.
TEST_F(BelvaneV2, PagesAfterTheValidCountOfTheLastDataBlockAreWithheld) {
    const struct {
        u32 valid;
        std::vector<u32> withheld102;
    } cases[] = {{150, testsupport::BlockRange(23, 63)}, {100, {}}, {128 + 63, {}}, {128, testsupport::BlockRange(1, 63)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.valid);
        Table();
        bench.Host().SetSetting("QMP Partition 5 validpagecnt", c.valid);
        bench.Create(kBelvaneV2);
        bench.SetPatternImage(128);
        bench.PowerUp(BadLists{{{101}, {}, {}, {}}});
        for (u32 op : {HOST_OP_PROGRAM, HOST_OP_VERIFY}) {
            bench.Host().SetCurrentOperation(op);
            EXPECT_EQ(WithheldPages(102), c.withheld102);
            EXPECT_TRUE(WithheldPages(100).empty());
            EXPECT_TRUE(WithheldPages(101).empty());
            EXPECT_TRUE(WithheldPages(103).empty());
        }
        EXPECT_EQ(bench.PageDataRead(102, 63), bench.ImagePage(102, 63));
        bench.Destroy();
    }
}

TEST_F(BelvaneV2, AMissingValidPageCountStopsBeforeAnyListEdit) {
    Table();
    const auto e = CaughtHostError([&] { bench.Create(kBelvaneV2); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Missing parameter: QMP Partition 5 validpagecnt");
    EXPECT_EQ(e.file, "BBMgr_BelvaneMPF_V2");
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
}

// The page answer's range errors name the scheme's own unit.
TEST_F(BelvaneV2, APageOutsideTheImageIsErrorFortyInItsOwnUnit) {
    Table();
    bench.Host().SetSetting("QMP Partition 5 validpagecnt", 150);
    bench.Create(kBelvaneV2);
    bench.SetPatternImage(4);
    const auto e = CaughtHostError([&] { bench.PageData(10, 0); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, "BBMgr_BelvaneMPF_V2");
}
