// Scheme "Skip Brisvold" (0x27): the list page with its CRC against a bitwise
// model, early bad block refusal, the mark offset, a 16-bit bus, memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ListPageModels.h"
#include "SchemeBench.h"
#include "base/BBMgr_Skip_Brisvold.h"
#include "sim/ose/Console.h"

using listpagemodel::BrisvoldBitwiseCrc;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kBrisvold = 0x27;
constexpr u32 kListPage = 15;

Geometry EightBit(u32 mainBytes, u32 spareBytes) {
    Geometry g;
    g.devBlocks = g.imgBlocks = 512;
    g.pagesPerBlock = 32;
    g.mainWords = mainBytes;
    g.spareWords = spareBytes;
    g.width = 8;
    return g;
}

// CRC-32/BZIP2, bit by bit: the same CRC over all but the last four bytes,
// which it equals once those are XORed in.
u32 Bzip2Crc(const u8* d, size_t n) {
    u32 r = 0xFFFFFFFF;
    for (size_t k = 0; k < n; ++k) {
        r ^= u32(d[k]) << 24;
        for (int i = 0; i < 8; ++i) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7 : r << 1;
    }
    return ~r;
}

}  // namespace

TEST(SkipBrisvold, ListPageAndCrcOnEightBitPages) {
    const struct {
        const char* name;
        u32 main, spare;
        std::vector<u32> bad;
        u32 crc;  // 0: the model's answer alone
    } cases[] = {
        {"512, none", 512, 16, {}, 0x3EB603B4},
        {"512, 5 and 300", 512, 16, {5, 300}, 0x6BD6B318},
        {"2048, none", 2048, 64, {}, 0},
        {"2048, 5 and 300", 2048, 64, {5, 300}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(EightBit(c.main, c.spare));
        bench.SetPatternImage(2);
        bench.Create(kBrisvold);
        ASSERT_EQ(bench.PowerUp(BadLists{{c.bad, {}, {}, {}}}).badBlocksRead, 0u);
        const auto a = bench.PageData(0, kListPage);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        const u32 pageBytes = bench.Geo().PageBytes();
        const std::vector<u8> expected = listpagemodel::BrisvoldListPage(c.bad, c.main, pageBytes);
        const std::vector<u8> got(a.data[0], a.data[0] + pageBytes);
        EXPECT_TRUE(got == expected);
        const u32 crc = BrisvoldBitwiseCrc(got.data(), c.main);
        EXPECT_EQ(crc, Bzip2Crc(got.data(), c.main - 4) ^ 0xFFFFFFFFu);  // the tail is all ones
        if (c.crc) {
            EXPECT_EQ(crc, c.crc);
        }
        const u32 crcAt = c.main + (c.main == 2048 ? 1 : 0);
        EXPECT_EQ(got[crcAt], u8(crc));
        EXPECT_EQ(got[c.main == 2048 ? c.main : c.main + 5], 0xFF);  // the mark byte stays erased
        const std::vector<u8> empty = listpagemodel::BrisvoldListPage({}, c.main, pageBytes);
        EXPECT_TRUE(std::equal(empty.begin(), empty.end(), a.data[2]));
    }
}

TEST(SkipBrisvold, KnownCrcBytesOfTheSmallPage) {
    SchemeBench bench(EightBit(512, 16));
    bench.SetPatternImage(1);
    bench.Create(kBrisvold);
    bench.PowerUp({});
    const u8* page = bench.PageData(0, kListPage).data[0];
    EXPECT_EQ(std::vector<u8>(page + 512, page + 516), (std::vector<u8>{0xB4, 0x03, 0xB6, 0x3E}));
}

TEST(SkipBrisvold, EarlyBadBlocksRefuseTheSocket) {
    struct Case {
        const char* name;
        int dut;
        std::vector<u32> bad;
        std::vector<std::string> lines;  // "Too many early ..." and "Block 0 ..." lines in order
        size_t dutFails;
        u32 firstGood;
    };
    const Case cases[] = {
        {"0, 1, 2 on DUT 0", 0, {0, 1, 2}, {"Block 0 is bad on Skt4", "Too many early bad blocks on Skt0"}, 2, 3},
        {"0 to 3 on DUT 1", 1, {0, 1, 2, 3}, {"Block 0 is bad on Skt3", "Too many early bad blocks on Skt1",
                                              "Too many early bad blocks on Skt1"}, 3, 4},
        {"1, 2, 3 on DUT 3", 3, {1, 2, 3, 9}, {"Too many early bad blocks on Skt3"}, 1, 0},
        {"two early ones", 2, {1, 3, 4}, {}, 0, 0},
        {"block 4 is not early", 2, {4, 5, 6}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(EightBit(512, 16));
        bench.Create(kBrisvold);
        BadLists bad;
        bad[size_t(c.dut)] = c.bad;
        EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
        std::vector<std::string> lines;
        for (const auto& l : bench.Host().EventLog())
            if (l.find("early") != std::string::npos || l.find("Block 0") != std::string::npos) lines.push_back(l);
        EXPECT_EQ(lines, c.lines);
        const auto& fails = bench.Host().DutFails();
        ASSERT_EQ(fails.size(), c.dutFails);
        for (const auto& f : fails) EXPECT_EQ(f, (sim::DutFailRecord{READ, u8(1u << c.dut), 0, 1}));
        EXPECT_EQ(bench.Translate(0)[size_t(c.dut)], c.firstGood);  // where the list page goes
    }
}

TEST(SkipBrisvold, RefusalOfTheLastSocketIsTheAnswer) {
    SchemeBench bench(EightBit(512, 16), 0x4);
    bench.Create(kBrisvold);
    EXPECT_EQ(bench.PowerUp(BadLists{{{}, {}, {1, 2, 3}, {}}}).badBlocksRead, 1u);
}

TEST(SkipBrisvold, MarkOffsetIsKnownBeforeInitialize) {
    for (const auto& [main, offset] : {std::pair<u32, u32>{512, 5}, {2048, 0}}) {
        SchemeBench bench(EightBit(main, main / 32));
        EXPECT_EQ(bench.Construct(kBrisvold).GetBadBlockMarkOffset(), offset) << main;
        bench.Create(kBrisvold);
        EXPECT_EQ(bench.MarkOffset(), offset) << main;
    }
}

// On a 16-bit bus the layout still counts bus words as bytes, but the page
// buffer is the whole page and the list ends with the layout's main area.
TEST(SkipBrisvold, SixteenBitBusKeepsToItsBuffer) {
    Geometry g;
    g.devBlocks = g.imgBlocks = 128;
    g.pagesPerBlock = 16;
    g.mainWords = 256;
    g.spareWords = 8;
    g.blkBadMax = 80;
    SchemeBench bench(g);
    bench.SetPatternImage(1);
    const size_t before = bench.Host().LiveAllocationBytes();
    bench.Create(kBrisvold);
    const u32 pageBytes = g.PageBytes();  // 528
    EXPECT_EQ(bench.Host().LiveAllocationBytes() - before, 4u * (pageBytes + 2 * 128 + 128 + 128));
    BadLists bad;
    for (u32 b = 10; b < 80; ++b) bad[0].push_back(b);
    bench.PowerUp(bad);
    auto& s = bench.SchemeAs<BBMgr_Skip_Brisvold>();
    const u32 fit = (256 - 12) / 4;
    EXPECT_EQ(s.ListCount(0), fit);
    const u8* page = bench.PageData(0, kListPage).data[0];
    const std::vector<u32> listed(bad[0].begin(), bad[0].begin() + fit);
    const std::vector<u8> expected = listpagemodel::BrisvoldListPage(listed, 256, pageBytes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), page));
}

