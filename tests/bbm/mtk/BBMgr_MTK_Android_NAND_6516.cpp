// Scheme "MTK Android Nand Writer 6516" (0xee) on the bench: the extra block
// after the skip-mapped image on the device's last block, its marker pages
// (pair-swapped on a 16-bit bus, the mark byte from "BB: mark position"),
// blank pages and per-socket list page, and the host's window left as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "byte_order.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

constexpr u32 kId = 0xee;
constexpr char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

// 16-bit pages of 2048 + 64 words, 8 pages a block.
Geometry LargePages(u32 blocks = 64, u32 badMax = 8) {
    Geometry g;
    g.devBlocks = g.imgBlocks = blocks;
    g.pagesPerBlock = 8;
    g.blkBadMax = badMax;
    return g;
}

struct Bench6516 {
    explicit Bench6516(Geometry g) : bench(g) { bench.SetPatternImage(g.imgBlocks); }
    u32 Extra() const { return bench.Geo().devBlocks - bench.Geo().blkBadMax; }  // X, the image's blocks
    std::vector<u8> Page(u32 blk, u32 page, int dut = 0) {
        const PageAnswer a = bench.PageData(blk, page);
        return std::vector<u8>(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

}  // namespace

TEST(Mtk6516, RegisteredUnderItsName) {
    schemebench::ExpectRegisteredAs(kId, "MTK Android Nand Writer 6516");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_MTK_Android_NAND_6516.cpp");
}

// The image is cut to the device less its reserve; the extra block follows
// it, selected, and lands on the last block even where that block is bad.
TEST(Mtk6516, ExtraBlockAfterTheImageOnTheLastBlock) {
    Bench6516 t(Geometry::Small(64, 8));
    t.bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, 56, 0);
    BadBlockMgr& s = t.bench.Create(kId);
    EXPECT_EQ(s.NumBlocksProgGet(), 57u);
    EXPECT_EQ(s.NumBlocksReadGet(), 57u);
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, 56));
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    t.bench.PowerUp({{{}, {3}, {63}, {1, 2}}});
    EXPECT_EQ(t.bench.Translate(56), (std::array<u32, 4>{63, 63, 63, 63}));
    EXPECT_EQ(t.bench.Translate(3), (std::array<u32, 4>{3, 4, 3, 5}));
    EXPECT_EQ(t.bench.Translate(55), (std::array<u32, 4>{55, 56, 55, 57}));
}

// On a 16-bit bus the marker reaches the page pair-swapped: byte 40 is 0xFF
// and byte 41 the text's zero. "BB: mark position" 0x0FFFFFFF stands for
// word 24: the zero byte at 4096 + 48; 2 puts it at 4100.
TEST(Mtk6516, MarkerPagesOnASixteenBitBus) {
    for (auto [setting, at] : {std::pair<u32, u32>{0x0FFFFFFF, 4144}, {2, 4100}}) {
        Bench6516 t(LargePages());
        t.bench.Host().SetSetting("BB: mark position", setting);
        t.bench.Create(kId);
        t.bench.PowerUp({});
        const u32 x = t.Extra();
        std::vector<u8> expected(t.bench.Geo().PageBytes(), 0xFF);
        std::memcpy(expected.data(), kMark, sizeof kMark);
        for (u32 k = 0; k <= 40; k += 2) std::swap(expected[k], expected[k + 1]);
        expected[at] = 0x00;
        EXPECT_EQ(expected[40], 0xFF);
        EXPECT_EQ(expected[41], 0x00);
        for (u32 page : {0u, 1u, 4u, 6u}) {
            EXPECT_EQ(t.bench.PageData(x, page).mode, DATA_MODE_IMAGE);
            EXPECT_TRUE(t.Page(x, page, 3) == expected) << "page " << page;
        }
        for (u32 page : {2u, 3u, 5u}) EXPECT_TRUE(t.Page(x, page) == std::vector<u8>(expected.size(), 0xFF)) << page;
        // The host's window keeps the image.
        const std::vector<u8> image(t.bench.ImagePage(x, 0), t.bench.ImagePage(x, 0) + expected.size());
        const size_t offset = t.bench.ImageOffset(x, 0);
        for (size_t k = 0; k < image.size(); ++k) ASSERT_EQ(image[k], SchemeBench::PatternByte(offset + k)) << k;
    }
}

TEST(Mtk6516, MarkerPagesOnAnEightBitBusAreNotSwapped) {
    Geometry g = Geometry::Large8(8);
    g.devBlocks = g.imgBlocks = 64;
    g.pagesPerBlock = 8;
    Bench6516 t(g);
    t.bench.Host().SetSetting("BB: mark position", 5);
    t.bench.Create(kId);
    const std::vector<u8> page = t.Page(t.Extra(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(page.data())), kMark);
    EXPECT_EQ(page[2048 + 10], 0x00);
    EXPECT_EQ(page[41], 0xFF);
}

// A position past the spare area clears no byte, rather than one past the page.
TEST(Mtk6516, AMarkPositionPastTheSpareAreaClearsNothing) {
    Bench6516 t(Geometry::Small(64, 8));
    t.bench.Host().SetSetting("BB: mark position", 8);
    t.bench.Create(kId);
    const std::vector<u8> page = t.Page(56, 0);
    for (u32 k = 512; k < page.size(); ++k) EXPECT_EQ(page[k], 0xFF) << k;
}

// The last page: each socket's listed bad blocks, most significant byte
// first, the rest zero; before the bad blocks are read, the image page.
TEST(Mtk6516, ListPagePerSocket) {
    Bench6516 t(Geometry::Small(2048, 40));
    t.bench.Create(kId);
    const PageAnswer before = t.bench.PageData(2008, 3);
    EXPECT_EQ(before.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(before.data[0], t.bench.ImagePage(2008, 3));
    t.bench.PowerUp({{{5, 300, 1027}, {}, {7}, {}}});
    const PageAnswer a = t.bench.PageData(2008, 3);
    ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
    std::vector<u8> expected(528, 0);
    const u8 head[] = {0, 0, 0, 5, 0, 0, 1, 0x2C, 0, 0, 4, 3};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_TRUE(std::vector<u8>(a.data[0], a.data[0] + 528) == expected);
    EXPECT_TRUE(std::vector<u8>(a.data[1], a.data[1] + 528) == std::vector<u8>(528, 0));
    EXPECT_EQ(load_be32(a.data[2]), 7u);
    // A later power-up with fewer bad blocks leaves no stale entry.
    t.bench.PowerUp({{{5}, {}, {}, {}}});
    const PageAnswer again = t.bench.PageData(2008, 3);
    EXPECT_EQ(load_be32(again.data[0] + 4), 0u);
}

TEST(Mtk6516, ConsoleTextAndCleanDestruction) {
    Bench6516 t(Geometry::Small(64, 8));
    sim::console::Clear();
    t.bench.Create(kId);
    t.bench.PowerUp({});
    const std::string text = sim::console::Text();
    EXPECT_NE(text.find("BBMgr_MTK6516::Initialize\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("MARK = ") + kMark + "\nm_bSetBBTable = 1\n"), std::string::npos);
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 4, "BBMgr_MTK6516: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
