// Scheme "FlashFX Pro 3.0 with MarvelECC": the walk from the device end (the
// pair pushed down by bad top blocks, replacements below it around the
// reserve's bad blocks) in map, pages and translation; a walk that runs out
// of reserve refused for its socket; the chunk codes in the spare area from
// byte 40 on both buses, and none where the spare is too short.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FlashFxModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "codes/MonahansSectorCodes.h"
#include "vendor/FlashFxBmpScheme.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using namespace flashfxmodel;

namespace {

constexpr u32 kMv = 0x8e;
constexpr u32 kN = 2048, kR = 48, kPages = 4;

Geometry Device(u8 width = 16, u32 mainBytes = 2048, u32 spareBytes = 64) {
    Geometry g;
    g.devBlocks = kN;
    g.imgBlocks = 60;
    g.pagesPerBlock = kPages;
    g.mainWords = mainBytes * 8 / width;
    g.spareWords = spareBytes * 8 / width;
    g.width = width;
    return g;
}

// The model page with each chunk's code at spare byte 40 + 6x (pairs
// exchanged on a 16-bit bus), as far as the spare holds them.
Bytes WithChunkCodes(Bytes page, u32 m, u32 s, bool x16) {
    u8 code[6];
    for (u32 x = 0; x < m / 512 && 40 + 6 * (x + 1) <= s; ++x) {
        ECC_Monahans_6BYTE(page.data() + 512 * x, code, x16 ? 2 : 1);
        for (u32 b = 0; b < 6; ++b) page[m + 40 + 6 * x + b] = code[x16 ? b ^ 1 : b];
    }
    return page;
}

struct Mv {
    explicit Mv(Geometry g = Device()) : bench(g) {
        bench.SetPatternImage(g.imgBlocks);
        bench.Create(kMv);
    }
    FlashFxBmpScheme& Scheme() { return bench.SchemeAs<FlashFxBmpScheme>(); }
    Bytes BmpPage(int dut, u32 copy) {
        const schemebench::PageAnswer a = bench.PageData(Scheme().BmpLogicalBlock() + copy, 0);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

struct WalkCase {
    const char* name;
    std::vector<u32> bad;
    u32 copy0;
    std::vector<std::pair<u32, u32>> entries;
    std::vector<std::pair<u32, u32>> replacements;
};

class MvWalk : public ::testing::TestWithParam<WalkCase> {};

}  // namespace

TEST_P(MvWalk, MapPagesAndTranslation) {
    const WalkCase& c = GetParam();
    Mv t;
    ASSERT_EQ(t.bench.PowerUp({c.bad, {}, {}, {}}).badBlocksRead, 0u);
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
    EXPECT_TRUE(t.bench.LogLines("RBA area bad blocks").empty());
    EXPECT_EQ(t.Scheme().BmpPhysicalBlock(0), c.copy0);
    std::vector<u32> map((2048 - 32) / 4, kFree);
    for (const auto& [k, v] : c.entries) map[k] = v;
    for (u32 copy : {0u, 1u})
        EXPECT_EQ(t.BmpPage(0, copy),
                  WithChunkCodes(ModelPage(kN, kR, 2048, 64, kPages, true, copy, map), 2048, 64, true));
    const u32 l = t.Scheme().BmpLogicalBlock();
    EXPECT_EQ(t.bench.Translate(l + 1), (std::array<u32, 4>{c.copy0 + 1, kN - 1, kN - 1, kN - 1}));
    for (const auto& [bad, repl] : c.replacements)
        EXPECT_EQ(t.bench.Translate(bad), (std::array<u32, 4>{repl, bad, bad, bad})) << bad;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MvWalk,
    ::testing::Values(
        WalkCase{"Clean", {}, 2046, {{0, kBmp}, {1, kBmp}}, {}},
        WalkCase{"TopBad", {2047}, 2045, {{0, kReservedBad}, {1, kBmp}, {2, kBmp}}, {}},
        // The good top block is given up with the bad one below it.
        WalkCase{"BelowTopBad",
                 {9, 2046},
                 2044,
                 {{0, kReservedBad}, {1, kReservedBad}, {2, kBmp}, {3, kBmp}, {4, Repl(9)}},
                 {{9, 2043}}},
        WalkCase{"ReserveBadMetByTheCandidates",
                 {7, 9, 2044},
                 2046,
                 {{0, kBmp}, {1, kBmp}, {2, Repl(7)}, {3, kReservedBad}, {4, Repl(9)}},
                 {{7, 2045}, {9, 2043}}},
        WalkCase{"UserAreaOnly", {3, 6, 8}, 2046, {{0, kBmp}, {1, kBmp}, {2, Repl(3)}, {3, Repl(6)}, {4, Repl(8)}},
                 {{3, 2045}, {6, 2044}, {8, 2043}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every second block from 2046 down to 2002 bad: the pair ends at 2000/2001
// and block 5's replacement would be 1999, a user block. The socket is
// refused instead; the others are built.
TEST(DatalightV3Mvecc, WalkBelowTheReserveRefusesTheSocket) {
    std::vector<u32> bad{5};
    for (u32 b = 2002; b <= 2046; b += 2) bad.push_back(b);
    Mv t;
    ASSERT_EQ(t.bench.PowerUp({bad, {}, {4}, {}}).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.LogLines("Reserved block array too small"),
              std::vector<std::string>{"Reserved block array too small, need:49 blocks on DUT1 \n"});
    EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 1, 0, 1}}));
    EXPECT_EQ(t.bench.Translate(4)[2], 2045u);
}

// An 8-bit bus takes the code bytes as computed; a 512 + 16 page has no
// room for them from byte 40 and keeps an erased spare.
TEST(DatalightV3Mvecc, ChunkCodesByBus) {
    {
        Mv t(Device(8));
        t.bench.PowerUp({});
        const std::vector<u32> map = Map(2048, {{0, kBmp}, {1, kBmp}});
        EXPECT_EQ(t.BmpPage(2, 1), WithChunkCodes(ModelPage(kN, kR, 2048, 64, kPages, false, 1, map), 2048, 64, false));
    }
    Mv small(Device(16, 512, 16));
    small.bench.PowerUp({});
    const Bytes page = small.BmpPage(0, 0);
    EXPECT_EQ(page, ModelPage(kN, kR, 512, 16, kPages, true, 0, Map(512, {{0, kBmp}, {1, kBmp}})));
    schemebench::ExpectRegisteredAs(kMv, "FlashFX Pro 3.0 with MarvelECC");
    schemebench::ExpectDestroyedCleanly(small.bench, "BBMgrDatalight_v3MVECC: dtor\nBadBlockMgr: dtor\n");
}