TEST(SkipBrisvold, OtherPagesAreTheImage) {
    SchemeBench bench(EightBit(512, 16));
    bench.SetPatternImage(2);
    BadBlockMgr& s = bench.Create(kBrisvold);
    bench.PowerUp(BadLists{{{0}, {}, {}, {}}});
    EXPECT_EQ(s.NumBlocksProgGet(), 512u - 40u);
    EXPECT_EQ(s.NumBlocksReadGet(), 512u - 40u);
    for (const auto& [blk, page] : {std::pair<u32, u32>{0, 14}, {0, 16}, {1, 15}}) {
        const auto a = bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(a.data[1], bench.ImagePage(blk, page));
    }
}

TEST(SkipBrisvold, TranslationPastTheDeviceOnAnySocket) {
    Geometry g = EightBit(512, 16);
    g.devBlocks = g.imgBlocks = 8;
    g.blkBadMax = 4;
    SchemeBench bench(g, 0x7);  // DUT 3 not in use
    bench.Create(kBrisvold);
    bench.PowerUp(BadLists{{{}, {}, {}, {5, 6, 7}}});
    EXPECT_EQ(bench.Translate(4), (std::array<u32, 4>{4, 4, 4, 4}));
    const auto e = CaughtHostError([&] { bench.Translate(5); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, "BBMgr_Skip_Brisvold");
}

TEST(SkipBrisvold, NoMemoryStopsNamingTheBuffer) {
    const std::pair<u64, const char*> cases[] = {{1, "Not enough memory for the bad block list page"},
                                                 {2, "Not enough memory for the bad block list"},
                                                 {3, "Not enough memory for the bad block high bytes"},
                                                 {8, "Not enough memory for the bad block low bytes"}};
    for (const auto& [at, text] : cases) {
        SchemeBench bench(EightBit(512, 16));
        bench.Host().FailAllocAt(at);
        const auto e = CaughtHostError([&] { bench.Create(kBrisvold); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, text);
        EXPECT_EQ(e.file, "BBMgr_Skip_Brisvold");
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u) << text;
    }
}

TEST(SkipBrisvold, DestructorNamesTheClassAndFreesItsBuffers) {
    SchemeBench bench(EightBit(512, 16));
    bench.Create(kBrisvold);
    bench.PowerUp({});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Skip_Brisvold: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
