// The skip schemes that hand the engine a table of the spare words holding
// the factory mark: the tables by bus width and setting, the refusals, their
// life in the host heap, the engine's scan through them and OWQ's rejection
// of a bad block 0 or 1.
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
using Table = std::vector<u16>;

namespace {

constexpr u32 kBBMark = 0x3c, kCorbelin = 0x96, kOwq = 0x92;

Geometry Bus(u8 width) {
    Geometry g = Geometry::Small();
    g.width = width;
    return g;
}

// The table up to and with its end code (at most limit entries).
Table TableOf(BadBlockMgr& s, size_t limit = 64) {
    Table t;
    const u16* p = s.GetSpecialBBmark();
    if (!p) return t;
    for (size_t k = 0; k < limit; ++k) {
        t.push_back(p[k]);
        if (p[k] == BBMK_END) break;
    }
    return t;
}

// A table of n entries: the end code last, the given entries set, 0 elsewhere.
Table Expect(size_t n, std::vector<std::pair<size_t, u16>> set) {
    Table t(n, BBMK_SKIP);
    for (auto [k, v] : set) t[k] = v;
    t[n - 1] = BBMK_END;
    return t;
}

struct BBMarkCase {
    const char* name;
    u8 width;
    u32 offset;
    std::optional<u32> masks;
    Table table;  // empty: refused with 553
};

const BBMarkCase kBBMarkCases[] = {
    {"8-bit offset 2", 8, 2, std::nullopt, Expect(32, {{0, 3}, {2, 3}, {5, 3}})},
    {"8-bit offset 31 gives way to the end", 8, 31, std::nullopt, Expect(32, {{0, 3}, {5, 3}})},
    {"8-bit offset 32", 8, 32, std::nullopt, {}},
    {"16-bit mask 0 offset 9", 16, 9, 0, Expect(32, {{0, 1}, {5, 1}, {9, 1}})},
    {"16-bit mask 0 offset 2 is cleared", 16, 2, 0, Expect(32, {{0, 1}, {5, 1}})},
    {"16-bit mask 1 offset 2", 16, 2, 1, Expect(32, {{0, 3}, {5, 3}})},
    {"16-bit mask 2 offset 7", 16, 7, 2, Expect(32, {{0, 5}, {5, 5}, {7, 5}})},
    {"16-bit mask 7 compares nothing", 16, 2, 7, Expect(32, {})},
    {"16-bit offset 31", 16, 31, 1, Expect(32, {{0, 3}, {5, 3}})},
    {"16-bit offset 32", 16, 32, 1, {}},
};

TEST(BBMarkTable, BuiltFromTheOffsetAndMaskSettings) {
    for (const BBMarkCase& c : kBBMarkCases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(Bus(c.width));
        bench.Host().SetSetting("Bad Block Marker Offset", c.offset);
        if (c.masks) bench.Host().SetSetting("Bad Block Mark Masks", *c.masks);
        if (c.table.empty()) {
            const auto e = CaughtHostError([&] { bench.Create(kBBMark); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.file, "BBMgr_Skip_BBMark");
            EXPECT_EQ(e.message, "Bad Block Marker Offset is past the mark table");
            EXPECT_EQ(bench.Host().LiveAllocations(), 0u);  // no table taken
            EXPECT_EQ(bench.Scheme().GetSpecialBBmark(), nullptr);
            continue;
        }
        BadBlockMgr& s = bench.Create(kBBMark);
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        EXPECT_EQ(TableOf(s), c.table);
    }
}

TEST(BBMarkTable, MissingOffsetAndUnknownBusWidthStop) {
    {
        SchemeBench bench(Bus(16));
        const auto e = CaughtHostError([&] { bench.Create(kBBMark); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "BBMgr_Skip_BBMark");
        EXPECT_EQ(e.message, "Missing parameter: Bad Block Marker Offset");
    }
    {
        SchemeBench bench(Bus(32));
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        const auto e = CaughtHostError([&] { bench.Create(kBBMark); });
        EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
    }
}

TEST(FixedMarkTables, OwqAndCorbelinByBusWidth) {
    const Table owq = {3, 3, 0, 0, 0, 3, 15};
    const struct {
        u32 id;
        u8 width;
        Table table;  // empty: refused
        const char* message;
    } cases[] = {
        {kOwq, 8, owq, nullptr},
        {kOwq, 16, owq, nullptr},
        {kOwq, 32, {}, "device\tdata width specified niether 16\tnor\t8!?"},
        {kCorbelin, 8, Expect(64, {{5, 3}}), nullptr},
        {kCorbelin, 16, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " on " + std::to_string(c.width) + " bits");
        SchemeBench bench(Bus(c.width));
        if (c.table.empty()) {
            sim::console::Clear();
            const auto e = CaughtHostError([&] { bench.Create(c.id); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
            continue;
        }
        BadBlockMgr& s = bench.Create(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        EXPECT_EQ(TableOf(s), c.table);
    }
}

TEST(FixedMarkTables, CorbelinRefusesASixteenBitBusBeforeTheBaseInitialize) {
    SchemeBench bench(Bus(16));
    BadBlockMgr& s = bench.Construct(kCorbelin);
    sim::console::Clear();
    const auto e = CaughtHostError([&] { s.Initialize(); });
    EXPECT_EQ(e.file, "BBMgr_Corbelin_Nav_Skip");
    EXPECT_EQ(sim::console::Text().find("BadBlockMgr: _BB_DEBUG"), std::string::npos);
    EXPECT_EQ(CaughtHostError([&] { s.NewDevicesNotify(); }).message, "not intialized");
    // A second try refuses again rather than keeping a table from the first.
    EXPECT_EQ(CaughtHostError([&] { s.Initialize(); }).file, "BBMgr_Corbelin_Nav_Skip");
}

struct TableScheme {
    u32 id;
    u8 width;
    const char* unit;
};
const TableScheme kTableSchemes[] = {{kBBMark, 16, "BBMgr_Skip_BBMark"},
                                     {kOwq, 16, "BBMgr_OWQ_KTRV4C"},
                                     {kCorbelin, 8, "BBMgr_Corbelin_Nav_Skip"}};

TEST(MarkTableLife, MadeOnceKeptByASecondInitializeAndReleasedWithTheScheme) {
    for (const TableScheme& t : kTableSchemes) {
        SCOPED_TRACE(t.unit);
        SchemeBench bench(Bus(t.width));
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        BadBlockMgr& s = bench.Create(t.id);
        const u16* first = s.GetSpecialBBmark();
        ASSERT_NE(first, nullptr);
        const u64 calls = bench.Host().AllocCalls();
        bench.Host().SetSetting("Bad Block Marker Offset", 9);
        s.Initialize();
        EXPECT_EQ(s.GetSpecialBBmark(), first);
        EXPECT_EQ(bench.Host().AllocCalls(), calls);
        EXPECT_EQ(bench.Host().LiveAllocations(), 1u);
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

TEST(MarkTableLife, NoHostMemoryStopsInitializeNamingTheTable) {
    for (const TableScheme& t : kTableSchemes) {
        SCOPED_TRACE(t.unit);
        SchemeBench bench(Bus(t.width));
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        BadBlockMgr& s = bench.Construct(t.id);
        bench.Host().FailAllocAt(1);
        const auto e = CaughtHostError([&] { s.Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, t.unit);
        EXPECT_EQ(e.message, "Not enough memory for the special bad block mark table");
        EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
    }
}

TEST(OwqRejection, BadBlockOneOnDutTwoRejectsThatSocket) {
    SchemeBench bench(Geometry::Small());
    bench.Create(kOwq);
    EXPECT_EQ(bench.PowerUp(BadLists{{{5}, {}, {1, 7}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("IFBS"), (std::vector<std::string>{"\tIFBS block of DUT3\tis bad\n"}));
    EXPECT_TRUE(bench.LogLines("Block 0 is bad").empty());
    EXPECT_TRUE(bench.LogLines("Required good block area").empty());
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x4, 0, 0}));
}

TEST(OwqRejection, BadBlockZeroIsReportedByTheBaseAndAgainAsMbbs) {
    SchemeBench bench(Geometry::Small());
    bench.Create(kOwq);
    EXPECT_EQ(bench.PowerUp(BadLists{{{}, {0, 1}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("Block 0 is bad on Skt3").size(), 1u);
    EXPECT_EQ(bench.LogLines("\tMBBS block of DUT2\tis bad\n").size(), 1u);
    EXPECT_EQ(bench.LogLines("\tIFBS block of DUT2\tis bad\n").size(), 1u);
    const std::vector<sim::DutFailRecord> expected = {
        {READ, 0x2, 0, 1}, {READ, 0x2, 0, 0}, {READ, 0x2, 0, 0}};
    EXPECT_EQ(bench.Host().DutFails(), expected);
}

TEST(OwqRejection, NoSocketLeftAnswersOne) {
    SchemeBench bench(Geometry::Small(), 0x1);
    bench.Create(kOwq);
    bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(bench.PowerUp(BadLists{{{1}, {}, {}, {}}}).badBlocksRead, 1u);
}

// The engine's scan through the scheme's table on this device: a block is bad
// only when every compared word carries a mark.
TEST(MarkTableScan, BadOnlyWhenEveryComparedWordIsMarked) {
    const struct {
        const char* name;
        u32 id;
        std::vector<std::pair<const char*, u32>> settings;
        std::vector<u32> allWords;  // the compared words
        u16 ignoredMark;            // a mark the table does not see (0: none)
    } cases[] = {
        {"0x3c, words 0, 5 and 9", kBBMark, {{"Bad Block Marker Offset", 9}}, {0, 5, 9}, 0},
        {"0x92, low bytes of words 0, 1 and 5", kOwq, {}, {0, 1, 5}, 0x00FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig::EngineRig r(rig::ThisDevice());
        r.host.SetSetting("Bad block handling type", c.id);
        for (const auto& [name, v] : c.settings) r.host.SetSetting(name, v);
        r.SetFactoryBad(1, {40});                                      // every spare word
        for (size_t k = 0; k + 1 < c.allWords.size(); ++k) r.MarkSpareWord(0, 10, 0, c.allWords[k], 0x0000);
        for (u32 w : c.allWords) r.MarkSpareWord(0, 11, 1, w, 0x0000);  // page 1 alone
        for (u32 w : c.allWords) r.MarkSpareWord(2, 12, 0, w, c.ignoredMark);
        r.MarkSpareWord(3, 13, 0, 3, 0x0000);                          // a word outside the table
        r.StartPowered();
        const u8* info = r.engine->PrimaryBadBlockInfo();
        EXPECT_EQ(info[10], 0x0) << "some words";
        EXPECT_EQ(info[11], 0x1) << "all words";
        EXPECT_EQ(info[12], c.ignoredMark ? 0x0 : 0x4);
        EXPECT_EQ(info[13], 0x0);
        EXPECT_EQ(info[40], 0x2) << "factory bad";
        EXPECT_EQ(std::count_if(info, info + 2048, [](u8 v) { return v != 0; }), c.ignoredMark ? 2 : 3);
    }
}

}  // namespace
