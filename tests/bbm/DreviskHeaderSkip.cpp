// The header-page skip schemes "Drevisk Mode4 style" (0x35) and "Drevisk
// Mode5 style" (0x48): header bytes, where the header and the image go, the
// block count, the offset, the host's lists and the range errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "SchemeBench.h"
#include "base/DreviskHeaderSkip.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;

namespace {

struct Mode {
    u32 id;
    const char* unit;
    std::vector<u8> head;  // bytes 0-15
    u32 listAt;            // the count field fills 16 up to the two zero bytes before it
};

std::vector<u8> Head(const std::string& name) {
    const std::string head = name + std::string("\0\xFF\xFF", 3);
    return std::vector<u8>(head.begin(), head.end());
}

const Mode kModes[] = {{0x35, "BBMgr_MODE4", Head("NAND128MMODE4"), 19},
                       {0x48, "BBMgr_MODE5", Head("NAND002GMODE5"), 20}};

// 512 blocks of 4 pages of 256 + 8 words: room for block 300.
Geometry Device512() { return Geometry::Small(512, 40); }

const u8* Header(SchemeBench& bench, int dut) { return bench.SchemeAs<DreviskHeaderSkip>().HeaderPage(dut); }

// The header a socket with these bad blocks must carry: head, count, zeros, list, 0xFF.
std::vector<u8> ExpectedHeader(const Mode& m, const std::vector<u32>& bad, u32 pageBytes) {
    std::vector<u8> page(pageBytes, 0xFF);
    std::copy(m.head.begin(), m.head.end(), page.begin());
    std::fill(page.begin() + 16, page.begin() + m.listAt, 0x00);
    page[16] = u8(bad.size() + 1);
    for (size_t k = 0; k < bad.size(); ++k) {
        page[m.listAt + 2 * k] = u8(bad[k]);
        page[m.listAt + 2 * k + 1] = u8(bad[k] >> 8);
    }
    return page;
}

class HeaderSkip : public ::testing::TestWithParam<Mode> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Modes, HeaderSkip, ::testing::ValuesIn(kModes),
                         [](const auto& i) { return std::string(i.param.unit).substr(6); });

TEST_P(HeaderSkip, HeaderBytesInEveryPageOfTheFirstGoodBlock) {
    const Mode& m = GetParam();
    SchemeBench bench(Device512());
    bench.SetPatternImage(4);
    bench.Create(m.id);
    const BadLists bad{{{5, 300}, {1}, {}, {2, 3}}};
    ASSERT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);

    const u32 pageBytes = bench.Geo().PageBytes();
    const u8* h0 = Header(bench, 0);
    // {5, 300}: count 3, then 05 00 2C 01.
    const std::vector<u8> countAndList =
        m.listAt == 19 ? std::vector<u8>{0x03, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01}
                       : std::vector<u8>{0x03, 0x00, 0x00, 0x00, 0x05, 0x00, 0x2C, 0x01};
    EXPECT_TRUE(std::equal(countAndList.begin(), countAndList.end(), h0 + 16));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const std::vector<u8> expected = ExpectedHeader(m, bad[i], pageBytes);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), Header(bench, i)));
    }

    BadBlockMgr& s = bench.Scheme();
    const u32 headerBlock = s.NumBlocksProgGet() - 1;
    EXPECT_EQ(headerBlock, 512u - 40u - 1u);
    EXPECT_EQ(bench.Translate(headerBlock), (Phys{0, 0, 0, 0}));  // first good blocks
    EXPECT_EQ(bench.Translate(0), (Phys{1, 2, 1, 1}));              // second good blocks
    EXPECT_EQ(bench.Translate(2), (Phys{3, 4, 3, 5}));
    for (u32 p = 0; p < bench.Geo().pagesPerBlock; ++p) {
        const auto a = bench.PageData(headerBlock, p);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data[i], Header(bench, i)) << p;
    }
    const auto image = bench.PageData(0, 1);
    EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(image.data[0], bench.ImagePage(0, 1));
    EXPECT_EQ(image.data[3], bench.ImagePage(0, 1));
}

