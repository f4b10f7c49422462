// Schemes "Generic Multiple Partition" (0x74), "X-Loader Skip" (0x72) and
// "NFC MPF" (0x81): exact selection of each partition's data, the maps, the
// mark tables and the zero fill.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "LM_Phapi.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "base/BBMgr_NFC_ECC_Multiple_Partition.h"
#include "base/BBMgr_X-Loader_Skip.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kGeneric = 0x74, kXLoader = 0x72, kNfc = 0x81;
constexpr u32 kNo = 0xFFFFFFFF;
const u32 kFamily[] = {kGeneric, kXLoader, kNfc};

std::vector<u32> Selected(const SchemeBench& bench) {
    std::vector<u32> out;
    for (u32 b = 0; b < bench.Geo().devBlocks; ++b)
        if (bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) out.push_back(b);
    return out;
}

std::vector<u16> TableUpToEnd(const u16* t) {
    std::vector<u16> v;
    for (; *t != BBMK_END; ++t) v.push_back(*t);
    v.push_back(BBMK_END);
    return v;
}

Geometry EightBit() {
    Geometry g = Geometry::Small(64, 8);
    g.width = 8;
    g.mainWords = 512;
    g.spareWords = 16;
    return g;
}
}  // namespace

TEST(GenericMpf, SlotsWithAFreeOneBetweenSelectExactlyTheirData) {
    for (u32 id : kFamily) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {{1, 10, 19, 8}, {3, 30, 39, 4}});
        bench.Create(id);
        EXPECT_EQ(Selected(bench), (std::vector<u32>{10, 11, 12, 13, 14, 15, 16, 17, 30, 31, 32, 33}));
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
        // Every block deselected first, in ascending order, then the data selected.
        const auto& calls = bench.Host().SelectionCalls();
        ASSERT_EQ(calls.size(), 2048u + 12u);
        for (u32 b = 0; b < 2048; ++b) ASSERT_EQ(calls[b].sector, b);
        EXPECT_EQ(calls[2048].sector, 10u);
        EXPECT_EQ(calls[2048].value, 1u);

        bench.PowerUp(BadLists{{{12, 13}, {31}, {}, {25}}});
        EXPECT_EQ(bench.Translate(12), (Phys{14, 12, 12, 12}));
        EXPECT_EQ(bench.Translate(17), (Phys{19, 17, 17, 17}));
        EXPECT_EQ(bench.Translate(31), (Phys{31, 32, 31, 31}));
        EXPECT_EQ(bench.Translate(25), (Phys{kNo, kNo, kNo, kNo}));
        EXPECT_TRUE(bench.Host().DutFails().empty());
    }
}

TEST(GenericMpf, NoUsedSlotLeavesNothingSelectedAndNothingMapped) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {});
    bench.Create(kGeneric);
    EXPECT_TRUE(Selected(bench).empty());
    bench.PowerUp(BadLists{});
    for (u32 log : {0u, 1000u, 2047u}) EXPECT_EQ(bench.Translate(log), (Phys{kNo, kNo, kNo, kNo}));
}

