// Scheme RZ_KEVRA map sectors: map blocks and replacements for several bad
// block lists, both sectors byte for byte against a model, translations,
// the selection of the map blocks, an image smaller than the device, the
// limit of 120 bad blocks, a list out of order, image blocks over the area
// that would overwrite its blocks, and the scheme's buffers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "RzKevraModel.h"
#include "SchemeBench.h"
#include "byte_order.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::ModelRzKevra;
using Bytes = std::vector<u8>;

namespace {

schemebench::BadLists Dut0(std::vector<u32> dut0, std::vector<u32> dut1 = {}) {
    return {std::move(dut0), std::move(dut1), {}, {}};
}

constexpr u32 kRz = 0xd6;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// 2048 blocks of 4 pages of 256 + 8 words, M bad blocks at most.
Geometry Device(u32 M = 20, u32 imageBlocks = 2048, u8 width = 16) {
    Geometry g = Geometry::Small(2048, M);
    g.imgBlocks = imageBlocks;
    g.width = width;
    return g;
}

struct Rz {
    explicit Rz(Geometry g = Device()) : bench(g) { bench.SetPatternImage(g.imgBlocks); }
    BadBlockMgr& Create() { return bench.Create(kRz); }
    Bytes Served(u32 blk, int dut) {
        const schemebench::PageAnswer a = bench.PageData(blk, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

// The sector followed by 0xFF to the end of the page.
Bytes SectorPage(const Bytes& sector, u32 pageBytes) {
    Bytes p(pageBytes, 0xFF);
    std::copy(sector.begin(), sector.end(), p.begin());
    return p;
}

struct LayoutCase {
    const char* name;
    u32 M, imageBlocks;
    std::vector<u32> bad;  // DUT 0
    u32 mapLog1, mapLog2;
};

class RzLayout : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST(RzKevra, RegisteredUnderItsOwnIdWithTheSharedName) {
    schemebench::ExpectRegisteredAs(kRz, "MTK_MTD_MP");
    EXPECT_EQ(schemebench::RegisteredAs(kRz).file, "..\\BBMgr_RZ_KEVRA.cpp");
}

// Both sectors of DUT 0 against the model, the other sockets' sectors with
// no bad blocks, and the translation of the map blocks and every listed block.
TEST_P(RzLayout, SectorsAndTranslation) {
    const LayoutCase& c = GetParam();
    Rz t(Device(c.M, c.imageBlocks));
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0(c.bad)).badBlocksRead, 0u);
    const auto model = ModelRzKevra(2048, c.M, c.bad);
    const auto clean = ModelRzKevra(2048, c.M, {});
    const u32 bytes = t.bench.Geo().PageBytes();
    EXPECT_EQ(t.Served(c.mapLog1, 0), SectorPage(model.sector1, bytes));
    EXPECT_EQ(t.Served(c.mapLog2, 0), SectorPage(model.sector2, bytes));
    EXPECT_EQ(t.Served(c.mapLog1, 3), SectorPage(clean.sector1, bytes));
    EXPECT_EQ(t.Served(c.mapLog2, 3), SectorPage(clean.sector2, bytes));
    EXPECT_EQ(t.bench.Translate(c.mapLog1), (std::array<u32, 4>{model.mapPhys1, clean.mapPhys1, clean.mapPhys1,
                                                                clean.mapPhys1}));
    EXPECT_EQ(t.bench.Translate(c.mapLog2), (std::array<u32, 4>{model.mapPhys2, clean.mapPhys2, clean.mapPhys2,
                                                                clean.mapPhys2}));
    for (auto [b, r] : model.replaced) {
        if (b != c.mapLog1 && b != c.mapLog2) {
            EXPECT_EQ(t.bench.Translate(b)[0], r) << b;
        }
    }
    // Other pages of the map blocks are the image's.
    const schemebench::PageAnswer a = t.bench.PageData(c.mapLog1, 1);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[0], t.bench.ImagePage(c.mapLog1, 1));
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, c.mapLog1));
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, c.mapLog2));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RzLayout,
    ::testing::Values(LayoutCase{"NoBadBlocks", 20, 2048, {}, 2027, 2026},
                      LayoutCase{"BelowAndInTheArea", 20, 2048, {5, 2047}, 2027, 2026},
                      LayoutCase{"BadAtTheAreaStart", 20, 2048, {2026, 9}, 2027, 2026},
                      LayoutCase{"ManyBelow", 20, 2048, {1, 2, 3, 4, 100, 2030, 2031}, 2027, 2026},
                      LayoutCase{"SmallImage", 20, 100, {5, 79}, 79, 78},
                      LayoutCase{"TheMostBadBlocks", 120, 2048, {5, 1926, 1927, 2047}, 1927, 1926}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked examples, byte by byte.
TEST(RzKevra, EntriesOfTheWorkedExample) {
    Rz t;
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0({5, 2047})).badBlocksRead, 0u);
    const Bytes s = t.Served(2026, 0);
    auto entry = [&](u32 k) { return Bytes(s.begin() + 12 + 4 * k, s.begin() + 16 + 4 * k); };
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 12), (Bytes{0x0E, 0xC7, 0xB3, 0x5D, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(entry(0), (Bytes{0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(1), (Bytes{0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(2), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(20), (Bytes{0x05, 0x00, 0x00, 0x00}));
    EXPECT_EQ(entry(21), (Bytes{0xF9, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(entry(22), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(t.bench.Translate(5), (std::array<u32, 4>{2046, 5, 5, 5}));
    // The kind-0 sector's checksum is one less.
    const Bytes s1 = t.Served(2027, 0);
    EXPECT_EQ(s1[4], 0);
    EXPECT_EQ(load_le32(s1.data() + 508), load_le32(s.data() + 508) - 1);
}

// A bad block at S moves both map blocks up.
TEST(RzKevra, BadBlockAtTheAreaStart) {
    Rz u;
    u.Create();
    ASSERT_EQ(u.bench.PowerUp(Dut0({2026})).badBlocksRead, 0u);
    const Bytes v = u.Served(2026, 0);
    EXPECT_EQ(Bytes(v.begin() + 12, v.begin() + 24),
              (Bytes{0xF9, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00, 0xFC, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(u.bench.Translate(2026)[0], 2027u);
    EXPECT_EQ(u.bench.Translate(2027)[0], 2028u);
}

TEST(RzKevra, InitializeLines) {
    Rz t(Device(20, 100));
    sim::console::Clear();
    t.Create();
    EXPECT_NE(sim::console::Text().find("BBMgr_RZ_KEVRA: ctor\n"), std::string::npos);
    EXPECT_NE(sim::console::Text().find("BBMgr_RZ_KEVRA::Initialize()\n"), std::string::npos);
    std::string joined;
    for (const auto& l : t.bench.LogLines("")) joined += l;
    EXPECT_NE(joined.find("The two sectors(#79, #78) of sector table are reserved as 'BBM map blocks' and there "
                          "should be empty in your data file\n"),
              std::string::npos);
}

TEST(RzKevra, InitializeRefusesTooManyBadBlocksOrTooFewBlocks) {
  {
    Rz over(Device(121));
    const sim::HostError e = CaughtHostError([&] { over.Create(); });
    EXPECT_EQ(e.code, u32(ERR_RUNTIME));
    EXPECT_EQ(e.message, "Too many bad block allowed");
    EXPECT_EQ(over.bench.LogLines("ERROR: ONLY 120").size(), 1u);
  }
    // Fewer blocks than the area and its map blocks need would wrap the numbers.
    Rz tiny(Device(20, 21));
    EXPECT_EQ(CaughtHostError([&] { tiny.Create(); }).message, "Too few blocks for the BBM map blocks");
}

// With M = 120 the entries 120 and 121 fall on bytes 492-507, which stay 0,
// and the checksum still sums the first 127 words.
TEST(RzKevra, EntriesBeyondTheSectorAreCleared) {
    Rz t(Device(120));
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0({2047, 2046})).badBlocksRead, 0u);
    const Bytes s = t.Served(1926, 0);
    EXPECT_EQ(Bytes(s.begin() + 492, s.begin() + 508), Bytes(16, 0));
    u32 sum = 0;
    for (u32 k = 0; k < 508; k += 4) sum += load_le32(s.data() + k);
    EXPECT_EQ(load_le32(s.data() + 508), sum);
}

// Reported out of block order, the list is still handed out block by block:
// no two bad blocks share a replacement.
TEST(RzKevra, ListOutOfOrderGetsDistinctReplacements) {
    Rz t;
    BadBlockMgr& s = t.Create();
    s.NewDevicesNotify();
    for (u32 b : {5u, 2047u, 3u}) ASSERT_EQ(s.ReportBadBlock(1, b), 0u);
    s.PostBadBlockInfo();
    ASSERT_EQ(s.BadBlocksReadNotify(), 0u);
    EXPECT_EQ(t.bench.Translate(3)[0], 2046u);
    EXPECT_EQ(t.bench.Translate(5)[0], 2045u);
    EXPECT_EQ(t.Served(2026, 0), SectorPage(ModelRzKevra(2048, 20, {3, 5, 2047}).sector2, t.bench.Geo().PageBytes()));
}

// An image as large as the device puts logical blocks on the area: a socket
// whose block there is a replacement, a map block or bad gets no data for
// it; a free area block is programmed as it stands.
TEST(RzKevra, ImageBlocksOverTheAreaSparedWhereTaken) {
    Rz t;
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0({5, 2047}, {2026})).badBlocksRead, 0u);
    // DUT 0: 2046 replaces 5, 2047 is bad; DUT 1: 2026 is bad, 2028 a map block.
    EXPECT_EQ(t.bench.Translate(2046), (std::array<u32, 4>{kNoBlock, 2046, 2046, 2046}));
    EXPECT_EQ(t.bench.Translate(2047), (std::array<u32, 4>{kNoBlock, 2047, 2047, 2047}));
    EXPECT_EQ(t.bench.Translate(2028), (std::array<u32, 4>{2028, kNoBlock, 2028, 2028}));
    EXPECT_EQ(t.bench.Translate(2030), (std::array<u32, 4>{2030, 2030, 2030, 2030}));
    for (u32 page : {0u, 3u}) {
        const schemebench::PageAnswer a = t.bench.PageData(2046, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(a.data[0], nullptr);
        EXPECT_EQ(a.data[1], t.bench.ImagePage(2046, page));
    }
    EXPECT_EQ(t.bench.PageData(2028, 1).data[1], nullptr);
    EXPECT_EQ(t.bench.PageData(2030, 1).mode, DATA_MODE_IMAGE);
}

TEST(RzKevra, BuffersRebuiltEachPowerUpAndFreedWithTheScheme) {
    Rz t;
    t.Create();
    t.bench.PowerUp(Dut0({5}));
    t.bench.PowerUp(Dut0({}));
    EXPECT_EQ(t.Served(2026, 0), SectorPage(ModelRzKevra(2048, 20, {}).sector2, t.bench.Geo().PageBytes()));
    EXPECT_EQ(t.bench.Translate(5)[0], 5u);
    schemebench::ExpectDestroyedCleanly(t.bench, "BBMgr_RZ_KEVRA: dtor\nBadBlockMgr: dtor\n");
}
