// Scheme "Multi-Partition w NFC an BBT" (ID 0xa0): the table sector of each
// socket (entries, header by bus width, Reed-Solomon code), where it goes
// (page 0 of every block from the last partition's Start), the partition
// maps with their range errors, the mark table, traces and refusals.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>
#include <vector>

#include "PartitionSettings.h"
#include "BbtSectorModels.h"
#include "SchemeBench.h"
#include "partition/BBMgr_NFC_GMPF_LinBBT.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kLinBbt = 0xa0, kNfcMpf = 0x81;
constexpr const char* kFile = "BBMgr_NFC_GMPF_LinBBT";
using Bytes = std::vector<u8>;

struct NamedGeometry {
    const char* name;
    Geometry geo;
};
// Blocks of 4 pages keep the images small.
Geometry FewPages(Geometry g) {
    g.pagesPerBlock = 4;
    return g;
}
const NamedGeometry kGeometries[] = {{"ThisDevice", FewPages(Geometry{})}, {"EightBit2112", FewPages(Geometry::Large8())}};

Bytes ModelTablePage(const Geometry& g, const std::vector<u32>& bad) {
    return codemodel::LinBbtTablePage(g.PageBytes(), g.width, bad);
}

Bytes PageOf(const u8* p, const Geometry& g) { return Bytes(p, p + g.PageBytes()); }

// Partitions 0-9 (5 blocks of data) and 20-29 (5): the table from block 20.
const std::vector<testsupport::PartitionSlot> kTwoPartitions = {{0, 0, 9, 5}, {2, 20, 29, 5}};

class LinBbtSectors : public ::testing::TestWithParam<NamedGeometry> {};
}  // namespace

