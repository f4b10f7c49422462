// The multiple partition copies of the Qualcomm Multiple Partition style:
// their partition settings, program list walk, maps, short-partition lines,
// mark tables and traces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "PartitionSettings.h"
#include "base/QmpPartitionScheme.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionNaming;
using testsupport::SetPartitions;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kQmp = 0x1a, kInfinion = 0x88, kOmap = 0xd9, kMarvell = 0x69, kBelvane = 0xbe, kBrcm = 0xe7;
// Translate answers this for a socket that has no physical block for the asked logical block, so
// one Phys can mix it with real block numbers.
constexpr u32 kNo = 0xFFFFFFFF;
// 0x88 looks its slots up under this prefix. A bench filled with the default names alone makes its
// Create stop on a missing setting.
const PartitionNaming kImpNaming{"IMP Partition "};

struct Copy {
    u32 id;
    // The number printed is 4 minus the DUT index, so index 1 reads 3. The blank before the line
    // break is part of the compared text.
    const char* notEnoughLine;  // partition 0 short on DUT index 1
    PartitionNaming naming;
};

const Copy kCopies[] = {
    {kInfinion, "Not enough blocks in partition 0 on DUT3 \n", kImpNaming},
    {kOmap, "Not enough blocks in partition 0 on SKT 3 \n", {}},
    {kMarvell, "Not enough blocks in partition 0 on DUT3 \n", {}},
    {kBelvane, "Not enough blocks in partition 0 on DUT3 \n", {}},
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
        // Data take 8 blocks from Start 10, so 18 is the first block after them. 18 and 19 leave
        // the list too, although they lie inside the partition, as its spares.
        EXPECT_EQ(Deselected(bench), testsupport::BlockRanges({{0, 9}, {18, 2047}}));

        const size_t before = bench.Host().EventLog().size();
        // One bad list per DUT index. The ten blocks must hold 8 of data: two bad blocks on index
        // 0 just fit, three on index 1 leave 7 good ones.
        const auto answers = bench.PowerUp(BadLists{{{12, 13}, {12, 13, 15}, {}, {}}});
        EXPECT_EQ(answers.badBlocksRead, 0u);
        EXPECT_EQ(bench.LogLines("Not enough blocks"), std::vector<std::string>{c.notEnoughLine});
        EXPECT_GT(bench.Host().EventLog().size(), before);
        ASSERT_EQ(bench.Host().DutFails().size(), 1u);
        // The second field is a socket mask: bit 1 set, 0x2, is DUT index 1.
        EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
        // Indexed by logical block minus 10. On index 1 blocks 12, 13 and 15 are jumped, so
        // logical 13 lands on 16 and the last data block, 17, on 20. That is one past End 19 and
        // the reason for the report.
        const u32 dut0[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
        const u32 dut1[] = {10, 11, 14, 16, 17, 18, 19, 20, 21, 22};
        // Runs to End, past the last data block 17: the spares 18 and 19 are off the program list
        // and still mapped, on index 0 to blocks 20 and 21.
        for (u32 log = 10; log <= 19; ++log)
            EXPECT_EQ(bench.Translate(log), (Phys{dut0[log - 10], dut1[log - 10], log, log})) << log;
        EXPECT_EQ(bench.Translate(9), (Phys{kNo, kNo, kNo, kNo}));
        EXPECT_TRUE(bench.SchemeAs<QmpPartitionScheme>().IsPartitionUsed(0));
        EXPECT_FALSE(bench.SchemeAs<QmpPartitionScheme>().IsPartitionUsed(1));
    }
}

TEST(MultiplePartitionCopies, NoSocketLeftMakesTheNotifyFail) {
    for (const Copy& c : kCopies) {
        SCOPED_TRACE(c.id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 10, 19, 8}}, c.naming);
        bench.Create(c.id);
        // Makes the host answer 0 to the fail report, as if no socket were left. It has to be
        // scripted before PowerUp, which raises the report; without it a short socket leaves
        // badBlocksRead at 0, as in the test above.
        bench.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(bench.PowerUp(BadLists{{{}, {12, 13, 15}, {}, {}}}).badBlocksRead, 1u);
    }
}