TEST_P(HeaderSkip, NoBadBlockGivesCountOneAndAnEmptyList) {
    const Mode& m = GetParam();
    SchemeBench bench(Device512());
    bench.Create(m.id);
    bench.PowerUp({});
    const u8* h = Header(bench, 2);
    EXPECT_EQ(h[16], 0x01);
    EXPECT_TRUE(std::all_of(h + 17, h + m.listAt, [](u8 b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(h + m.listAt, h + bench.Geo().PageBytes(), [](u8 b) { return b == 0xFF; }));
}

TEST_P(HeaderSkip, BlockCountLeavesRoomForTheHeaderAndTheReserve) {
    const struct {
        u32 dev, img, badMax, offset;
        bool offsetGiven;
        u32 prog, read;
    } cases[] = {
        {2048, 2048, 40, 0, false, 2008, 2007},  // full image: the header comes out of the device
        {2048, 100, 40, 0, false, 101, 100},     // the image's last block keeps its data
        {2048, 2048, 40, 2, true, 2005, 2005},   // offset: no header, two blocks and one more left out
        {64, 64, 100, 0, false, 1, 0},           // a reserve larger than the device: the header alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dev) + " " + std::to_string(c.img) + " offset " + std::to_string(c.offset));
        Geometry g = Geometry::Small(c.dev, c.badMax);
        g.imgBlocks = c.img;
        SchemeBench bench(g);
        if (c.offsetGiven) bench.Host().SetSetting("device blocks offset", c.offset);
        BadBlockMgr& s = bench.Create(GetParam().id);
        EXPECT_EQ(s.NumBlocksProgGet(), c.prog);
        EXPECT_EQ(s.NumBlocksReadGet(), c.read);
    }
}

// A socket with exactly the most bad blocks allowed and a full image: every
// logical block, the header's included, lands on the device.
TEST_P(HeaderSkip, MostBadBlocksAllowedAndAFullImageFitTheDevice) {
    SchemeBench bench(Geometry::Small(2048, 40));
    BadBlockMgr& s = bench.Create(GetParam().id);
    BadLists bad;
    for (u32 b = 1; b <= 40; ++b) bad[1].push_back(b * 50);
    ASSERT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    ASSERT_EQ(s.NumBlocksProgGet(), 2008u);
    std::vector<u32> used;
    for (u32 log = 0; log < s.NumBlocksProgGet(); ++log) used.push_back(bench.Translate(log)[1]);
    EXPECT_EQ(used[2007], 0u);     // the header
    EXPECT_EQ(used[2006], 2047u);  // the last image block on the last device block
    std::sort(used.begin(), used.end());
    EXPECT_EQ(std::adjacent_find(used.begin(), used.end()), used.end());  // no block twice
}

TEST_P(HeaderSkip, OffsetLeavesTheHeaderOutAndMovesTheImageUp) {
    Geometry g = Geometry::Small(64, 4);
    g.imgBlocks = 8;
    SchemeBench bench(g);
    bench.SetPatternImage(8);
    bench.Host().SetSetting("device blocks offset", 2);
    BadBlockMgr& s = bench.Create(GetParam().id);
    bench.PowerUp(BadLists{{{1}, {}, {4, 5}, {}}});
    EXPECT_EQ(s.NumBlocksProgGet(), 8u);
    // Logical 0 goes to the fourth good block of each socket.
    EXPECT_EQ(bench.Translate(0), (Phys{4, 3, 3, 3}));
    EXPECT_EQ(bench.Translate(1), (Phys{5, 4, 6, 4}));
    // The last logical block is image data, not a header.
    const auto a = bench.PageData(7, 2);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[0], bench.ImagePage(7, 2));
}

TEST_P(HeaderSkip, RangeErrorsNameTheUnit) {
    const Mode& m = GetParam();
    Geometry g = Geometry::Small(64, 4);
    g.imgBlocks = 8;
    SchemeBench bench(g);
    bench.SetPatternImage(8);
    BadBlockMgr& s = bench.Create(m.id);
    bench.PowerUp({});
    const u32 n = s.NumBlocksProgGet();
    for (const auto& [blk, page] : {std::pair<u32, u32>{n + 1, 0}, {0, g.pagesPerBlock + 1}}) {
        const auto e = CaughtHostError([&] { bench.PageData(blk, page); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.file, m.unit);
        EXPECT_EQ(e.message, "");
    }
    const auto e = CaughtHostError([&] { bench.Translate(63); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
}

// Mode5 selects its header block on both lists; Mode4 leaves the lists to the host.
TEST_P(HeaderSkip, HeaderBlockSelection) {
    const Mode& m = GetParam();
    Geometry g = Geometry::Small(64, 4);
    g.imgBlocks = 8;
    SchemeBench bench(g);
    for (u32 list : {SECTOR_LIST_ERASE, SECTOR_LIST_PROGRAM}) bench.Host().SelectAll(list, false);
    bench.Create(m.id);
    const bool mode5 = m.id == 0x48;
    std::vector<std::pair<u32, u32>> sets;
    for (const auto& c : bench.Host().SelectionCalls())
        if (c.set) sets.emplace_back(c.list, c.sector);
    if (mode5) {
        EXPECT_EQ(sets, (std::vector<std::pair<u32, u32>>{{SECTOR_LIST_PROGRAM, 8}, {SECTOR_LIST_ERASE, 8}}));
        EXPECT_EQ(bench.Host().SelectionUpdates(), 1u);
    } else {
        EXPECT_TRUE(sets.empty());
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    }
    EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_PROGRAM, 8), mode5);
    EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_ERASE, 8), mode5);
}

// Base checks that leave no socket: their answer goes on, the headers stay.
TEST_P(HeaderSkip, FailedBaseChecksKeepTheHeaders) {
    SchemeBench bench(Device512(), 0x1);
    bench.Create(GetParam().id);
    bench.PowerUp(BadLists{{{5, 300}, {}, {}, {}}});
    const std::vector<u8> before(Header(bench, 0), Header(bench, 0) + bench.Geo().PageBytes());
    EXPECT_EQ(bench.PowerUp(BadLists{{{0, 7}, {}, {}, {}}}).badBlocksRead, 1u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Header(bench, 0)));
}

TEST_P(HeaderSkip, DestructorNamesTheClass) {
    const Mode& m = GetParam();
    SchemeBench bench(Device512());
    bench.Create(m.id);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), std::string(m.unit) + ": dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
