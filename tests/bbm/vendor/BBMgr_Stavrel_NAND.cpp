// Scheme "Stavrel NAND": replacements and table blocks for several bad block
// lists, every table page served on both bus widths against a model (two-bit
// table, remap entries, sector codes, markers), the code's check values, the
// selection lists, the bad block mark table from the settings, the checks of
// Initialize, image blocks above the tables, and the scheme's buffers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SchemeBench.h"
#include "byte_order.h"
#include "SchemeLifecycle.h"
#include "StavrelModel.h"

using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::kStavrelMarkers;
using testsupport::ModelStavrel;
using testsupport::ModelStavrelServed;
using testsupport::StavrelGeometry;
using Bytes = std::vector<u8>;

namespace {

schemebench::BadLists Dut0(std::vector<u32> dut0, std::vector<u32> dut1 = {}) {
    return {std::move(dut0), std::move(dut1), {}, {}};
}

constexpr u32 kStavrel = 0xae;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// This device (16-bit, 4096 + 128 bytes) or its 8-bit twin (2048 + 64),
// 4 pages per block; the image is only as large as the pages asked need.
Geometry Device(u8 width = 16, u32 imgBlocks = 2048) {
    Geometry g = width == 16 ? Geometry{} : Geometry::Large8();
    g.pagesPerBlock = 4;
    g.imgBlocks = imgBlocks;
    return g;
}

StavrelGeometry ModelGeometry(const Geometry& g) {
    return {g.devBlocks, g.imgBlocks, g.blkBadMax, g.mainWords * g.WordBytes(), g.spareWords * g.WordBytes(),
            int(g.width)};
}

struct Stavrel {
    explicit Stavrel(Geometry g = Device()) : bench(g) { bench.SetPatternImage(8); }
    BadBlockMgr& Create() { return bench.Create(kStavrel); }
    Bytes Served(u32 blk, u32 page, int dut) {
        const schemebench::PageAnswer a = bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

struct ListCase {
    const char* name;
    u8 width;
    std::vector<u32> bad;
};

class StavrelTables : public ::testing::TestWithParam<ListCase> {};

}  // namespace

TEST(Stavrel, Registered) {
    schemebench::ExpectRegisteredAs(kStavrel, "Stavrel NAND");
    EXPECT_EQ(schemebench::RegisteredAs(kStavrel).file, "..\\BBMgr_Stavrel_NAND.cpp");
}

// Every page of the five table blocks of DUT 0, the translation of the
// table blocks and of each replaced block, and a clean socket beside it.
TEST_P(StavrelTables, PagesAndTranslation) {
    const ListCase& c = GetParam();
    Stavrel t(Device(c.width));
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0(c.bad)).badBlocksRead, 0u);
    const StavrelGeometry g = ModelGeometry(t.bench.Geo());
    const auto model = ModelStavrel(g, c.bad);
    const auto clean = ModelStavrel(g, {});
    const u32 first = g.I - g.X - 5;
    const Bytes blank(g.PageBytes(), 0xFF);
    for (u32 k = 0; k < 5; ++k) {
        SCOPED_TRACE(kStavrelMarkers[k]);
        EXPECT_EQ(t.bench.Translate(first + k), (std::array<u32, 4>{model.tables[k], clean.tables[k],
                                                                   clean.tables[k], clean.tables[k]}));
        const auto& pages = k < 3 ? model.bbt : model.bbm;
        for (u32 p = 0; p < t.bench.Geo().pagesPerBlock; ++p) {
            const Bytes want = p < pages.size() ? ModelStavrelServed(g, pages[p], p == 0 ? kStavrelMarkers[k] : nullptr)
                                                : blank;
            EXPECT_EQ(t.Served(first + k, p, 0), want) << "page " << p;
        }
        EXPECT_EQ(t.Served(first + k, 0, 2),
                  ModelStavrelServed(g, (k < 3 ? clean.bbt : clean.bbm)[0], kStavrelMarkers[k]));
    }
    for (auto [b, r] : model.replaced) EXPECT_EQ(t.bench.Translate(b), (std::array<u32, 4>{r, b, b, b})) << b;
    EXPECT_EQ(t.bench.Translate(7)[1], 7u);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, StavrelTables,
    ::testing::Values(ListCase{"NoBadBlocks16", 16, {}}, ListCase{"NoBadBlocks8", 8, {}},
                      ListCase{"TwoInTheData16", 16, {10, 20}}, ListCase{"TwoInTheData8", 8, {10, 20}},
                      ListCase{"LastBlockBad16", 16, {2047}}, ListCase{"Mixed8", 8, {3, 1000, 2002, 2003, 2045}},
                      ListCase{"Mixed16", 16, {1, 2, 1500, 2003, 2044, 2047}}),
    [](const auto& info) { return std::string(info.param.name); });

// The worked values: block 10 goes to 2003, 20 to 2004, with entries 0 and
// 1; the table bytes of both cleared; the marker bytes on each bus.
TEST(Stavrel, WorkedExample) {
    for (u8 width : {u8(8), u8(16)}) {
        SCOPED_TRACE(int(width));
        Stavrel t(Device(width));
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Dut0({10, 20})).badBlocksRead, 0u);
        EXPECT_EQ(t.bench.Translate(10)[0], 2003u);
        EXPECT_EQ(t.bench.Translate(20)[0], 2004u);
        const u32 M = t.bench.Geo().mainWords * t.bench.Geo().WordBytes();
        const Bytes bbt = t.Served(2004, 0, 0);  // BBT0
        const Bytes bbm = t.Served(2006, 0, 0);  // BBM0
        const u32 x = width == 16 ? 1 : 0;
        EXPECT_EQ(bbt[2 ^ x], 0xCF);
        EXPECT_EQ(bbt[5 ^ x], 0xFC);
        EXPECT_EQ(Bytes(bbm.begin() + 20, bbm.begin() + 22), (Bytes{0x00, 0x00}));
        EXPECT_EQ(Bytes(bbm.begin() + 40, bbm.begin() + 42), width == 16 ? (Bytes{0x00, 0x01}) : (Bytes{0x01, 0x00}));
        EXPECT_EQ(bbt[M + 1], 0x00);
        EXPECT_EQ(Bytes(bbt.end() - 4, bbt.end()), (Bytes{0x62, 0x42, 0x30, 0x74}));
    }
}

