// The schemes None (ID 0) and Skip Bad Blocks (ID 1), and the skip translation.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "BBMgr_None.h"
#include "BBMgr_Skip.h"
#include "LM_Phapi.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kNone = 0x00;
constexpr u32 kSkip = 0x01;

Geometry Small(u32 blocks = 32, u32 badMax = 4) { return Geometry::Small(blocks, badMax); }
}  // namespace

// The expected count is the smaller of the image and the device less its reserve: 2048 - 40 =
// 2008, or 1000 for the smaller image. A reserve larger than the device gives 0 and must not wrap
// around, as 64 - 100 would in u32.
TEST(SkipScheme, CoversImageOrDeviceLessTheBadBlockReserve) {
    const struct {
        u32 dev, img, badMax, expected;
    } cases[] = {{2048, 2048, 40, 2008}, {2048, 1000, 40, 1000}, {64, 64, 64, 0}, {64, 64, 100, 0}};
    for (const auto& c : cases) {
        Geometry g = Small();
        g.devBlocks = c.dev;
        g.imgBlocks = c.img;
        g.blkBadMax = c.badMax;
        SchemeBench bench(g);
        BadBlockMgr& s = bench.Construct(kSkip);
        EXPECT_EQ(s.NumBlocksProgGet(), c.expected) << c.dev << " " << c.img << " " << c.badMax;
        EXPECT_EQ(s.NumBlocksReadGet(), c.expected);
    }
}

