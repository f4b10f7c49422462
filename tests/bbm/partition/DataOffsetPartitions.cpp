// The data-offset multi-partition schemes 0x73 and 0xb6: partition count and
// data offset from the settings, names from 0, list 1, both map builds,
// Lurvanta's straight first partition and block 7 check, mark tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "partition/DataOffsetPartitionScheme.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionNaming;
using testsupport::PartitionSlot;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kQmp21 = 0x73, kLurvanta = 0xb6, kQmp = 0x1a;
constexpr u32 kNo = 0xFFFFFFFF;
constexpr u32 kThisDeviceBlockWords = 135168;  // (2048 + 64) x 64

u32 BlockWords(const Geometry& g) { return (g.mainWords + g.spareWords) * g.pagesPerBlock; }

// "QMP Max Partitions" = slots, "QMP Data Offset" = d blocks of words, and
// slots 0 to slots - 1 named from 0, the unlisted ones free.
void SetLayout(SchemeBench& bench, u32 slots, u32 d, const std::vector<PartitionSlot>& used) {
    bench.Host().SetSetting("QMP Max Partitions", slots);
    bench.Host().SetSetting("QMP Data Offset", d * BlockWords(bench.Geo()));
    testsupport::SetPartitions(bench.Host(), used, PartitionNaming{"QMP Partition ", 0, slots});
}

std::vector<u32> Deselected(const SchemeBench& bench) {
    return testsupport::ProgramListDeselected(bench.Host(), bench.Geo().devBlocks);
}

// Every block but first to last.
std::vector<u32> AllBut(u32 first, u32 last, u32 blocks = 2048) {
    std::vector<u32> v;
    for (u32 b = 0; b < blocks; ++b)
        if (b < first || b > last) v.push_back(b);
    return v;
}

std::vector<u32> MapOf(SchemeBench& bench, int dut, u32 first, u32 last) {
    std::vector<u32> v;
    for (u32 log = first; log <= last; ++log) v.push_back(bench.Translate(log)[size_t(dut)]);
    return v;
}
}  // namespace

