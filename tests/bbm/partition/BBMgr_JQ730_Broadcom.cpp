// Scheme "BroadCom XOR Remapping" (ID 0x56): partitions, logical blocks and
// the skipping of bad blocks in the permuted numbering, maps in device blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kBroadcom = 0x56;
constexpr u32 kNo = 0xFFFFFFFF;

// 16-bit devices of 64 pages of mainWords + mainWords / 32 words.
Geometry Device(u32 blocks, u32 mainWords) {
    Geometry g;
    g.devBlocks = g.imgBlocks = blocks;
    g.mainWords = mainWords;
    g.spareWords = mainWords / 32;
    return g;
}

Phys All(u32 b) { return {b, b, b, b}; }

// Logical v of [start, end]: the (n+1)-th remapped block from start that is
// not bad, as a device block (remapped XOR mask); bad holds device blocks.
u32 Expected(const std::set<u32>& bad, u32 start, u32 v, u32 mask) {
    // Callers must pass v >= start, because v - start is unsigned and would wrap. With bad {2017},
    // start 0, v 1 and mask 2016, position 0 is block 2016 and counts as good, position 1 is block
    // 2017 and is passed over, and position 2 returns 2018. The partition's end is not checked
    // here.
    u32 pos = start;
    for (u32 n = 0;; ++pos) {
        if (bad.count(pos ^ mask)) continue;
        // n counts good blocks only, and the old n is compared, so v equal to start returns the
        // first good block.
        if (n++ == v - start) return pos ^ mask;
    }
}

// Keeps the sectors of the calls that set a selection, in call order. Recorded calls without the
// set flag are dropped, so an empty result means that no selection was edited.
std::vector<u32> SettingsUpdates(const SchemeBench& bench) {
    std::vector<u32> sets;
    for (const auto& c : bench.Host().SelectionCalls())
        if (c.set) sets.push_back(c.sector);
    return sets;
}
}  // namespace

