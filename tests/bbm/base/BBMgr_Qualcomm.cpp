// Scheme "Qualcomm MSM6100 style" (ID 0x06): the plain skip under its own ID.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <set>

#include "LM_Phapi.h"
#include "SchemeBench.h"
#include "base/BBMgr_Qualcomm.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kSkip = 0x01;
constexpr u32 kQualcomm = 0x06;

// Up to max distinct bad blocks per DUT index below blocks, ascending.
BadLists RandomLists(std::mt19937& rng, u32 blocks, u32 max) {
    BadLists lists;
    for (auto& list : lists) {
        std::set<u32> s;
        const u32 n = rng() % (max + 1);
        while (s.size() < n) s.insert(1 + rng() % (blocks - 1));
        list.assign(s.begin(), s.end());
    }
    return lists;
}
}  // namespace

TEST(QualcommScheme, RegisteredUnderItsOwnIdNameAndFile) {
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(kQualcomm), &fn));
    void* name = nullptr;
    void* file = nullptr;
    ASSERT_TRUE(fn(BB_QUERY_NAME, &name));
    ASSERT_TRUE(fn(BB_QUERY_FILENAME, &file));
    EXPECT_STREQ(static_cast<const char*>(name), "Qualcomm MSM6100 style");
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_Qualcomm.cpp");

    SchemeBench bench(Geometry::Small());
    BadBlockMgr& s = bench.Create(kQualcomm);
    EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(&s), nullptr);
    EXPECT_EQ(bench.Host().EventLog().back(), "Bad blocking scheme = Qualcomm MSM6100 style");
}

// Every answer that the engine asks of a scheme matches Skip Bad Blocks, for
// random bad block lists, including the range error past the last block.
TEST(QualcommScheme, BehavesAsSkipBadBlocks) {
    std::mt19937 rng(6);
    const Geometry g = Geometry::Small(64, 8);
    for (int round = 0; round < 20; ++round) {
        const BadLists lists = RandomLists(rng, g.devBlocks, g.blkBadMax + 2);
        SchemeBench skip(g), qualcomm(g);
        skip.SetPatternImage(g.imgBlocks);
        qualcomm.SetPatternImage(g.imgBlocks);
        BadBlockMgr& a = skip.Create(kSkip);
        BadBlockMgr& b = qualcomm.Create(kQualcomm);
        EXPECT_EQ(qualcomm.PowerUp(lists).badBlocksRead, skip.PowerUp(lists).badBlocksRead);
        EXPECT_EQ(qualcomm.Host().DutFails(), skip.Host().DutFails());
        ASSERT_EQ(b.NumBlocksProgGet(), a.NumBlocksProgGet());
        EXPECT_EQ(b.NumBlocksReadGet(), a.NumBlocksReadGet());
        EXPECT_EQ(b.HasSpecialBBmark(), a.HasSpecialBBmark());
        EXPECT_EQ(b.FillBadBlocksWithZeros(), a.FillBadBlocksWithZeros());
        for (u32 log = 0; log < g.devBlocks; ++log) {
            std::array<u32, 4> pa{}, pb{};
            const auto ea = testsupport::HostErrorOf([&] { a.BlockNumTranslate(log, pa.data()); });
            const auto eb = testsupport::HostErrorOf([&] { b.BlockNumTranslate(log, pb.data()); });
            ASSERT_EQ(pb, pa) << "round " << round << " log " << log;
            ASSERT_EQ(eb.code, ea.code) << log;
        }
        for (u32 page : {0u, 3u}) {
            const auto pa = skip.PageData(5, page), pb = qualcomm.PageData(5, page);
            EXPECT_EQ(pb.mode, pa.mode);
            EXPECT_EQ(pb.data[0] - qualcomm.Image().data(), pa.data[0] - skip.Image().data());
        }
        b.NewImageDataNotify();
    }
}

TEST(QualcommScheme, DestructorLinesBeforeTheSkipBase) {
    SchemeBench bench(Geometry::Small());
    bench.Create(kQualcomm);
    const u32 live = LM_Phapi::AlignedBufLive();
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), live - 1);
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