// The code of an erased sector is 00 00 00 (as served in an empty BBM page);
// the model's code of one set bit 0 of byte 0 is FF 00 0F.
TEST(Stavrel, SectorCodeCheckValues) {
    Stavrel t(Device(8));
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0({})).badBlocksRead, 0u);
    const Bytes page = t.Served(2006, 0, 0);
    const u32 M = 2048;
    EXPECT_EQ(Bytes(page.begin() + M + 40, page.begin() + M + 52), Bytes(12, 0x00));
    u8 sector[512] = {};
    sector[0] = 0x01;
    EXPECT_EQ(testsupport::ModelStavrelCode(sector, 1), (std::array<u8, 3>{0xFF, 0x00, 0x0F}));
}

TEST(Stavrel, SelectionListsAfterPowerUp) {
    Stavrel t;
    t.Create();
    for (u32 b = 2003; b < 2008; ++b) t.bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    ASSERT_EQ(t.bench.PowerUp(Dut0({})).badBlocksRead, 0u);
    for (u32 b = 2003; b < 2008; ++b) EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    for (u32 b = 2008; b < 2048; ++b) {
        EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_ERASE, b)) << b;
        EXPECT_FALSE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    }
}

// The mark table of 64 entries: word 0 always, word 5 on 512-byte main
// areas, the offset when valid, the byte chosen by the masks on 16 bits.
TEST(Stavrel, MarkTableFromTheSettings) {
    const struct {
        u8 width;
        u32 mainWords, valid, offset, masks;
        std::vector<std::pair<u32, u16>> marks;
    } cases[] = {
        {8, 2048, 0, 0, 0, {{0, 3}}},
        {8, 512, 0, 0, 0, {{0, 3}, {5, 3}}},
        {8, 2048, 1, 7, 0, {{0, 3}, {7, 3}}},
        {16, 2048, 0, 0, 0, {{0, 1}}},
        {16, 256, 1, 9, 0, {{0, 1}, {5, 1}, {9, 1}}},
        {16, 256, 1, 9, 1, {{0, 3}, {5, 3}, {9, 3}}},
        {16, 2048, 1, 9, 2, {{0, 5}, {9, 5}}},
        {16, 2048, 0, 9, 2, {{0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.mainWords) + " V" + std::to_string(c.valid) +
                     " O" + std::to_string(c.offset) + " K" + std::to_string(c.masks));
        Geometry g = Device(c.width);
        g.mainWords = c.mainWords;
        Stavrel t(g);
        t.bench.Host().SetSetting("Special BB Mark Valid", c.valid);
        t.bench.Host().SetSetting("Bad Block Marker Offset", c.offset);
        t.bench.Host().SetSetting("Bad Block Mark Masks", c.masks);
        BadBlockMgr& s = t.Create();
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (auto [at, code] : c.marks) want[at] = code;
        const u16* table = s.GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(table, table + 64), want);
    }
}

TEST(Stavrel, InitializeChecks) {
    const struct {
        u32 devBlocks, imgBlocks, badMax;
        const char* message;
    } cases[] = {
        {2048, 2049, 40, "Image blks exceed device blks"},
        {2048, 44, 40, "Image blks too few for the table blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Geometry g = Device();
        g.devBlocks = c.devBlocks, g.imgBlocks = c.imgBlocks, g.blkBadMax = c.badMax;
        Stavrel t(g);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(Stavrel, DeviceAbove8192BlocksRefusedAtPowerUp) {
    Geometry big = Device();
    big.devBlocks = big.imgBlocks = 8193;
    Stavrel t(big);
    t.Create();
    const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp(Dut0({})); });
    EXPECT_EQ(e.message, "BBM table is larger than one block");
}

// An image smaller than the device: its last X blocks lie above the tables
// and have no place; the engine is told so and gets no data for them.
TEST(Stavrel, ImageBlocksAboveTheTablesGetNoPlace) {
    Stavrel t(Device(16, 100));
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Dut0({})).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Scheme().NumBlocksProgGet(), 100u);
    EXPECT_EQ(t.bench.Translate(54), (std::array<u32, 4>{54, 54, 54, 54}));
    EXPECT_EQ(t.bench.Translate(55)[0], 2047u);  // NFI
    EXPECT_EQ(t.bench.Translate(61), (std::array<u32, 4>{kNoBlock, kNoBlock, kNoBlock, kNoBlock}));
    t.bench.SetPatternImage(100);
    const schemebench::PageAnswer a = t.bench.PageData(61, 0);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(a.data, (std::array<u8*, 4>{}));
    EXPECT_EQ(t.bench.PageData(54, 0).mode, DATA_MODE_IMAGE);
}

TEST(Stavrel, MarkTableReturnedWithTheScheme) {
    Stavrel t;
    t.Create();
    t.bench.PowerUp(Dut0({10}));
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 1, "BBMgr_Stavrel_NAND: dtor\nBadBlockMgr: dtor\n");
}
