// Schemes VEQ No Map (0x7f) and VEQ No Map Config (0xa9) on the bench: the
// boot area of the geometry table, replacements from the top of its zone,
// both rejection tests, refusal at creation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kNoMap = 0x7f, kConfig = 0xa9;
constexpr u32 kIds[] = {kNoMap, kConfig};

// 8-bit, 512-byte main area, 32 pages: B = 1024, A = 32.
Geometry SmallPage8() {
    Geometry g = Geometry::Large8();
    g.mainWords = 512;
    g.spareWords = 16;
    g.pagesPerBlock = 32;
    return g;
}
// This device: B = 512, A = 32.
Geometry ThisDevice() { return Geometry{}; }

std::vector<u32> Range(u32 first, u32 count) {
    std::vector<u32> v;
    for (u32 b = first; b < first + count; ++b) v.push_back(b);
    return v;
}

struct MapCase {
    Geometry geometry;
    std::vector<u32> bad;
    std::vector<std::pair<u32, u32>> moved;  // logical -> physical; every other block maps to itself
};

TEST(VeqMap, BadBlocksBelowTheZoneOnItsFreeBlocksFromTheTop) {
    const MapCase cases[] = {
        {SmallPage8(), {5, 6, 1023}, {{5, 1022}, {6, 1021}}},
        {SmallPage8(), {5}, {{5, 1023}}},
        {ThisDevice(), {3, 4, 510, 511}, {{3, 509}, {4, 508}}},
        {ThisDevice(), {3, 700}, {{3, 511}}},  // past the boot area: no part in the walk
    };
    for (u32 id : kIds)
        for (const MapCase& c : cases) {
            SCOPED_TRACE("scheme " + std::to_string(id) + ", first bad block " + std::to_string(c.bad[0]));
            SchemeBench b(c.geometry);
            b.Create(id);
            EXPECT_EQ(b.PowerUp({{{}, c.bad, {}, {}}}).badBlocksRead, 0u);
            EXPECT_TRUE(b.Host().DutFails().empty());
            const u32 below = c.geometry.mainWords == 512 ? 992 : 480;
            EXPECT_EQ(b.Scheme().NumBlocksProgGet(), below);
            EXPECT_EQ(b.Scheme().NumBlocksReadGet(), below);
            for (u32 log = 0; log < below; ++log) {
                u32 want = log;
                for (auto [from, to] : c.moved)
                    if (from == log) want = to;
                ASSERT_EQ(b.Translate(log), (std::array<u32, 4>{log, want, log, log})) << log;
            }
            // Pages are the image's.
            b.SetPatternImage(1);
            const auto page = b.PageData(0, 1);
            EXPECT_EQ(page.mode, DATA_MODE_IMAGE);
            EXPECT_EQ(page.data[1], b.ImagePage(0, 1));
        }
}

TEST(VeqMap, TheZoneAndAboveLeaveListOneWithoutAnUpdate) {
    for (u32 id : kIds) {
        SchemeBench b(ThisDevice());
        b.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
        b.Create(id);
        EXPECT_TRUE(b.Host().Selected(SECTOR_LIST_PROGRAM, 479));
        for (u32 blk = 480; blk < 2048; ++blk) ASSERT_FALSE(b.Host().Selected(SECTOR_LIST_PROGRAM, blk)) << blk;
        EXPECT_EQ(b.Host().SelectionUpdates(), 0u);
        EXPECT_EQ(b.MarkOffset(), 0u);
        EXPECT_EQ(CaughtHostError([&] { b.Translate(512); }).code, ERR_PAGE_RANGE);
    }
}

struct RejectCase {
    const char* what;
    u32 id;
    int allowance;  // -1: the setting absent
    std::vector<u32> bad;
    const char* line;  // nullptr: accepted
};