// Each bad block at or below the running result pushes it up by one, separately per DUT. With {3,
// 4}, logical 3 moves to 4 and then to 5. With {1, 3}, logical 2 moves to 3, which is bad itself,
// and ends at 4.
TEST(SkipScheme, TranslationSkipsEachSocketsOwnBadBlocks) {
    struct Case {
        const char* name;
        BadLists bad;  // ascending, as the engine reports
        u32 log;
        Phys phys;
    };
    const Case cases[] = {
        {"before the bad blocks", {{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}, 2, {2, 2, 2, 2}},
        {"on the first bad block", {{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}, 3, {5, 5, 5, 5}},
        {"on the second bad block", {{{3, 4}, {3, 4}, {3, 4}, {3, 4}}}, 4, {6, 6, 6, 6}},
        {"bad run at the start on one DUT", {{{}, {0, 1, 2}, {}, {}}}, 0, {0, 3, 0, 0}},
        {"a skip that lands on a later bad block", {{{1, 3}, {}, {}, {}}}, 2, {4, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SchemeBench bench(Small());
        bench.Create(kSkip);
        bench.PowerUp(c.bad);
        EXPECT_EQ(bench.Translate(c.log), c.phys) << c.name;
    }
}

// Both DUTs have the bad blocks 2, 3, 5 and 9, reported in different order. A single pass over an
// unsorted list would go wrong: for logical 2, the order 9, 2, 5, 3 must still end at 4. Twenty
// logical blocks reach well past the last bad one.
TEST(SkipScheme, ListOrderDoesNotMatter) {
    SchemeBench bench(Small());
    BadBlockMgr& s = bench.Create(kSkip);
    s.NewDevicesNotify();
    for (u32 b : {9u, 2u, 5u, 3u}) s.ReportBadBlock(0x1, b);  // DUT 0 out of order
    for (u32 b : {2u, 3u, 5u, 9u}) s.ReportBadBlock(0x2, b);  // DUT 1 ascending
    for (u32 log = 0; log < 20; ++log) {
        const Phys p = bench.Translate(log);
        EXPECT_EQ(p[0], p[1]) << log;
    }
}

// Bad blocks below the start block don't shift anything. Logical 10 from start 8 ignores block 2
// and skips 10 and 11, giving 12; from start 0 block 2 counts too, giving 13. DUT 1 has no bad
// blocks and shows the unshifted number.
TEST(SkipScheme, StartBlockLeavesEarlierBadBlocksOut) {
    SchemeBench bench(Small());
    bench.Create(kSkip);
    bench.PowerUp(BadLists{{{2, 10, 11}, {}, {}, {}}});
    auto& s = bench.SchemeAs<BBMgr_Skip>();
    const struct {
        u32 log, start, dut0;
    } cases[] = {{8, 8, 8}, {10, 8, 12}, {9, 8, 9}, {10, 0, 13}};
    for (const auto& c : cases) {
        Phys p{};
        s.BlockNumTranslate(c.log, p.data(), c.start);
        EXPECT_EQ(p[0], c.dut0) << c.log << " from " << c.start;
        EXPECT_EQ(p[1], c.log);
        s.BlockNumTranslate_Skip(c.log, p.data(), c.start);
        EXPECT_EQ(p[0], c.dut0) << c.log << " from " << c.start << " (base service)";
    }
}

// On a device of 8 blocks, logical 5 with 5, 6 and 7 bad ends at 8, one past the last block. The
// base service lets this pass for a DUT that is not in use, while the scheme's own translation
// reports a range error; the file name in the error tells the two apart.
TEST(SkipScheme, PastTheLastBlockOnADutNotInUse) {
    SchemeBench bench(Small(8, 4), 0x7);  // DUT 3 (socket 1) not in use
    bench.Create(kSkip);
    bench.PowerUp(BadLists{{{}, {}, {}, {5, 6, 7}}});
    auto& s = bench.SchemeAs<BBMgr_Skip>();

    Phys p{};
    s.BlockNumTranslate_Skip(3, p.data(), 0);  // the base service ignores that DUT
    EXPECT_EQ(p, (Phys{3, 3, 3, 3}));
    s.BlockNumTranslate_Skip(5, p.data(), 0);
    EXPECT_EQ(p, (Phys{5, 5, 5, 8}));

    const auto e = CaughtHostError([&] { s.BlockNumTranslate(5, p.data(), 0); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, "BBMgr_Skip");
    EXPECT_EQ(e.message, "");
    const auto e2 = CaughtHostError([&] { bench.Translate(5); });
    EXPECT_EQ(e2.file, "BBMgr_Skip");
}

// Here DUT 0 is in use and logical 6 ends at 8, so the base service itself must refuse.
TEST(SkipScheme, PastTheLastBlockOnADutInUseStopsTheBaseService) {
    SchemeBench bench(Small(8, 4));
    bench.Create(kSkip);
    bench.PowerUp(BadLists{{{6, 7}, {}, {}, {}}});
    Phys p{};
    const auto e = CaughtHostError([&] { bench.Scheme().BlockNumTranslate_Skip(6, p.data(), 0); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, "BadBlockMgr");
}

// The programming count stops at the device's 32 blocks, while the read count follows the image's
// 40. DUT 1 reports six bad blocks against a maximum of 4, and two DUTs have a bad block 0, yet no
// DUT fails and nothing is skipped.
TEST(NoneScheme, BlockForBlockOnEverySocketAndNoRejection) {
    Geometry g = Small();
    g.imgBlocks = 40;  // more than the device
    SchemeBench bench(g);
    BadBlockMgr& s = bench.Create(kNone);
    EXPECT_EQ(s.NumBlocksProgGet(), 32u);
    EXPECT_EQ(s.NumBlocksReadGet(), 40u);
    const auto answers = bench.PowerUp(BadLists{{{0, 3}, {0, 1, 2, 3, 4, 5}, {}, {7}}});
    EXPECT_EQ(answers.badBlocksRead, 0u);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    EXPECT_EQ(bench.Translate(3), (Phys{3, 3, 3, 3}));
    EXPECT_EQ(bench.Translate(31), (Phys{31, 31, 31, 31}));
}

// Value 1 depends on the page size: it gives offset 48 with 2048 main words and is refused with
// 1024. Another value, such as 2, is no error and leaves the offset at 0.
TEST(NoneScheme, MarkerOffsetSetting) {
    struct Case {
        const char* name;
        bool present;
        u32 value, mainWords;
        u32 offset;       // when it passes
        bool rejected;
    };
    const Case cases[] = {
        {"absent", false, 0, 1024, 0, false},
        {"1 on 2048-word pages", true, 1, 2048, 48, false},
        {"1 on 1024-word pages", true, 1, 1024, 0, true},
        {"another value", true, 2, 1024, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g = Small();
        g.mainWords = c.mainWords;
        SchemeBench bench(g);
        if (c.present) bench.Host().SetSetting("Bad Block Marker Offset", c.value);
        // Taken before construction, so the rejected case can show that an exception from the
        // constructor leaves no buffer behind.
        const u32 live = LM_Phapi::AlignedBufLive();
        if (c.rejected) {
            const auto e = CaughtHostError([&] { bench.Construct(kNone); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.file, "BBMgr_None");
            EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
            EXPECT_EQ(LM_Phapi::AlignedBufLive(), live);  // the arena slot came back
            continue;
        }
        bench.Create(kNone);
        EXPECT_EQ(bench.MarkOffset(), c.offset);
    }
}

TEST(Schemes, DestructorsNameTheirClassBeforeTheBase) {
    const std::pair<u32, const char*> cases[] = {{kNone, "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
                                                 {kSkip, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}};
    for (const auto& [id, text] : cases) {
        SchemeBench bench(Small());
        bench.Create(id);
        // Cleared right before the destruction, so that only the destructors' own output is
        // compared.
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Text(), text);
    }
}