TEST(DataOffsetPartitions, RegistryAnswersAndDestructorLines) {
    const struct {
        u32 id;
        const char *name, *file, *dtor;
    } cases[] = {
        {kQmp21, "Qualcomm Multiple Partition v2.1", "..\\BBMgr_QualcommMPF_21.cpp", "BBMgr_QualcommMPF_21: dtor\n"},
        {kLurvanta, "Lurvanta Q570 0.4", "..\\BBMgr_LV_Q570_04.cpp", "BBMgr_LV_Q570_04: dtor\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        BBSchemeQueryFn fn = nullptr;
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(c.id), &fn));
        void *name = nullptr, *file = nullptr;
        ASSERT_TRUE(fn(BB_QUERY_NAME, &name));
        ASSERT_TRUE(fn(BB_QUERY_FILENAME, &file));
        EXPECT_STREQ(static_cast<const char*>(name), c.name);
        EXPECT_STREQ(static_cast<const char*>(file), c.file);

        SchemeBench bench;
        SetLayout(bench, 2, 1, {{1, 10, 19, 8}});
        BadBlockMgr& s = bench.Create(c.id);
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        EXPECT_EQ(s.NumBlocksProgGet(), 2048u);
        EXPECT_EQ(s.NumBlocksReadGet(), 2048u);
        bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
        // A second Initialize keeps the maps and the mark table.
        const size_t live = bench.Host().LiveAllocations();
        const u16* table = s.GetSpecialBBmark();
        s.Initialize();
        EXPECT_EQ(bench.Host().LiveAllocations(), live);
        EXPECT_EQ(s.GetSpecialBBmark(), table);
        EXPECT_FALSE(bench.SchemeAs<DataOffsetPartitionScheme>().IsPartitionUsed(0));
        EXPECT_TRUE(bench.SchemeAs<DataOffsetPartitionScheme>().IsPartitionUsed(1));
        EXPECT_FALSE(bench.SchemeAs<DataOffsetPartitionScheme>().IsPartitionUsed(2));
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Text(),
                  std::string(c.dtor) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

// The data offset of this device is counted in blocks of 135168 words.
TEST(DataOffsetPartitions, TheOffsetIsCountedInBlocksWithTheirSpareAreas) {
    SchemeBench bench;
    ASSERT_EQ(BlockWords(bench.Geo()), kThisDeviceBlockWords);
    SetLayout(bench, 1, 0, {{0, 10, 19, 8}});
    bench.Host().SetSetting("QMP Data Offset", 2 * kThisDeviceBlockWords);
    bench.Create(kQmp21);
    EXPECT_EQ(Deselected(bench), AllBut(12, 19));
}

// The layouts of the table, per scheme: 0x73 with the partition in slot 0,
// 0xb6 with it in slot 1 (slot 0 free) unless the case uses slot 0.
TEST(DataOffsetPartitions, MapsOfBothSchemes) {
    struct Case {
        const char* name;
        u32 id, slot, d;
        PartitionSlot part;
        std::vector<u32> bad;  // DUT index 1
        u32 first, last;       // logical blocks compared
        std::vector<u32> map;  // DUT index 1 over [first, last]
        std::vector<u32> deselected;
    };
    const Case cases[] = {
        {"0x73 D 2, no bad", kQmp21, 0, 2, {0, 10, 19, 8}, {}, 12, 19, {10, 11, 12, 13, 14, 15, 16, 17},
         AllBut(12, 19)},
        {"0xb6 D 2, no bad", kLurvanta, 1, 2, {1, 10, 19, 8}, {}, 12, 19, {10, 11, 12, 13, 14, 15, 16, 17},
         AllBut(12, 19)},
        {"0x73 D 2, bad 9 and 15: 9 never shifts", kQmp21, 0, 2, {0, 10, 19, 8}, {9, 15}, 10, 19,
         {8, 9, 10, 11, 12, 13, 14, 16, 17, 18}, AllBut(12, 19)},
        {"0xb6 D 2, bad 9 and 15: every listed block skipped", kLurvanta, 1, 2, {1, 10, 19, 8}, {9, 15}, 10, 19,
         {8, 10, 11, 12, 13, 14, 16, 17, 18, 19}, AllBut(12, 19)},
        {"0x73 slot 0 [0, 4], D 0, bad 2: walked", kQmp21, 0, 0, {0, 0, 4, 4}, {2}, 0, 4, {0, 1, 3, 4, 5},
         AllBut(0, 3)},
        {"0xb6 slot 0 [0, 4], D 0, bad 2: straight", kLurvanta, 0, 0, {0, 0, 4, 4}, {2}, 0, 4, {0, 1, kNo, 3, 4},
         AllBut(0, 3)},
        {"0xb6 slot 0 [1, 9], D 2: straight, logical 1 below the device", kLurvanta, 0, 2, {0, 1, 9, 4}, {}, 0,
         10, {kNo, kNo, 0, 1, 2, 3, 4, 5, 6, 7, kNo}, AllBut(3, 6)},
        {"0x73 slot 1 [1, 9], D 2: its walk starts below block 0", kQmp21, 1, 2, {1, 1, 9, 6}, {1}, 1, 9,
         {kNo, 0, 2, 3, 4, 5, 6, 7, 8}, AllBut(3, 8)},
        {"0xb6 slot 1 [1, 9], D 2: its walk starts below block 0", kLurvanta, 1, 2, {1, 1, 9, 6}, {1}, 1, 9,
         {kNo, 0, 2, 3, 4, 5, 6, 7, 8}, AllBut(3, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetLayout(bench, 2, c.d, {c.part});
        bench.Create(c.id);
        EXPECT_EQ(Deselected(bench), c.deselected);
        EXPECT_EQ(bench.Host().SelectionUpdates(), 1u);
        bench.PowerUp(BadLists{{{}, c.bad, {}, {}}});
        EXPECT_TRUE(bench.Host().DutFails().empty());
        EXPECT_EQ(MapOf(bench, 1, c.first, c.last), c.map);
        EXPECT_EQ(bench.Translate(c.part.end + 1), (Phys{kNo, kNo, kNo, kNo}));
    }
}

// A socket whose map has no block for a logical block gets no data for it;
// with no socket left, none does.
TEST(DataOffsetPartitions, ASocketWithoutABlockGetsNoData) {
    for (u32 id : {kQmp21, kLurvanta}) {
        SCOPED_TRACE(id);
        SchemeBench bench(Geometry::Small(16));
        SetLayout(bench, 1, 0, {{0, 0, 4, 4}});
        bench.Create(id);
        bench.SetPatternImage(16);
        bench.PowerUp(BadLists{{{}, {2}, {}, {}}});
        const auto a = bench.PageData(2, 1);
        if (id == kLurvanta) {
            EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
            EXPECT_EQ(a.data[1], nullptr);
            EXPECT_EQ(a.data[0], bench.ImagePage(2, 1));
            EXPECT_EQ(a.data[3], bench.ImagePage(2, 1));
        } else {
            EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
            for (u8* d : a.data) EXPECT_EQ(d, bench.ImagePage(2, 1));
        }
        const auto none = bench.PageData(6, 0);
        EXPECT_EQ(none.mode, DATA_MODE_IMAGE);
        for (u8* d : none.data) EXPECT_EQ(d, nullptr);
    }
}

// With D 0 and 16 slots, 0x73 places as 0x1a does for the same table; only
// its names count from 0, and so does its short-partition line.
TEST(DataOffsetPartitions, WithoutOffsetVersionTwoOnePlacesAsTheQualcommStyle) {
    const std::vector<PartitionSlot> table = {{0, 4, 9, 3}, {1, 20, 29, 5}, {2, 30, 39, 10}, {3, 50, 60, 2}};
    struct Run {
        std::vector<u32> deselected;
        std::vector<Phys> maps;
        std::vector<std::string> lines;
        std::vector<sim::DutFailRecord> fails;
    };
    const auto run = [&](u32 id) {
        SchemeBench bench;
        if (id == kQmp) {
            testsupport::SetPartitions(bench.Host(), table);
        } else {
            SetLayout(bench, 16, 0, table);
        }
        bench.Create(id);
        bench.PowerUp(BadLists{{{5, 21}, {4, 5, 6, 7}, {}, {55, 59}}});
        Run r{Deselected(bench), {}, bench.LogLines("Not enough"), bench.Host().DutFails()};
        for (u32 log = 0; log < 64; ++log) r.maps.push_back(bench.Translate(log));
        return r;
    };
    const Run qmp = run(kQmp), v21 = run(kQmp21);
    EXPECT_EQ(v21.deselected, qmp.deselected);
    EXPECT_EQ(v21.maps, qmp.maps);
    EXPECT_EQ(v21.lines, std::vector<std::string>{"Not enough blocks in partition 0 on DUT3 \n"});
    EXPECT_EQ(qmp.lines, std::vector<std::string>{"Not enough blocks in partition 0 on SKT 3 \n"});
    EXPECT_EQ(v21.fails, qmp.fails);
}

// Slot 0 of 0xb6 is never counted; a socket whose block 7 is bad is reported
// once per used slot after it, with its own failure each time.
TEST(DataOffsetPartitions, LurvantaReportsBlockSevenOncePerUsedSlotAfterTheFirst) {
    const struct {
        const char* name;
        std::vector<PartitionSlot> slots;
        size_t lines;
    } cases[] = {
        {"slots 0, 1 and 3 used", {{0, 0, 9, 2}, {1, 20, 29, 5}, {3, 40, 49, 5}}, 2},
        {"slot 0 alone", {{0, 0, 9, 2}}, 0},
        {"slot 2 alone", {{2, 20, 29, 5}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetLayout(bench, 4, 0, c.slots);
        bench.Create(kLurvanta);
        EXPECT_EQ(bench.PowerUp(BadLists{{{}, {}, {3, 4, 5, 6, 7}, {}}}).badBlocksRead, 0u);
        EXPECT_EQ(bench.LogLines("Block#7"), std::vector<std::string>(c.lines, "Block#7 is bad on DUT2 \n"));
        EXPECT_EQ(bench.LogLines("Not enough"), std::vector<std::string>{});
        EXPECT_EQ(bench.Host().DutFails(), std::vector<sim::DutFailRecord>(c.lines, sim::DutFailRecord{READ, 0x4, 0, 1}));
        EXPECT_EQ(bench.Translate(3)[2], kNo);  // straight onto a bad block, or no partition
    }
}

TEST(DataOffsetPartitions, ShortPartitionLineAndNoSocketLeft) {
    for (u32 id : {kQmp21, kLurvanta}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetLayout(bench, 3, 1, {{2, 10, 19, 8}});
        bench.Create(id);
        bench.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(bench.PowerUp(BadLists{{{}, {}, {}, {11, 12, 13}}}).badBlocksRead, 1u);
        EXPECT_EQ(bench.LogLines("Not enough"), std::vector<std::string>{"Not enough blocks in partition 2 on DUT1 \n"});
        EXPECT_EQ(bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x8, 0, 1}}));
    }
    SchemeBench bench;
    SetLayout(bench, 3, 0, {{1, 10, 19, 8}});
    bench.Create(kLurvanta);
    bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(bench.PowerUp(BadLists{{{7}, {}, {}, {}}}).badBlocksRead, 1u);
}

// Refused tables and settings: each error before what the Part edits after
// it; a slot whose data the offset would move past its End is one of them.
TEST(DataOffsetPartitions, RefusedSettingsStopBeforeTheirEdits) {
    struct Case {
        const char* name;
        u32 slots, d;
        std::vector<PartitionSlot> used;
        u32 offsetWords;  // used when non-zero
        const char* removed;
        std::string message;
        std::vector<u32> deselectedFirst;  // list-1 edits before the error
    };
    const u32 w = kThisDeviceBlockWords;
    const Case cases[] = {
        {"no partitions", 0, 0, {}, 0, nullptr, "Image Error: Number of Partitions set to 0.", {}},
        {"offset of a block plus one word", 1, 0, {{0, 10, 19, 8}}, w + 1, nullptr,
         "This algorithm only supports data beginning at a block offset.", {}},
        {"D 3 above Size - Length 2", 2, 3, {{1, 10, 19, 8}}, 0, nullptr,
         "QMP Partition 1 Length plus the data offset exceeds End - Start + 1.", {0, 1, 2}},
        {"Length above Size", 1, 0, {{0, 10, 19, 11}}, 0, nullptr, "QMP Partition 0 Length exceeds End - Start + 1.",
         {}},
        {"End below Start", 1, 1, {{0, 10, 9, 0}}, 0, nullptr, "QMP Partition 0 End is below its Start.", {0}},
        {"End past the device", 2, 1, {{1, 10, 2049, 8}}, 0, nullptr, "Partition End Address exceeds device size.",
         {0}},
        {"a missing slot setting", 2, 1, {{0, 10, 19, 8}}, 0, "QMP Partition 1 Length",
         "Missing parameter: QMP Partition 1 Length", {0}},
        {"a missing offset", 2, 1, {{0, 10, 19, 8}}, 0, "QMP Data Offset", "Missing parameter: QMP Data Offset", {}},
    };
    for (u32 id : {kQmp21, kLurvanta}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(id) + " " + c.name);
            SchemeBench bench;
            SetLayout(bench, c.slots, c.d, c.used);
            if (c.offsetWords) bench.Host().SetSetting("QMP Data Offset", c.offsetWords);
            if (c.removed) bench.Host().RemoveSetting(c.removed);
            const auto e = CaughtHostError([&] { bench.Create(id); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.file, id == kQmp21 ? "BBMgr_QualcommMPF_21" : "BBMgr_LV_Q570_04");
            EXPECT_EQ(Deselected(bench), c.deselectedFirst);
            if (c.slots == 0) {
                EXPECT_EQ(bench.Host().SettingsAsked().count("QMP Data Offset"), 0u);
            }
        }
    }
}

// End at the device size passes Initialize and stops the map build, slot 0
// of 0xb6 included; a free slot 0 of 0xb6 maps nothing.
TEST(DataOffsetPartitions, EndAtTheDeviceSizeAssertsAtTheMapBuild) {
    for (u32 id : {kQmp21, kLurvanta}) {
        for (u32 slot : {0u, 1u}) {
            SCOPED_TRACE(std::to_string(id) + " slot " + std::to_string(slot));
            SchemeBench bench;
            SetLayout(bench, 2, 0, {{slot, 2040, 2048, 4}});
            bench.Create(id);
            const auto e = CaughtHostError([&] { bench.PowerUp(BadLists{}); });
            EXPECT_EQ(e.code, ERR_ASSERT);
            EXPECT_EQ(e.message, "assert failed: endPart<m_dev_blocks");
        }
    }
    SchemeBench bench;
    SetLayout(bench, 2, 0, {});
    bench.Create(kLurvanta);
    bench.PowerUp(BadLists{});
    for (u32 log : {0u, 1u, 2047u}) EXPECT_EQ(bench.Translate(log), (Phys{kNo, kNo, kNo, kNo}));
}

// A free slot's stored values take part in list 1: all ones in Start with a
// Length keeps blocks selected that no map entry covers, so they get no data.
TEST(DataOffsetPartitions, AFreeSlotsStoredValuesTakePartInListOne) {
    SchemeBench bench(Geometry::Small(64));
    SetLayout(bench, 2, 2, {{1, 40, 49, 5}});
    bench.Host().SetSetting("QMP Partition 0 Length", 10);  // Start + Length + D - 1 = 10
    bench.Create(kQmp21);
    std::vector<u32> deselected = {0, 1};
    for (u32 b = 11; b < 64; ++b)
        if (b < 42 || b > 46) deselected.push_back(b);
    EXPECT_EQ(Deselected(bench), deselected);
    bench.SetPatternImage(64);
    bench.PowerUp(BadLists{});
    EXPECT_EQ(bench.Translate(5), (Phys{kNo, kNo, kNo, kNo}));
    for (u8* d : bench.PageData(5, 0).data) EXPECT_EQ(d, nullptr);
}

// "BB Mark position": word 0 (word 5 on 512-word 8-bit main areas) stays
// marked; 0x73 counts the position in bytes, 0xb6 in bus words.
TEST(DataOffsetPartitions, MarkTables) {
    const auto table = [](std::vector<u32> marked, u16 code) {
        std::vector<u16> t(64, BBMK_SKIP);
        t[63] = BBMK_END;
        for (u32 e : marked) t[e] = code;
        return t;
    };
    Geometry small8 = Geometry::Large8();
    small8.mainWords = 512;
    small8.spareWords = 16;
    const struct {
        const char* name;
        u32 id;
        Geometry g;
        int position;  // -1: absent
        std::vector<u16> want;
    } cases[] = {
        {"0x73 16-bit 4", kQmp21, Geometry{}, 4, table({0, 2}, BBMK_AND_WORD)},
        {"0xb6 16-bit 4", kLurvanta, Geometry{}, 4, table({0, 4}, BBMK_AND_WORD)},
        {"0x73 16-bit absent", kQmp21, Geometry{}, -1, table({0}, BBMK_AND_WORD)},
        {"0x73 16-bit 125", kQmp21, Geometry{}, 125, table({0, 62}, BBMK_AND_WORD)},
        {"0x73 8-bit 4", kQmp21, Geometry::Large8(), 4, table({0, 4}, BBMK_AND_LOW)},
        {"0xb6 8-bit 4", kLurvanta, Geometry::Large8(), 4, table({0, 4}, BBMK_AND_LOW)},
        {"0xb6 8-bit 512 absent", kLurvanta, small8, -1, table({5}, BBMK_AND_LOW)},
        {"0x73 8-bit 512, 1", kQmp21, small8, 1, table({1, 5}, BBMK_AND_LOW)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.g);
        SetLayout(bench, 1, 0, {});
        if (c.position >= 0) bench.Host().SetSetting("BB Mark position", u32(c.position));
        const u16* t = bench.Create(c.id).GetSpecialBBmark();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(std::vector<u16>(t, t + 64), c.want);
    }
    const struct {
        u32 id, position;
        u8 width;
        const char* message;
    } refused[] = {
        {kQmp21, 126, 16, "Bad block mark table of 64 entries has no room for entry 63"},
        {kLurvanta, 63, 16, "Bad block mark table of 64 entries has no room for entry 63"},
        {kLurvanta, 5000, 8, "Bad block mark table of 64 entries has no room for entry 5000"},
        {kQmp21, 0, 32, "device data width specified niether 16 nor 8!?"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::to_string(r.id) + " " + std::to_string(r.position));
        Geometry g;
        g.width = r.width;
        SchemeBench bench(g);
        SetLayout(bench, 1, 0, {});
        bench.Host().SetSetting("BB Mark position", r.position);
        const auto e = CaughtHostError([&] { bench.Create(r.id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, r.message);
        EXPECT_EQ(bench.Host().LiveAllocations(), 4u);  // the maps only
    }
    SchemeBench bench;
    SetLayout(bench, 1, 0, {});
    bench.Host().FailAllocAt(5);
    EXPECT_EQ(CaughtHostError([&] { bench.Create(kQmp21); }).message, "Not enough memory for the bad block mark table");
}

// An offset of more blocks than the device has deselects the device's blocks
// only; the host is never sent a block it does not have.
TEST(DataOffsetPartitions, AnOffsetPastTheDeviceDeselectsOnlyItsBlocks) {
    SchemeBench bench(Geometry::Small(64));
    SetLayout(bench, 2, 100, {});
    bench.Create(kQmp21);
    EXPECT_EQ(Deselected(bench), testsupport::BlockRange(0, 63));
    EXPECT_TRUE(bench.Host().OutOfRangeSectors().empty());
}