TEST(MultiplePartitionCopies, DestructorLinesAndNothingLeftAllocated) {
    const std::pair<u32, const char*> cases[] = {
        {kInfinion, "BBMgr_InfinionMPF: dtor\n"},
        {kOmap, "BBMgr_Skip_MPF_OMAP: dtor\n"},
        {kMarvell, "BBMgr_Marvell: dtor\n"},
        {kBelvane, "BBMgr_BelvaneMPF: dtor\n"},
    };
    for (const auto& [id, line] : cases) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {{0, 10, 19, 8}}, id == kInfinion ? kImpNaming : PartitionNaming{});
        bench.Create(id);
        bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
        // Drops the text of construction and power-up, so the comparison sees the destructors
        // alone. They run from the derived class down to its bases, which fixes the order of the
        // lines.
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Text(),
                  std::string(line) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

// The partition settings of 0x88 are its own: a QMP table is not read, a
// missing IMP name is the error.
TEST(MultiplePartitionCopies, InfinionReadsItsOwnPartitionNames) {
    SchemeBench bench;
    // The default names hold a used partition, the IMP names none. If 0x88 read the default ones,
    // the blocks outside 10-17 would be off the list and logical 12 would map to 12.
    SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    SetPartitions(bench.Host(), {}, kImpNaming);
    bench.Create(kInfinion);
    EXPECT_TRUE(Deselected(bench).empty());
    bench.PowerUp(BadLists{});
    EXPECT_EQ(bench.Translate(12), (Phys{kNo, kNo, kNo, kNo}));

    // Setting names count slots from 1, so this removes the Start of slot 0. The slot is unused in
    // the IMP table, yet its setting must exist.
    bench.Host().RemoveSetting("IMP Partition 1 Start");
    const auto e = CaughtHostError([&] { bench.Create(kInfinion); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Missing parameter: IMP Partition 1 Start");
    EXPECT_EQ(e.file, "BBMgr_InfinionMPF");
}

TEST(MultiplePartitionCopies, InfinionNamesARuleBreakingSlotByItsSetting) {
    SchemeBench bench;
    // Slot 1 stays unused between 0 and 2. The message counts from 1, so slot 2 is named as
    // partition 3.
    SetPartitions(bench.Host(), {{0, 10, 19, 8}, {2, 30, 39, 8}}, kImpNaming);
    const auto e = CaughtHostError([&] { bench.Create(kInfinion); });
    EXPECT_EQ(e.message, "IMP Partition 3 is used after an unused partition.");
    // The rule is checked before the first list edit, so the valid partition in slot 0 has left no
    // selection call behind.
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
}

// 0x69's walk: no tail step after a sixteenth partition and no update call;
// a fifteenth partition that is the last still has its tail deselected.
TEST(MultiplePartitionCopies, MarvellWalksWithoutTailAndUpdates) {
    std::vector<testsupport::PartitionSlot> sixteen;
    // Fifteen partitions full of data cover blocks 0-149 without a gap or a spare, so the last
    // slot alone decides what is deselected.
    for (u32 k = 0; k < 15; ++k) sixteen.push_back({k, 10 * k, 10 * k + 9, 10});
    // Copied before the sixteenth slot is added, so it keeps 15 entries. Its last one is then
    // replaced by a partition from 140 with 5 data blocks, which makes 145 the first block of its
    // tail.
    std::vector<testsupport::PartitionSlot> fifteen = sixteen;
    sixteen.push_back({15, 150, 2047, 5});
    fifteen.back() = {14, 140, 2047, 5};
    struct Case {
        const char* name;
        std::vector<testsupport::PartitionSlot> slots;
        std::vector<u32> deselected;
    };
    // In the last row the data are 4-6 and 20-24. The first partition's tail 7-9 and the hole
    // 10-19 join into one deselected range, 7-19.
    const Case cases[] = {
        {"all sixteen used: the blocks after the last data stay selected", sixteen, {}},
        {"fifteen used: those after slot 14's data deselected", fifteen, testsupport::BlockRange(145, 2047)},
        {"two with a hole", {{0, 4, 9, 3}, {1, 20, 29, 5}}, testsupport::BlockRanges({{0, 3}, {7, 19}, {25, 2047}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetPartitions(bench.Host(), c.slots);
        bench.Create(kMarvell);
        EXPECT_EQ(Deselected(bench), c.deselected);
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    }
    // The selected blocks after the sixteenth partition's data are mapped
    // inside it up to its End and to no block after.
    SchemeBench bench;
    SetPartitions(bench.Host(), sixteen);
    bench.Create(kMarvell);
    // Bad block 151 moves index 0 up by one from there on: 160 lands on 161, and 2047 would need
    // block 2048, which a device of 2048 blocks does not have.
    bench.PowerUp(BadLists{{{151}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(160), (Phys{161, 160, 160, 160}));
    EXPECT_EQ(bench.Translate(2047), (Phys{kNo, 2047, 2047, 2047}));
}

namespace {
Geometry Bus(u8 width, u32 mainWords, u32 spareWords) {
    Geometry g = Geometry::Small(64, 8);
    // Page sizes are given in bus words, so 256 main words are a 512-byte page at width 16, while
    // at width 8 words and bytes are the same count.
    g.width = width;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    return g;
}

// A table written as its compared entries, the rest BBMK_SKIP up to the end code.
std::vector<u16> Table(u32 entries, std::vector<std::pair<u32, u16>> marked) {
    std::vector<u16> t(entries, BBMK_SKIP);
    // The end code goes in before the marked entries, so a mark at the last index would overwrite
    // it. Marks must stay below entries - 1, as 62 does in a table of 64.
    t.back() = BBMK_END;
    for (const auto& [at, code] : marked) t[at] = code;
    return t;
}
}  // namespace

TEST(MultiplePartitionCopies, MarkTablesByGeometry) {
    using Settings = std::vector<std::pair<const char*, u32>>;
    struct Case {
        const char* name;
        u32 id;
        Geometry geometry;
        Settings settings;
        // The answer of HasSpecialBBmark, kept apart from the table: 0x88 with 512-byte pages at
        // width 8 answers 0 and still hands out a filled table.
        u32 hasTable;
        std::vector<u16> table;  // up to its end code
    };
    // Asks for a second mark at entry 2. The 0xd9 and 0xbe rows using it show the mark there,
    // while 0x69 keeps its marks at entries 0 and 5.
    const Settings offset2{{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 2}};
    const Case cases[] = {
        {"0x88 this device", kInfinion, Geometry{}, {}, 1, Table(29, {{0, 1}, {26, 1}, {27, 1}})},
        {"0x88 8-bit 2048", kInfinion, Bus(8, 2048, 64), {}, 1, Table(55, {{0, 3}, {52, 3}, {53, 3}})},
        {"0x88 8-bit 512", kInfinion, Bus(8, 512, 16), {}, 0, Table(55, {{0, 3}, {52, 3}, {53, 3}})},
        {"0x69 8-bit", kMarvell, Bus(8, 512, 16), {}, 1, {3, 0, 0, 0, 0, 3, 15}},
        {"0x69 16-bit", kMarvell, Geometry{}, offset2, 1, {1, 0, 0, 0, 0, 1, 15}},
        {"0xd9 512 main bytes", kOmap, Bus(16, 256, 8), {}, 1, Table(16, {{0, 1}, {5, 1}})},
        {"0xd9 2048 main bytes, 128 spare bytes", kOmap, Bus(8, 2048, 128), offset2, 1,
         Table(64, {{0, 3}, {2, 3}})},
        {"0xd9 4096 main bytes (this device)", kOmap, Geometry{}, {}, 1, Table(224, {{0, 1}})},
        {"0xd9 1024 main bytes: one per spare byte", kOmap, Bus(16, 512, 16), {}, 1, Table(32, {{0, 1}})},
        {"0xbe this device", kBelvane, Geometry{}, offset2, 1, Table(64, {{0, 1}, {2, 1}})},
        {"0xbe 512 main bytes", kBelvane, Bus(16, 256, 8), {}, 1, Table(64, {{0, 1}, {5, 1}})},
        {"0xbe masks 1", kBelvane, Bus(16, 1024, 32),
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}, {"Bad Block Mark Masks", 1}}, 1,
         Table(64, {{0, 3}, {62, 3}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        // The slots are all unused but must exist under the scheme's own prefix, or Create stops
        // on a missing setting.
        SetPartitions(bench.Host(), {}, c.id == kInfinion ? kImpNaming : PartitionNaming{});
        for (const auto& [name, v] : c.settings) bench.Host().SetSetting(name, v);
        BadBlockMgr& s = bench.Create(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), c.hasTable);
        const u16* t = s.GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        // Compares up to and including the end code and reads nothing behind it.
        EXPECT_EQ(std::vector<u16>(t, t + c.table.size()), c.table);
    }
}

// With "Special BB Mark Valid", an offset on the end entry or past it stops
// before any entry is written; a failed table allocation stops naming it.
TEST(MultiplePartitionCopies, NoMarkTableWriteOutsideItsEntriesAndNoSilentNullTable) {
    // 223, 63 and 127 are the end entries of tables with 224, 64 and 128 entries, so they are the
    // smallest offsets that must be refused.
    const std::pair<u32, u32> tooFar[] = {{kOmap, 223}, {kBelvane, 63}, {kBrcm, 127}, {kOmap, 5000}};
    for (const auto& [id, offset] : tooFar) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {});
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", offset);
        const auto e = CaughtHostError([&] { bench.Create(id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_NE(e.message.find("is outside the bad block mark table"), std::string::npos) << e.message;
        EXPECT_EQ(bench.Host().LiveAllocations(), 4u);  // the maps only
    }
    for (u32 id : {kInfinion, kMarvell}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetPartitions(bench.Host(), {}, id == kInfinion ? kImpNaming : PartitionNaming{});
        bench.Host().FailAllocAt(5);  // after the four maps
        const auto e = CaughtHostError([&] { bench.Create(id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Not enough memory for the bad block mark table");
    }
    for (u32 id : {kInfinion, kMarvell}) {
        SCOPED_TRACE(id);
        // A width of 32 has no table form in these two schemes. The message is compared letter by
        // letter, spelling included.
        SchemeBench bench(Bus(32, 256, 8));
        SetPartitions(bench.Host(), {}, id == kInfinion ? kImpNaming : PartitionNaming{});
        const auto e = CaughtHostError([&] { bench.Create(id); });
        EXPECT_EQ(e.message, "device data width specified niether 16 nor 8!?");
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
        // Taken after construction, so the compared log covers Initialize and the power-up.
        // Construct and Initialize are called apart for this.
        const size_t first = bench.Host().EventLog().size();
        s.Initialize();
        // Index 1 loses four of the six blocks 4-9 and keeps two for 3 data blocks, so the runs
        // also compare a fail report. Index 0 has a bad block in both partitions, index 3 a bad
        // spare.
        bench.PowerUp(BadLists{{{5, 21}, {4, 5, 6, 7}, {}, {29}}});
        r.console = sim::console::Text();
        for (const sim::SelectionCall& c : bench.Host().SelectionCalls())
            r.selections.push_back({c.set, c.list, c.sector, c.value});
        r.updates = bench.Host().SelectionUpdates();
        // 128 entries reach through the end code at entry 127.
        r.table.assign(s.GetSpecialBBmark(), s.GetSpecialBBmark() + 128);
        // Forty logical blocks take in both partitions, the gaps around them and ten blocks past
        // the last End, 29.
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
    // The lines of 0xe7 must come before the shared text, in this order; one printed in between
    // would break the equality.
    EXPECT_EQ(brcm.console, "BBMgr_QMP_BRCM_ECC construct\nBBMgr_QMP_BRCM_ECC Initialize()\n" + qmp.console);
    EXPECT_EQ(brcm.dtor, "BBMgr_QMP_BRCM_ECC Destruct()\n" + qmp.dtor);
}

// The engine's scan through 0xd9's 224-entry table on this device's 64-word
// spare area (the reads past it answer erased): factory bad blocks found on
// their own sockets.
TEST(MultiplePartitionCopies, TheEngineFindsFactoryBadBlocksThroughTheOmapTable) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kOmap);
    SetPartitions(r.host, {{0, 10, 19, 8}});
    r.SetFactoryBad(0, {11});
    // Block 40 lies outside the partition 10-19 and must be listed all the same: the scan is not
    // bounded by the partitions.
    r.SetFactoryBad(2, {15, 40});
    StdNand* engine = r.StartPowered();
    const BadBlockMgr& s = *engine->Scheme();
    EXPECT_EQ(s.BadBlocksListed(0), 1u);
    EXPECT_EQ(s.BadBlocksListed(1), 0u);
    ASSERT_EQ(s.BadBlocksListed(2), 2u);
    EXPECT_EQ(s.BadBlockList(2)[1].bad_blk, 40u);
    EXPECT_EQ(s.BadBlocksListed(3), 0u);
    u32 phys[4] = {};
    // Index 0 jumps its bad block 11 and lands on 12. The bad block 15 of index 2 comes after 11
    // and does not move it.
    engine->Scheme()->BlockNumTranslate(11, phys);
    EXPECT_EQ((Phys{phys[0], phys[1], phys[2], phys[3]}), (Phys{12, 11, 11, 11}));
}
