// Partition tables whose Start-End ranges overlap, on the schemes whose maps
// come from the shared partition walk: "Qualcomm Multiple Partition style"
// (0x1a), "Skip MPF KWNR" (0xed), "BroadCom XOR Remapping" (0x56) and
// "Generic Multiple Partition" (0x74). A table may give a partition an End
// past the next one's Start; only a walk that bad blocks push onto the next
// partition's data fails its socket, as a walk past its own End does.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionSlot;

namespace {
constexpr u32 kNo = 0xFFFFFFFF;

struct Scheme {
    const char* name;
    u32 id;
    Geometry geometry;
    const char* socket0;  // how the short-partition line names DUT index 0
    // The device block of a block of the scheme's partition numbering.
    std::function<u32(u32)> device;
};

Geometry BroadcomDevice() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}

const Scheme kSchemes[] = {
    {"Qualcomm Multiple Partition style", 0x1a, Geometry{}, "SKT 4", [](u32 b) { return b; }},
    {"Skip MPF KWNR", 0xed, Geometry{}, "DUT4", [](u32 b) { return b; }},
    // Remapped blocks below 32 are device blocks 2016 on, XOR 2016.
    {"BroadCom XOR Remapping", 0x56, BroadcomDevice(), "DUT4", [](u32 b) { return b ^ 2016; }},
    {"Generic Multiple Partition", 0x74, Geometry{}, "DUT4", [](u32 b) { return b; }},
};

struct Expected {
    u32 log;
    int dut;
    u32 phys;  // in the scheme's numbering
};

struct Case {
    const char* name;
    std::vector<PartitionSlot> slots;
    BadLists bad;  // in the scheme's numbering
    u8 failedDuts;
    std::vector<Expected> maps;
};

// [10, 29] holds 10 blocks of data, [20, 40] 5 from 20 on: the first
// partition's End lies inside the second.
const std::vector<PartitionSlot> kOverlap = {{0, 10, 29, 10}, {1, 20, 40, 5}};

const Case kCases[] = {
    {"no bad block: both programmed in place", kOverlap, {}, 0, {{15, 0, 15}, {19, 0, 19}, {20, 0, 20}, {24, 0, 24}}},
    {"bad blocks 10-14 would put logical 15 on block 20, the second partition's first",
     kOverlap,
     {{{10, 11, 12, 13, 14}, {}, {}, {}}},
     0x1,
     {{15, 1, 15}, {20, 1, 20}}},
    {"the first partition's data stay below the second's Start",
     {{0, 10, 29, 8}, {1, 20, 40, 5}},
     {{{}, {12, 13}, {}, {}}},
     0,
     {{11, 1, 11}, {12, 1, 14}, {17, 1, 19}, {20, 1, 20}}},
    {"the second partition's own bad blocks", kOverlap, {{{}, {}, {20, 21}, {}}}, 0, {{19, 2, 19}, {20, 2, 22}}},
    {"a partition without data does not bound the walk",
     {{0, 10, 29, 10}, {1, 20, 21, 0}, {2, 25, 40, 5}},
     {{{}, {}, {}, {10, 11, 12, 13, 14}}},
     0,
     {{19, 3, 24}, {25, 3, 25}}},
    {"past the third partition's Start", {{0, 10, 29, 10}, {1, 20, 21, 0}, {2, 25, 40, 5}},
     {{{10, 11, 12, 13, 14, 20}, {}, {}, {}}},
     0x1,
     {}},
};

BadLists OnDevice(const Scheme& s, const BadLists& lists) {
    BadLists out;
    for (int i = 0; i < 4; ++i)
        for (u32 b : lists[i]) out[i].push_back(s.device(b));
    return out;
}

// Physical blocks that two selected logical blocks of socket dut map to.
std::vector<u32> DoublyProgrammed(SchemeBench& bench, int dut) {
    std::set<u32> seen;
    std::vector<u32> twice;
    for (u32 b = 0; b < bench.Geo().devBlocks; ++b) {
        if (!bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) continue;
        const u32 phys = bench.Translate(b)[size_t(dut)];
        if (phys != kNo && !seen.insert(phys).second) twice.push_back(phys);
    }
    return twice;
}
}  // namespace

TEST(OverlappingPartitions, OnlyAWalkOntoTheNextPartitionsDataFailsItsSocket) {
    for (const Scheme& s : kSchemes) {
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            SchemeBench bench(s.geometry);
            testsupport::SetPartitions(bench.Host(), c.slots);
            const testsupport::PartitionNaming naming;
            for (u32 k = 0; k < naming.slots; ++k) bench.Host().SetSetting(naming.Name(k, "Attribute"), k + 1);
            bench.SetPatternImage(1);
            bench.Create(s.id);
            EXPECT_EQ(bench.PowerUp(OnDevice(s, c.bad)).badBlocksRead, 0u);

            std::vector<sim::DutFailRecord> fails;
            std::vector<std::string> lines;
            if (c.failedDuts) {
                fails.push_back({READ, c.failedDuts, 0, 1});
                lines.push_back(std::string("Not enough blocks in partition 0 on ") + s.socket0 + " \n");
            }
            EXPECT_EQ(bench.Host().DutFails(), fails);
            EXPECT_EQ(bench.LogLines("Not enough"), lines);
            for (const Expected& e : c.maps)
                EXPECT_EQ(bench.Translate(e.log)[size_t(e.dut)], s.device(e.phys)) << "logical " << e.log;
            // A socket fails exactly where its maps would program a block twice.
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(DoublyProgrammed(bench, i).empty(), !(c.failedDuts & (1u << i))) << "DUT index " << i;
        }
    }
}
