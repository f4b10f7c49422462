// The zoned skip, 1000 logical blocks per 1024: translations at the zone
// edges, the zone check of both versions, the refused device sizes and the
// mark offset setting of version 1.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;

namespace {

constexpr u32 kV1 = 0x15, kV2 = 0x36;
constexpr const char* kV1Unit = "BBMgr_1000_Logical_Block_Skip";
constexpr const char* kV2Unit = "BBMgr_1000_Logical_Block_Skip_2";

Phys All(u32 b) { return {b, b, b, b}; }

// n bad blocks from first on.
std::vector<u32> BadRun(u32 first, u32 n) {
    std::vector<u32> v(n);
    for (u32 k = 0; k < n; ++k) v[k] = first + k;
    return v;
}

TEST(ZonedSkip, TranslationsAtTheZoneEdges) {
    const struct {
        const char* name;
        u32 id;
        BadLists bad;
        std::vector<std::pair<u32, Phys>> expected;
        u32 progBlocks;
    } cases[] = {
        {"version 1 without bad blocks", kV1, {}, {{0, All(0)}, {1000, All(1000)}, {1001, All(1024)}, {2000, All(2023)}}, 2001},
        {"version 1 with block 5 bad on DUT 2", kV1, {{{}, {}, {5}, {}}},
         {{4, All(4)}, {5, {5, 5, 6, 5}}, {1000, {1000, 1000, 1001, 1000}}, {1001, All(1024)}}, 2001},
        {"version 1 with block 1030 bad on DUT 0", kV1, {{{1030}, {}, {}, {}}},
         {{1006, {1029, 1029, 1029, 1029}}, {1007, {1031, 1030, 1030, 1030}}, {1000, All(1000)}}, 2001},
        {"version 2 without bad blocks", kV2, {}, {{0, All(0)}, {999, All(999)}, {1000, All(1024)}, {1999, All(2023)}}, 2000},
        {"version 2 with blocks 0 and 1024 bad on DUT 3", kV2, {{{}, {}, {}, {0, 1024}}},
         {{0, {0, 0, 0, 1}}, {999, {999, 999, 999, 1000}}, {1000, {1024, 1024, 1024, 1025}}}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;  // this device: 2048 blocks, two whole zones
        BadBlockMgr& s = bench.Create(c.id);
        bench.PowerUp(c.bad);
        EXPECT_EQ(s.NumBlocksProgGet(), c.progBlocks);
        EXPECT_EQ(s.NumBlocksReadGet(), c.progBlocks);
        for (const auto& [log, phys] : c.expected) EXPECT_EQ(bench.Translate(log), phys) << log;
    }
}

TEST(ZonedSkip, PastTheDeviceEndIsErrorFortyOnAnySocket) {
    for (const auto& [id, unit] : {std::pair{kV1, kV1Unit}, std::pair{kV2, kV2Unit}}) {
        SchemeBench bench(Geometry{}, 0x7);  // DUT 3 not in use
        bench.Create(id);
        bench.PowerUp(BadLists{{{}, {}, {}, BadRun(2023, 25)}});  // the device's last 25 blocks
        const u32 last = id == kV1 ? 2000 : 1999;                  // the last logical block
        EXPECT_EQ(bench.Translate(last - 1), All(2022));
        const auto e = CaughtHostError([&] { bench.Translate(last); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.file, unit);
        EXPECT_EQ(CaughtHostError([&] { bench.Translate(0xFFFFFFFF); }).file, unit);
    }
}

TEST(ZonedSkip, ZoneCheckOfBothVersions) {
    const struct {
        const char* name;
        u32 id;
        std::vector<u32> dut0;
        std::vector<std::string> lines;
    } cases[] = {
        {"version 1, 22 in zone 1", kV1, BadRun(1100, 22), {}},
        {"version 1, 23 in zone 1", kV1, BadRun(1100, 23), {"Too many bad blocks in DUT1 (Zone 1: 23 blks)"}},
        {"version 1, 23 in zone 0 and 23 in zone 1", kV1, [] {
             auto v = BadRun(100, 23);
             for (u32 b : BadRun(1100, 23)) v.push_back(b);
             return v;
         }(),
         {"Too many bad blocks in DUT1 (Zone 0: 23 blks)"}},
        {"version 2, 24 in zone 0", kV2, BadRun(100, 24), {}},
        {"version 2, 25 in zone 0", kV2, BadRun(100, 25), {"Too many bad blocks in DUT1 (Zone 0: 25 blks)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g;
        g.blkBadMax = 60;  // room for the lists of two full zones
        SchemeBench bench(g);
        bench.Create(c.id);
        const auto answers = bench.PowerUp(BadLists{{c.dut0, BadRun(1500, 5), {}, {}}});
        EXPECT_EQ(answers.badBlocksRead, 0u);
        EXPECT_EQ(bench.LogLines("Too many bad blocks"), c.lines);
        std::vector<sim::DutFailRecord> fails;
        if (!c.lines.empty()) fails.push_back({READ, 0x1, 0, 1});
        EXPECT_EQ(bench.Host().DutFails(), fails);
    }
}

TEST(ZonedSkip, ARejectionLeavingNoSocketAnswersOne) {
    for (u32 id : {kV1, kV2}) {
        SchemeBench bench(Geometry{}, 0x2);
        bench.Create(id);
        bench.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(bench.PowerUp(BadLists{{{}, BadRun(1024, 25), {}, {}}}).badBlocksRead, 1u) << id;
        EXPECT_EQ(bench.LogLines("Too many bad blocks in DUT2 (Zone 1: 25 blks)").size(), 1u);
    }
}

TEST(ZonedSkip, ADeviceWithoutAWholeZoneStopsInInitialize) {
    for (const auto& [id, unit] : {std::pair{kV1, kV1Unit}, std::pair{kV2, kV2Unit}}) {
        Geometry g;
        g.devBlocks = g.imgBlocks = 1023;
        SchemeBench bench(g);
        sim::console::Clear();
        const auto e = CaughtHostError([&] { bench.Create(id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, unit);
        EXPECT_EQ(e.message, "Device does not contain the correct number of blocks for this method");
        EXPECT_EQ(sim::console::Text().find("BadBlockMgr: _BB_DEBUG"), std::string::npos);
    }
    Geometry g;
    g.devBlocks = g.imgBlocks = 1024;
    SchemeBench bench(g);
    EXPECT_EQ(bench.Create(kV2).NumBlocksProgGet(), 1000u);
}

TEST(ZonedSkip, MarkerOffsetSettingOfVersionOne) {
    const struct {
        std::optional<u32> value;
        u32 mainWords;
        u32 offset;
        bool refused;
    } cases[] = {{std::nullopt, 2048, 0, false}, {0, 2048, 0, false}, {2, 2048, 0, false},
                 {1, 2048, 53, false},           {1, 1024, 0, true}};
    for (const auto& c : cases) {
        Geometry g;
        g.mainWords = c.mainWords;
        SchemeBench bench(g);
        if (c.value) bench.Host().SetSetting("Bad Block Marker Offset", *c.value);
        if (c.refused) {
            const auto e = CaughtHostError([&] { bench.Construct(kV1); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.file, kV1Unit);
            EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
            continue;
        }
        bench.Create(kV1);
        EXPECT_EQ(bench.MarkOffset(), c.offset);
    }
    SchemeBench bench;
    bench.Host().SetSetting("Bad Block Marker Offset", 1);
    bench.Create(kV2);
    EXPECT_EQ(bench.MarkOffset(), 0u);  // version 2 reads no setting
}

// On this device the engine takes the scheme's offset: the scan reads spare word 53.
TEST(ZonedSkip, MarkerOffsetOneMakesTheScanReadWordFiftyThree) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kV1);
    r.host.SetSetting("Bad Block Marker Offset", 1);
    r.MarkSpareWord(0, 7, 0, 53, 0x0000);
    r.MarkSpareWord(1, 8, 0, 0, 0x0000);
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[7], 0x1);
    EXPECT_EQ(info[8], 0x0);
}

TEST(ZonedSkip, DestructorLines) {
    for (const auto& [id, line] : {std::pair{kV1, "BBMgr_1000_Logical_Block_Skip: dtor\n"},
                                   std::pair{kV2, "BBMgr_2_1000_LogBlock_Skip: dtor\n"}}) {
        SchemeBench bench;
        bench.Create(id);
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Take(), std::string(line) + "BadBlockMgr: dtor\n");
    }
}

}  // namespace