TEST(GenericMpf, StartAndLengthAreCheckedAgainstTheDeviceAfterEverythingWasDeselected) {
    struct Case {
        const char* name;
        std::vector<PartitionSlot> slots;
        const char* message;  // null: accepted
    };
    const Case cases[] = {
        {"data up to the device end", {{0, 2000, 2047, 48}}, nullptr},
        {"one block more", {{0, 2000, 2047, 49}}, "Partition Length is invalid value."},
        {"start past the device", {{2, 2049, kNo, 0}}, "Partition Start Address is invalid value."},
        {"start negative", {{0, 0x80000000, kNo, 1}}, "Partition Start Address is invalid value."},
        {"start + length negative", {{0, 10, kNo, 0x7FFFFFFF}}, "Partition Length is invalid value."},
        {"length beyond the partition", {{0, 4, 9, 3}, {1, 10, 12, 5}}, "QMP Partition 2 Length exceeds End - Start + 1."},
        {"end below start", {{5, 40, 30, 1}}, "QMP Partition 6 End is below its Start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetPartitions(bench.Host(), c.slots);
        if (!c.message) {
            bench.Create(kGeneric);
            EXPECT_EQ(Selected(bench).size(), 48u);
            continue;
        }
        const auto e = CaughtHostError([&] { bench.Create(kGeneric); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_GenericMPF");
        EXPECT_GE(bench.Host().SelectionCalls().size(), 2048u);
        EXPECT_EQ(Selected(bench), (c.slots.size() == 2 ? std::vector<u32>{4, 5, 6} : std::vector<u32>{}));
    }
}

TEST(GenericMpf, ShortPartitionNamesTheDutDirectlyAfterTheWord) {
    SchemeBench bench;
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    bench.Create(kGeneric);
    bench.Host().ScriptDutFailAnswers({0});
    const size_t before = bench.Host().EventLog().size();
    EXPECT_EQ(bench.PowerUp(BadLists{{{12, 13, 15}, {}, {}, {}}}).badBlocksRead, 1u);
    const auto lines = bench.LogSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Not enough blocks in partition 0 on DUT4 \n"), 1);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x1, 0, 1}));
}

TEST(GenericMpf, MarkTablesByMainAreaAndBus) {
    struct Case {
        const char* name;
        u32 id;
        Geometry geometry;
        u32 has;
        std::vector<u16> table;  // up to the end code
        u32 fill;
    };
    const Case cases[] = {
        {"0x74 this device", kGeneric, Geometry{}, 0, {1, 0, 0, 0, 0, 1, 15}, 0},
        {"0x72 this device", kXLoader, Geometry{}, 0, {1, 0, 0, 0, 0, 1, 15}, 0},
        {"0x81 this device", kNfc, Geometry{}, 1, {1, 0, 0, 0, 0, 1, 15}, 1},
        {"0x74 8-bit 512", kGeneric, EightBit(), 1, {3, 0, 0, 0, 0, 3, 15}, 0},
        {"0x74 16-bit 256 words", kGeneric, Geometry::Small(64, 8), 1, {1, 0, 0, 0, 0, 1, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetPartitions(bench.Host(), {});
        BadBlockMgr& s = bench.Create(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), c.has);
        EXPECT_EQ(s.FillBadBlocksWithZeros(), c.fill);
        EXPECT_EQ(s.EraseBadBlockBeforeFillWithZeros(), 0u);
        ASSERT_NE(s.GetSpecialBBmark(), nullptr);
        EXPECT_EQ(TableUpToEnd(s.GetSpecialBBmark()), c.table);
    }
    // NFC MPF on an 8-bit bus: spare bytes 0 and 53 of 64 entries.
    SchemeBench bench(EightBit());
    SetPartitions(bench.Host(), {});
    const u16* t = bench.Create(kNfc).GetSpecialBBmark();
    std::vector<u16> expected(64, BBMK_SKIP);
    expected[0] = expected[53] = BBMK_AND_LOW;
    expected[54] = BBMK_END;
    EXPECT_EQ(std::vector<u16>(t, t + 64), expected);
}

TEST(GenericMpf, ABusOfAnotherWidth) {
    Geometry g = Geometry::Small(64, 8);
    g.width = 32;
    {
        SchemeBench bench(g);
        SetPartitions(bench.Host(), {{0, 10, 19, 8}});
        const auto e = CaughtHostError([&] { bench.Create(kGeneric); });
        EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
        EXPECT_EQ(e.file, "BBMgr_GenericMPF");
        EXPECT_EQ(Selected(bench).size(), 8u);  // after the list was built
    }
    SchemeBench bench(g);
    const u32 live = LM_Phapi::AlignedBufLive();
    sim::console::Clear();
    const auto e = CaughtHostError([&] { bench.Construct(kNfc); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(e.file, "BBMgr_NFC_ECC_Multiple_Partition");
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), live);
    // The constructed bases unwind with their own lines.
    EXPECT_EQ(sim::console::Text(), "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// X-Loader Skip places and selects as Generic Multiple Partition, and
// Qualcomm MSM6100 style as Skip Bad Blocks.
TEST(GenericMpf, SameIdsPlaceAlike) {
    const BadLists bad{{{3, 12, 13}, {20}, {}, {1, 2, 31}}};
    const std::pair<u32, u32> pairs[] = {{kXLoader, kGeneric}, {0x06, 0x01}};
    for (const auto& [id, like] : pairs) {
        SCOPED_TRACE(id);
        SchemeBench a, b;
        for (SchemeBench* bench : {&a, &b}) {
            SetPartitions(bench->Host(), {{0, 10, 19, 8}, {2, 20, 39, 18}});
            bench->Create(bench == &a ? id : like);
            bench->PowerUp(bad);
        }
        EXPECT_EQ(Selected(a), Selected(b));
        for (u32 log = 0; log < 64; ++log) EXPECT_EQ(a.Translate(log), b.Translate(log)) << log;
    }
}

TEST(GenericMpf, DestructorLinesAndNothingLeftAllocated) {
    const std::pair<u32, const char*> cases[] = {
        {kGeneric, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {kXLoader, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
        {kNfc, "BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
    };
    for (const auto& [id, text] : cases) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 10, 19, 8}});
        BadBlockMgr& s = bench.Create(id);
        s.Initialize();  // a second one keeps maps and table
        bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
        EXPECT_EQ(bench.Host().LiveAllocations(), 5u);
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Text(), text);
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

TEST(GenericMpf, ClassesAndPartitionUse) {
    {
        SchemeBench bench;
        SetPartitions(bench.Host(), {{3, 10, 19, 8}});
        auto& nfc = dynamic_cast<BBMgr_NFC_ECC_Multiple_Parition&>(bench.Create(kNfc));
        EXPECT_TRUE(nfc.IsPartitionUsed(3));
        EXPECT_FALSE(nfc.IsPartitionUsed(0));
    }
    SchemeBench bench;
    SetPartitions(bench.Host(), {});
    EXPECT_NE(dynamic_cast<BBMgr_XLoader_Skip*>(&bench.Create(kXLoader)), nullptr);
}
