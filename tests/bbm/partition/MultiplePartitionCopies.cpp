// The multiple partition copies of the Qualcomm Multiple Partition style:
// their partition settings, program list walk, maps, short-partition lines,
// mark tables and traces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionNaming;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kQmp = 0x1a, kBrcm = 0xe7;

struct Copy {
    u32 id;
    const char* notEnoughLine;  // partition 0 short on DUT index 1
    PartitionNaming naming;
};

const Copy kCopies[] = {
    {kBrcm, "Not enough blocks in partition 0 on SKT 3 \n", {}},
};

std::vector<u32> Deselected(const SchemeBench& bench) {
    return testsupport::ProgramListDeselected(bench.Host(), bench.Geo().devBlocks);
}
}  // namespace

// Partition [10, 19] with 8 data blocks: every copy trims list 1 to blocks
// 10-17, skips inside the partition per socket, and reports the socket whose
// three bad blocks leave too few with its own line.
TEST(MultiplePartitionCopies, OnePartitionMapsAndTheShortPartitionLine) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 10, 19, 8}}, c.naming);
        bench.Create(c.id);
        std::vector<u32> deselected = testsupport::BlockRange(0, 9);
        for (u32 b : testsupport::BlockRange(18, 2047)) deselected.push_back(b);
        EXPECT_EQ(Deselected(bench), deselected);

        const size_t before = bench.Host().EventLog().size();
        const auto answers = bench.PowerUp(BadLists{{{12, 13}, {12, 13, 15}, {}, {}}});
        EXPECT_EQ(answers.badBlocksRead, 0u);
        EXPECT_EQ(bench.LogLines("Not enough blocks"), std::vector<std::string>{c.notEnoughLine});
        EXPECT_GT(bench.Host().EventLog().size(), before);
        ASSERT_EQ(bench.Host().DutFails().size(), 1u);
        EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
        const u32 dut0[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
        const u32 dut1[] = {10, 11, 14, 16, 17, 18, 19, 20, 21, 22};
        for (u32 log = 10; log <= 19; ++log)
            EXPECT_EQ(bench.Translate(log), (Phys{dut0[log - 10], dut1[log - 10], log, log})) << log;
        EXPECT_EQ(bench.Translate(9), (Phys{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
    }
}

// Scheme 0xe7 is 0x1a in every answer but for its trace lines.
TEST(MultiplePartitionCopies, BrcmEccIsTheQualcommMultiplePartitionStyle) {
    struct Run {
        std::vector<std::array<u32, 4>> selections;  // set, list, sector, value
        u32 updates = 0;
        std::vector<u16> table;
        std::vector<Phys> maps;
        std::vector<std::string> log;
        std::vector<sim::DutFailRecord> fails;
        std::string console, dtor;
    };
    const auto run = [](u32 id) {
        Run r;
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 4, 9, 3}, {1, 20, 29, 5}});
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        bench.Host().SetSetting("Bad Block Mark Masks", 2);
        sim::console::Clear();
        BadBlockMgr& s = bench.Construct(id);
        const size_t first = bench.Host().EventLog().size();
        s.Initialize();
        bench.PowerUp(BadLists{{{5, 21}, {4, 5, 6, 7}, {}, {29}}});
        r.console = sim::console::Text();
        for (const sim::SelectionCall& c : bench.Host().SelectionCalls())
            r.selections.push_back({c.set, c.list, c.sector, c.value});
        r.updates = bench.Host().SelectionUpdates();
        r.table.assign(s.GetSpecialBBmark(), s.GetSpecialBBmark() + 128);
        for (u32 log = 0; log < 40; ++log) r.maps.push_back(bench.Translate(log));
        r.log = bench.LogSince(first);
        r.fails = bench.Host().DutFails();
        sim::console::Clear();
        bench.Destroy();
        r.dtor = sim::console::Text();
        return r;
    };
    const Run qmp = run(kQmp), brcm = run(kBrcm);
    EXPECT_EQ(brcm.selections, qmp.selections);
    EXPECT_EQ(brcm.updates, 16u);
    EXPECT_EQ(brcm.table, qmp.table);
    EXPECT_EQ(brcm.maps, qmp.maps);
    EXPECT_EQ(brcm.log, qmp.log);
    EXPECT_EQ(brcm.fails, qmp.fails);
    EXPECT_EQ(brcm.console, "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n" + qmp.console);
    EXPECT_EQ(brcm.dtor, "BBMgr_QMP_BRCM_ECC Destruct()\n" + qmp.dtor);
}