// Each socket's sector: blocks 0-3 bad clear byte 0 (block 0 also fails the
// base check, which still leaves the socket a table), block 5 alone gives
// byte 1 = F3, an empty list the erased entries; a random list; all against
// the model's code. The header follows the bus width.
TEST_P(LinBbtSectors, EverySocketGetsItsEntriesHeaderAndCode) {
    const Geometry g = GetParam().geo;
    std::mt19937 rng(44);
    std::set<u32> random;
    while (random.size() < 25) random.insert(30 + rng() % 2000);
    const BadLists bad{{{0, 1, 2, 3}, {5}, {}, std::vector<u32>(random.begin(), random.end())}};
    SchemeBench bench(g);
    SetPartitions(bench.Host(), kTwoPartitions);
    bench.SetPatternImage(30);
    auto& s = dynamic_cast<BBMgr_NFC_GMPF_LinBBT&>(bench.Create(kLinBbt));
    EXPECT_EQ(s.TableStart(), 20u);
    EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("Block 0 is bad"), (std::vector<std::string>{"Block 0 is bad on Skt4"}));

    const auto a = bench.PageData(20, 0);
    ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PageOf(a.data[i], g), ModelTablePage(g, bad[i])) << "DUT " << i;
    EXPECT_EQ(a.data[0][0], 0x00);
    EXPECT_EQ(a.data[1][1], 0xF3);
    EXPECT_EQ(a.data[1][0], 0xFF);
    const Bytes header(a.data[2] + 512, a.data[2] + 519);
    if (g.width == 8) {
        EXPECT_EQ(Bytes(a.data[2] + 512, a.data[2] + 528),
                  (Bytes{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    } else {
        EXPECT_EQ(header, (Bytes{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF}));
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, LinBbtSectors, ::testing::ValuesIn(kGeometries),
                         [](const auto& info) { return std::string(info.param.name); });

// Page 0 of every block from the table start carries the tables (mode 1);
// page 1 and the blocks below are the image (mode 0).
TEST(LinBbt, TablesReplacePageZeroFromTheLastPartitionOn) {
    SchemeBench bench(FewPages(Geometry{}));
    SetPartitions(bench.Host(), kTwoPartitions);
    bench.SetPatternImage(30);
    bench.Create(kLinBbt);
    bench.PowerUp(BadLists{{{21}, {}, {}, {}}});
    for (u32 blk : {20u, 24u, 29u}) {
        SCOPED_TRACE(blk);
        sim::console::Clear();
        const auto table = bench.PageData(blk, 0);
        EXPECT_EQ(table.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ((std::set<u8*>(table.data.begin(), table.data.end())).size(), 4u);
        EXPECT_EQ(sim::console::Text(), "\n Location of BBT is Block# " + std::to_string(blk) + "; page 0\n");
        const auto image = bench.PageData(blk, 1);
        EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(image.data[0], bench.ImagePage(blk, 1));
    }
    const auto below = bench.PageData(4, 0);
    EXPECT_EQ(below.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(below.data[0], bench.ImagePage(4, 0));
    EXPECT_EQ(bench.Translate(20), (Phys{20, 20, 20, 20}));
    EXPECT_EQ(bench.Translate(21), (Phys{22, 21, 21, 21}));
}

// The table start is the Start of the last used slot; when that is the first
// slot's own Start (only partition 1 used, or none), no block carries it.
TEST(LinBbt, TableStartIsTheLastUsedSlotsStartUnlessThatIsTheFirstSlot) {
    struct Case {
        const char* what;
        std::vector<testsupport::PartitionSlot> slots;
        u32 start;
    };
    const Case cases[] = {{"only partition 1", {{0, 0, 29, 20}}, 2048},
                          {"none", {}, 2048},
                          {"only partition 4", {{3, 10, 29, 20}}, 10},
                          {"1 and 16", {{0, 0, 9, 5}, {15, 12, 29, 8}}, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench bench(FewPages(Geometry{}));
        SetPartitions(bench.Host(), c.slots);
        bench.SetPatternImage(30);
        EXPECT_EQ(dynamic_cast<BBMgr_NFC_GMPF_LinBBT&>(bench.Create(kLinBbt)).TableStart(), c.start);
    }
    SchemeBench bench(FewPages(Geometry{}));
    SetPartitions(bench.Host(), {{0, 0, 29, 20}});
    bench.SetPatternImage(30);
    bench.Create(kLinBbt);
    bench.PowerUp({});
    const auto page = bench.PageData(19, 0);
    EXPECT_EQ(page.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(page.data[0], bench.ImagePage(19, 0));
}

// More than 2048 blocks would put entries over the header: Initialize stops
// before list 1 is touched and leaves nothing allocated.
TEST(LinBbt, ADeviceOfMoreBlocksThanTheSectorHoldsIsRefused) {
    Geometry g = FewPages(Geometry{});
    g.devBlocks = g.imgBlocks = 4096;
    SchemeBench bench(g);
    SetPartitions(bench.Host(), kTwoPartitions);
    const auto e = CaughtHostError([&] { bench.Create(kLinBbt); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, kFile);
    EXPECT_EQ(e.message, "Device has more blocks than the table holds (2048)");
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

// Translations and page requests out of range stop with 40: a logical block
// with no physical one on some socket, a block or page past the device.
TEST(LinBbt, OutOfRangeTranslationsAndPagesStopWithForty) {
    SchemeBench bench(FewPages(Geometry{}));
    SetPartitions(bench.Host(), kTwoPartitions);
    bench.SetPatternImage(30);
    bench.Create(kLinBbt);
    bench.PowerUp(BadLists{{{}, {}, {2047}, {}}});
    const auto forty = [&](auto f) {
        const auto e = CaughtHostError(f);
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(e.message, "");
    };
    forty([&] { bench.Translate(15); });  // between the partitions
    forty([&] { bench.Translate(2048); });
    forty([&] { bench.PageData(2048, 0); });
    forty([&] { bench.PageData(3, 4); });
    EXPECT_EQ(bench.Translate(9), (Phys{9, 9, 9, 9}));
}

// The mark table is NFC MPF's on both buses; another width stops the
// constructor; bad blocks are filled with zeros.
TEST(LinBbt, MarkTableOfNfcMpfAndZeroFill) {
    for (u8 width : {u8(8), u8(16)}) {
        SCOPED_TRACE(int(width));
        Geometry g = FewPages(Geometry{});
        g.width = width;
        SchemeBench lin(g), nfc(g);
        for (SchemeBench* b : {&lin, &nfc}) {
            SetPartitions(b->Host(), kTwoPartitions);
            b->SetPatternImage(30);
        }
        BadBlockMgr& s = lin.Create(kLinBbt);
        BadBlockMgr& n = nfc.Create(kNfcMpf);
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        EXPECT_EQ(s.FillBadBlocksWithZeros(), 1u);
        const u32 used = width == 8 ? 64 : 7;
        EXPECT_EQ(std::vector<u16>(s.GetSpecialBBmark(), s.GetSpecialBBmark() + used),
                  std::vector<u16>(n.GetSpecialBBmark(), n.GetSpecialBBmark() + used));
    }
    Geometry g = FewPages(Geometry{});
    g.width = 32;
    SchemeBench bench(g);
    const auto e = CaughtHostError([&] { bench.Construct(kLinBbt); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, kFile);
    EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
}

// The traces of a power-up, the code per socket on the console, and the
// short-partition line with the socket right after "DUT"; with no socket
// left after it the notify fails.
TEST(LinBbt, TracesAndTheShortPartitionLine) {
    SchemeBench bench(FewPages(Geometry::Large8()), 0x1);
    SetPartitions(bench.Host(), kTwoPartitions);
    bench.SetPatternImage(30);
    bench.Create(kLinBbt);
    sim::console::Clear();
    EXPECT_EQ(bench.PowerUp(BadLists{{{1, 2, 3, 4, 5, 6}, {}, {}, {}}}).badBlocksRead, 1u);
    std::string expected = "\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n"
                           "\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n";
    const Bytes empty = ModelTablePage(bench.Geo(), {});
    const Bytes withBad = ModelTablePage(bench.Geo(), {1, 2, 3, 4, 5, 6});
    for (int i = 0; i < 4; ++i) {
        expected += "\n ECC for Socket# " + std::to_string(4 - i) + ": ";
        const Bytes& page = i == 0 ? withBad : empty;
        for (u32 m = 519; m < 528; ++m) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X ", page[m]);
            expected += hex;
        }
    }
    expected += "\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\nBBMgr_NFC_GMPF_LinBBT::MapBlocks()\n";
    EXPECT_EQ(sim::console::Text(), expected);
    EXPECT_EQ(bench.LogLines("Not enough"), (std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"}));
    EXPECT_EQ(bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x1, 0, 1}}));
}

// Every map, table page and work area comes from the host; any of them
// missing stops Initialize with the scheme's text. The destructor frees them
// all and prints its line before the base's.
TEST(LinBbt, HostMemoryTakenAndGivenBack) {
    for (u64 n = 1; n <= 12; ++n) {
        SCOPED_TRACE(n);
        SchemeBench bench(FewPages(Geometry{}));
        SetPartitions(bench.Host(), kTwoPartitions);
        bench.Construct(kLinBbt);
        bench.Host().FailAllocAt(n);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "No Enough memory allocated\n");
    }
    SchemeBench bench(FewPages(Geometry{}));
    SetPartitions(bench.Host(), kTwoPartitions);
    bench.SetPatternImage(30);
    bench.Create(kLinBbt);
    EXPECT_EQ(bench.Host().LiveAllocations(), 12u);
    bench.Scheme().Initialize();  // a second Initialize keeps what it has
    EXPECT_EQ(bench.Host().LiveAllocations(), 12u);
    bench.PowerUp({});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(),
              "BBMgr_NFC_GMPF_LinBBT: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