// The pairs show one mask per geometry: 2032 for 2048-word pages, 2016 for 1024-word pages, and
// 992 when such a device has 1024 blocks. For example, 100 XOR 2016 is 1924. XOR undoes itself,
// which pairs such as 0 to 2032 and 2032 to 0 check.
TEST(JQ730Broadcom, ConvertsByXorOnThisDeviceAndOnA1024WordPage) {
    struct Case {
        Geometry geometry;
        std::vector<std::pair<u32, u32>> remappedToDevice;
        const char* console;
    };
    const std::vector<Case> cases = {
        {Geometry{}, {{0, 2032}, {15, 2047}, {16, 2016}, {2032, 0}, {2047, 15}},
         "m_dev_blocks = 2048, m_dwStartOffset = 0x   0\n"},
        {Device(2048, 1024), {{0, 2016}, {1, 2017}, {31, 2047}, {32, 1984}, {100, 1924}, {2016, 0}},
         "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n"},
        {Device(1024, 1024), {{0, 992}, {31, 1023}, {992, 0}, {1023, 31}},
         "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n"},
        // 4 GiB: a 32-bit size would wrap to 0 and pick the smallest device's offset.
        {Device(16384, 2048), {{0, 2032}, {2032, 0}, {2047, 15}}, "m_dev_blocks = 16384, m_dwStartOffset = 0x   0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        SchemeBench bench(c.geometry);
        // The 16384-block device gets a partition ending at 2047, because remapped blocks beyond
        // the permuted range make Initialize stop.
        const u32 last = std::min(c.geometry.devBlocks, 2048u) - 1;
        SetPartitions(bench.Host(), {{0, 0, last, last - 8}});
        sim::console::Clear();
        bench.Create(kBroadcom);
        EXPECT_NE(sim::console::Text().find(c.console), std::string::npos) << sim::console::Text();
        // With empty lists nothing is skipped, so Translate gives the bare XOR.
        bench.PowerUp(BadLists{});
        for (auto [v, p] : c.remappedToDevice) EXPECT_EQ(bench.Translate(v), All(p)) << v;
    }
}

TEST(JQ730Broadcom, SkipsBadBlocksInTheRemappedNumbering) {
    SchemeBench bench(Device(2048, 1024));
    SetPartitions(bench.Host(), {{0, 0, 9, 8}});
    bench.Create(kBroadcom);
    // Length 8 keeps image blocks 0 to 7: the program list is in logical numbers, not in the
    // device blocks 2016 to 2023.
    EXPECT_EQ(testsupport::ProgramListDeselected(bench.Host(), 2048), testsupport::BlockRange(8, 2047));
    bench.PowerUp(BadLists{{{2017}, {}, {}, {}}});
    // Device block 2017 is remapped 1, so logical 1 moves to remapped 2, which is block 2018, and
    // logical 7 ends at remapped 8, block 2024, still inside [0, 9].
    const u32 dut0[] = {2016, 2018, 2019, 2020, 2021, 2022, 2023, 2024};
    for (u32 v = 0; v < 8; ++v) EXPECT_EQ(bench.Translate(v), (Phys{dut0[v], 2016 + v, 2016 + v, 2016 + v})) << v;
    EXPECT_TRUE(bench.Host().DutFails().empty());
    // Block 10 is past the End of 9: Translate answers kNo for the four sockets and raises no host
    // error.
    EXPECT_EQ(bench.Translate(10), All(kNo));
    EXPECT_EQ(bench.Scheme().HasSpecialBBmark(), 0u);
    EXPECT_EQ(bench.Scheme().GetSpecialBBmark(), nullptr);
}

TEST(JQ730Broadcom, TheDeviceOrderOfTheListDoesNotMatter) {
    // Device order 5 < 1990 < 2017 is remapped order 2021 > 6 > 1: the walk needs it sorted.
    const std::set<u32> bad = {5, 1990, 2017, 1985};
    SchemeBench bench(Device(2048, 1024));
    SetPartitions(bench.Host(), {{0, 0, 39, 30}, {1, 2000, 2047, 40}});
    bench.Create(kBroadcom);
    // The set iterates in ascending device order, so the list arrives as 5, 1985, 1990, 2017,
    // which is 2021, 33, 38, 1 in remapped numbers. Socket 3 gets its two blocks in descending
    // device order instead.
    const std::vector<u32> list(bad.begin(), bad.end());
    bench.PowerUp(BadLists{{list, {1985, 1990}, {}, {2017, 5}}});
    for (u32 v = 0; v < 30; ++v) EXPECT_EQ(bench.Translate(v)[0], Expected(bad, 0, v, 2016)) << v;
    for (u32 v = 2000; v < 2040; ++v) EXPECT_EQ(bench.Translate(v)[0], Expected(bad, 2000, v, 2016)) << v;
    for (u32 v = 0; v < 30; ++v) EXPECT_EQ(bench.Translate(v)[1], Expected({1985, 1990}, 0, v, 2016)) << v;
    EXPECT_EQ(bench.Translate(1)[3], 2018u);
    // Block 5 is remapped 2021, so logical 2021 moves on to remapped 2022, device block 6. Block
    // 2017 is remapped 1, in the other partition, and does not add to this shift.
    EXPECT_EQ(bench.Translate(2021)[3], Expected({5, 2017}, 2000, 2021, 2016));
}

TEST(JQ730Broadcom, TooManyBadBlocksInTheRemappedPartitionReportTheSocket) {
    SchemeBench bench(Device(2048, 1024));
    // Ten blocks for a Length of 8 leave two spares, so three bad blocks are one too many.
    SetPartitions(bench.Host(), {{0, 0, 9, 8}});
    bench.Create(kBroadcom);
    // Device blocks 2016, 2018, 2024 are remapped 0, 2 and 8, inside [0, 9].
    bench.PowerUp(BadLists{{{}, {2016, 2018, 2024}, {}, {}}});
    // The text names socket index 1 as DUT3, while the fail record below identifies it by its bit,
    // 0x2.
    EXPECT_EQ(bench.LogLines("Not enough"), std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"});
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
}

TEST(JQ730Broadcom, ASlotThatDoesNotConvertIntoTheDeviceStopsBeforeAnyListEdit) {
    struct Case {
        Geometry geometry;
        std::vector<PartitionSlot> slots;
        const char* message;
    };
    const std::vector<Case> cases = {
        // 1 GiB: remapped blocks from 2048 on lie past the permuted 512 MiB.
        {Device(4096, 2048), {{0, 0, 99, 90}, {1, 2048, 2100, 40}}, "QMP Partition 2 does not convert into the device."},
        // 64 MiB: every remapped block lands past the device.
        {Device(512, 1024), {{0, 10, 20, 5}}, "QMP Partition 1 does not convert into the device."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), c.slots);
        bench.Construct(kBroadcom);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_JQ730_Broadcom");
        // In the first case slot 0 converts without trouble, yet it is not selected either: the
        // bad slot is found before the first edit.
        EXPECT_TRUE(SettingsUpdates(bench).empty());
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    }
}

TEST(JQ730Broadcom, DestructorLineAndEveryAllocationBack) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 9, 8}});
    bench.Create(kBroadcom);
    bench.PowerUp(BadLists{{{2033}, {}, {}, {}}});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_JQ730_Broadcom: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

TEST(JQ730Broadcom, AFailedAllocationOfARemappedListStops) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 9, 8}});
    bench.Construct(kBroadcom);
    bench.Host().FailAllocAt(5);  // four maps, then the first list
    const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Not enough memory for the remapped bad blocks of SKT 4");
}

TEST(JQ730Broadcom, AHostAnsweringNoSocketLeftFailsTheNotify) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 0, 9, 8}});
    bench.Create(kBroadcom);
    // Three bad blocks against two spares cause a fail report. The scripted answer 0 means that no
    // socket is left, which PowerUp has to return as 1 in badBlocksRead.
    bench.Host().ScriptDutFailAnswers({0});
    // Device blocks 2032-2034 are remapped 0-2.
    EXPECT_EQ(bench.PowerUp(BadLists{{{2032, 2033, 2034}, {}, {}, {}}}).badBlocksRead, 1u);
}