TEST(VeqRejection, EachSchemesTestRejectsThatSocketOnly) {
    const RejectCase cases[] = {
        {"0x7f with A listed", kNoMap, -1, Range(10, 32), nullptr},
        {"0x7f with A + 1 listed below the zone", kNoMap, -1, Range(10, 33), "Too many bad blocks in SKT2 (33 bad blks)"},
        {"0x7f counts blocks past the boot area", kNoMap, -1, Range(600, 33), "Too many bad blocks in SKT2 (33 bad blks)"},
        {"0xa9 with the allowance preset A", kConfig, -1, Range(10, 32), nullptr},
        {"0xa9 over A", kConfig, -1, Range(10, 33),
         "Too many bad blocks in Boot Storage Area of SKT2 (33 bad blks)"},
        {"0xa9 counts the boot area only", kConfig, -1, Range(500, 40), nullptr},
        {"0xa9 allowance 0", kConfig, 0, {511}, "Too many bad blocks in Boot Storage Area of SKT2 (1 bad blks)"},
        {"0xa9 allowance 0 past the boot area", kConfig, 0, {512, 900}, nullptr},
    };
    for (const RejectCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench b(ThisDevice());
        if (c.allowance >= 0) b.Host().SetSetting("# of Allowable Bad Blocks in Boot Area", u32(c.allowance));
        b.Create(c.id);
        // Another socket with one bad block (none under allowance 0).
        const std::vector<u32> other = c.allowance == 0 ? std::vector<u32>{} : std::vector<u32>{7};
        EXPECT_EQ(b.PowerUp({{other, {}, c.bad, {}}}).badBlocksRead, 0u);
        const std::string prefix = c.id == kNoMap ? "Too many bad blocks in SKT" : "Too many bad blocks in Boot";
        if (!c.line) {
            EXPECT_TRUE(b.Host().DutFails().empty());
            EXPECT_TRUE(b.LogLines(prefix).empty());
            continue;
        }
        EXPECT_EQ(b.LogLines(prefix), std::vector<std::string>{c.line});
        ASSERT_EQ(b.Host().DutFails().size(), 1u);
        EXPECT_EQ(b.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x4, 0, 1}));
        // The rejected socket gets no replacements; the others keep theirs.
        for (u32 blk : c.bad) {
            if (blk < 480) {
                EXPECT_EQ(b.Translate(blk)[2], blk);
            }
        }
        EXPECT_EQ(b.Translate(7)[0], other.empty() ? 7u : 511u);
    }
}

TEST(VeqRejection, NoSocketLeftAnswersOne) {
    SchemeBench b(ThisDevice(), 0x1);
    b.Create(kNoMap);
    b.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(b.PowerUp({{Range(1, 33), {}, {}, {}}}).badBlocksRead, 1u);
}

TEST(VeqRejection, AnAllowanceAboveTheZoneRunsOutOfReplacements) {
    SchemeBench b(ThisDevice());
    b.Host().SetSetting("# of Allowable Bad Blocks in Boot Area", 40);
    b.Create(kConfig);
    const auto e = CaughtHostError([&] { b.PowerUp({{{}, {}, {}, Range(10, 33)}}); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.message, "Too many bad blocks in Device");
    EXPECT_EQ(e.file, "BBMgr_VEQ_No_Map_Config");
    EXPECT_TRUE(b.Host().DutFails().empty());
}

TEST(VeqLifecycle, AGeometryOutsideTheTableIsRefusedAtCreation) {
    Geometry wide = ThisDevice();
    wide.mainWords = 1024;  // 2048 bytes on 16 bits, 64 pages
    for (u32 id : kIds) {
        SchemeBench b(wide);
        const u32 arena = LM_Phapi::AlignedBufLive();
        const auto e = CaughtHostError([&] { b.Construct(id); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.message, "Device with these parameters is not found in table");
        EXPECT_EQ(e.file, id == kNoMap ? "BBMgr_VEQ_No_Map" : "BBMgr_VEQ_No_Map_Config");
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), arena) << "the arena slot goes back";
        EXPECT_FALSE(b.HasScheme());
    }
}

TEST(VeqLifecycle, DestructorLines) {
    const std::pair<u32, const char*> cases[] = {{kNoMap, "BBMgrVEQ_No_Map: dtor\nBadBlockMgr: dtor\n"},
                                                 {kConfig, "BBMgrVEQ_No_Map_Config: dtor\nBadBlockMgr: dtor\n"}};
    for (auto [id, text] : cases) {
        SchemeBench b(SmallPage8());
        b.Create(id);
        b.PowerUp({{{3}, {}, {}, {}}});
        sim::console::Clear();
        b.Destroy();
        EXPECT_EQ(sim::console::Text(), text);
        EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    }
}
}  // namespace
