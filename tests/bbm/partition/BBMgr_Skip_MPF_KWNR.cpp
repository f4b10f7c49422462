// Scheme "Skip MPF KWNR" (0xed): the partition settings and list 1, the work
// space, the maps, and the bad block list and status pages of logical block 0
// byte for byte against a model of their own (bitwise CRC, bit-serial BCH).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

#include "KwnrPageModel.h"
#include "LM_Phapi.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::PartitionNaming;
using testsupport::PartitionSlot;
using Phys = std::array<u32, 4>;
using kwnrmodel::Page;

namespace {
constexpr u32 kId = 0xed;
constexpr u32 kNo = 0xFFFFFFFF;
constexpr const char* kUnit = "BBMgr_Skip_MPF_KWNR";

// The 64 settings: the used slots as given, the others free; Attribute k + 1.
// Without an image of its own the bench gets one block.
void SetTable(SchemeBench& bench, const std::vector<PartitionSlot>& used) {
    testsupport::SetPartitions(bench.Host(), used);
    const PartitionNaming naming;
    for (u32 k = 0; k < naming.slots; ++k) bench.Host().SetSetting(naming.Name(k, "Attribute"), k + 1);
    if (bench.Image().empty()) bench.SetPatternImage(1);
}

std::vector<u32> Selected(const SchemeBench& bench) {
    std::vector<u32> out;
    for (u32 b = 0; b < bench.Geo().devBlocks; ++b)
        if (bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) out.push_back(b);
    return out;
}

u32 MainBytes(const Geometry& g) { return g.mainWords * g.WordBytes(); }

Page ModelListPage(const Geometry& g, const std::vector<u32>& list) {
    return kwnrmodel::ListPage(g.PageBytes(), MainBytes(g), list);
}
Page ModelStatusPage(const Geometry& g, u32 count) { return kwnrmodel::StatusPage(g.PageBytes(), MainBytes(g), count); }

// Page p of logical block 0 as the scheme serves it to DUT index i.
Page Served(SchemeBench& bench, u32 page, int i) {
    const schemebench::PageAnswer a = bench.PageData(0, page);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    if (!a.data[i]) return {};
    return Page(a.data[i], a.data[i] + bench.Geo().PageBytes());
}

// Pages 0-2 are one list page, page 3 the status page, on every DUT index.
void ExpectPages(SchemeBench& bench, const BadLists& lists) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("DUT index " + std::to_string(i));
        const Page list = ModelListPage(bench.Geo(), lists[i]);
        for (u32 page = 0; page < 3; ++page) EXPECT_EQ(Served(bench, page, i), list) << "page " << page;
        EXPECT_EQ(Served(bench, 3, i), ModelStatusPage(bench.Geo(), u32(lists[i].size())));
    }
}

struct Device {
    const char* name;
    Geometry geometry;
};
const Device kDevices[] = {{"this device", Geometry{}}, {"8-bit 2048 + 64", Geometry::Large8()}};
}  // namespace

TEST(KwnrPages, FixedListsOnBothDevices) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        SchemeBench bench(d.geometry);
        SetTable(bench, {{0, 0, 99, 90}});
        bench.Create(kId);
        bench.PowerUp(BadLists{{{}, {5}, {}, {5}}});
        const u32 main = MainBytes(d.geometry);

        const Page empty = Served(bench, 0, 0);
        ASSERT_EQ(empty.size(), d.geometry.PageBytes());
        const Page emptyHead = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7};
        EXPECT_EQ(Page(empty.begin(), empty.begin() + 8), emptyHead);
        EXPECT_TRUE(std::all_of(empty.begin() + 8, empty.begin() + main, [](u8 b) { return b == 0xFF; }));
        const Page emptyStatus = Served(bench, 3, 0);
        EXPECT_EQ(emptyStatus[2020], 0xB8);
        EXPECT_EQ(emptyStatus[2021], 0x1F);

        const Page five = Served(bench, 1, 1);
        const Page fiveHead = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x00, 0x05, 0xBE, 0x32};
        EXPECT_EQ(Page(five.begin(), five.begin() + 10), fiveHead);
        EXPECT_TRUE(std::all_of(five.begin() + 10, five.begin() + main, [](u8 b) { return b == 0xFF; }));

        // A blank sector (3 of the list page) carries the all-0xFF checks; the
        // 14th byte of each slot, spare bytes 0-3 and 60 on stay 0xFF.
        const Page blankChecks = {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A};
        EXPECT_EQ(Page(five.begin() + main + 4 + 14 * 3, five.begin() + main + 4 + 14 * 3 + 13), blankChecks);
        for (u32 s : {0u, 1u, 2u, 3u, 17u, 31u, 45u, 59u}) EXPECT_EQ(five[main + s], 0xFF) << "spare " << s;
        EXPECT_TRUE(std::all_of(five.begin() + main + 60, five.end(), [](u8 b) { return b == 0xFF; }));

        ExpectPages(bench, BadLists{{{}, {5}, {}, {5}}});
    }
}

TEST(KwnrPages, RandomListsUpToTheMaximumByteForByte) {
    std::mt19937 rng(0xed);
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        SchemeBench bench(d.geometry);
        SetTable(bench, {{0, 1, 999, 900}, {1, 1000, 2047, 900}});
        bench.Create(kId);
        for (int round = 0; round < 4; ++round) {
            BadLists lists;
            for (int i = 0; i < 4; ++i) {
                const u32 n = round == 0 ? d.geometry.blkBadMax : u32(rng() % (d.geometry.blkBadMax + 1));
                std::set<u32> blocks;
                while (blocks.size() < n) blocks.insert(1 + rng() % (d.geometry.devBlocks - 1));
                lists[i].assign(blocks.begin(), blocks.end());
            }
            bench.PowerUp(lists);
            ExpectPages(bench, lists);
        }
    }
}

TEST(KwnrPages, RebuiltWhenABaseCheckFails) {
    Geometry g;
    g.blkBadMax = 4;
    SchemeBench bench(g);
    SetTable(bench, {{0, 0, 99, 90}});
    bench.Create(kId);
    bench.PowerUp(BadLists{{{7}, {}, {}, {}}});
    ExpectPages(bench, BadLists{{{7}, {}, {}, {}}});
    // Over the maximum, with the host answering that no socket is left: the
    // base check answers 1 and keeps the first four; the maps stay as the
    // last scan left them, the pages follow the lists.
    const Phys before = bench.Translate(7);
    bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(bench.PowerUp(BadLists{{{}, {3, 4, 5, 6, 8, 9}, {}, {}}}).badBlocksRead, 1u);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
    EXPECT_EQ(bench.Translate(7), before);
    ExpectPages(bench, BadLists{{{}, {3, 4, 5, 6}, {}, {}}});
}

TEST(KwnrPages, BlockZeroInNoPartitionCarriesThePagesOfEverySocket) {
    SchemeBench bench;
    bench.SetPatternImage(64);
    SetTable(bench, {{0, 1, 40, 30}});
    bench.Create(kId);
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 0));
    const BadLists lists{{{}, {3}, {1, 2}, {39, 40}}};
    bench.PowerUp(lists);
    EXPECT_EQ(bench.Translate(0), (Phys{kNo, kNo, kNo, kNo}));
    EXPECT_EQ(bench.Translate(1), (Phys{1, 1, 3, 1}));
    ExpectPages(bench, lists);
    // Each socket its own buffer; the rest of block 0 goes to no socket.
    const schemebench::PageAnswer a = bench.PageData(0, 0);
    EXPECT_EQ(std::set<u8*>(a.data.begin(), a.data.end()).size(), 4u);
    for (u32 page : {4u, 63u}) {
        const schemebench::PageAnswer rest = bench.PageData(0, page);
        for (u8* p : rest.data) EXPECT_EQ(p, nullptr) << "page " << page;
    }
    // A block of a partition: image data where the socket has a block.
    const schemebench::PageAnswer data = bench.PageData(1, 3);
    EXPECT_EQ(data.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(data.data[0], bench.ImagePage(1, 3));
}

TEST(KwnrSettings, RefusalsComeBeforeAnyListEdit) {
    struct Case {
        const char* name;
        std::vector<PartitionSlot> slots;
        const char* message;
    };
    const Case cases[] = {
        {"end past the device", {{0, 0, 9, 5}, {3, 10, 2049, 4}}, "Partition End Address exceeds device size."},
        {"start past the device", {{2, 2049, kNo, 0}}, "Partition Start Address is invalid value."},
        {"start negative", {{0, 0x80000000, kNo, 1}}, "Partition Start Address is invalid value."},
        {"data past the device", {{0, 2000, 2047, 49}}, "Partition Length is invalid value."},
        {"start + length negative", {{0, 10, kNo, 0x7FFFFFFF}}, "Partition Length is invalid value."},
        {"end below start", {{4, 40, 30, 1}}, "QMP Partition 5 End is below its Start."},
        {"length beyond the partition", {{0, 10, 12, 5}}, "QMP Partition 1 Length exceeds End - Start + 1."},
        {"overlapping data", {{0, 10, 29, 10}, {2, 15, 40, 5}},
         "QMP Partition 3 Start is below the previous partition's Start + Length."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench;
        SetTable(bench, c.slots);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, kUnit);
        EXPECT_TRUE(bench.Host().SelectionCalls().empty());
        EXPECT_EQ(bench.Host().SelectionUpdates(), 0u);
    }
}

TEST(KwnrSettings, EverySettingIsMandatoryAttributeIncluded) {
    for (const char* missing : {"QMP Partition 7 Attribute", "QMP Partition 16 Attribute", "QMP Partition 1 Start"}) {
        SCOPED_TRACE(missing);
        SchemeBench bench;
        SetTable(bench, {{0, 10, 19, 8}});
        bench.Host().RemoveSetting(missing);
        const auto e = CaughtHostError([&] { bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, std::string("Missing parameter: ") + missing);
        EXPECT_TRUE(bench.Host().SelectionCalls().empty());
    }
}

TEST(KwnrSettings, WorkSpaceOfEightPages) {
    for (const Device& d : kDevices) {
        const u32 eight = 8 * d.geometry.PageBytes();
        for (u32 bytes : {eight - 1, eight}) {
            SCOPED_TRACE(std::string(d.name) + ", " + std::to_string(bytes) + " bytes");
            SchemeBench bench(d.geometry);
            bench.Host().SetWorkSpaceSize(bytes);
            SetTable(bench, {{0, 10, 19, 8}});
            const auto e = testsupport::HostErrorOf([&] { bench.Create(kId); });
            if (bytes < eight) {
                EXPECT_EQ(e.code, ERR_WORKSPACE);
                EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
                EXPECT_TRUE(bench.Host().SelectionCalls().empty());
                continue;
            }
            ASSERT_EQ(e.code, 0u) << e.message;
            bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
            ExpectPages(bench, BadLists{{{12}, {}, {}, {}}});
        }
    }
    EXPECT_EQ(8 * Geometry{}.PageBytes(), 33792u);
}

TEST(KwnrSettings, GeometriesThePagesDoNotFit) {
    struct Case {
        const char* name;
        Geometry geometry;
        bool accepted;
    };
    Geometry smallMain = Geometry::Large8();
    smallMain.mainWords = 1024;
    smallMain.spareWords = 32;
    Geometry smallSpare = Geometry::Large8();
    smallSpare.spareWords = 63;
    const Case cases[] = {
        {"1024-byte main area", smallMain, false},
        {"63-byte spare area", smallSpare, false},
        {"1020 bad blocks in 2048 bytes", Geometry::Large8(1020), true},
        {"1021 bad blocks in 2048 bytes", Geometry::Large8(1021), false},
        {"2044 bad blocks in 4096 bytes", [] { Geometry g; g.blkBadMax = 2044; return g; }(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(c.geometry);
        SetTable(bench, {{0, 10, 19, 8}});
        const auto e = testsupport::HostErrorOf([&] { bench.Create(kId); });
        if (c.accepted) {
            EXPECT_EQ(e.code, 0u) << e.message;
            continue;
        }
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, kUnit);
        EXPECT_TRUE(bench.Host().SelectionCalls().empty());
    }
}

TEST(KwnrMaps, NoMemoryForAMapStopsInitialize) {
    SchemeBench bench;
    SetTable(bench, {{0, 10, 19, 8}});
    bench.Host().FailAllocAt(2);
    const auto e = CaughtHostError([&] { bench.Create(kId); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Not enough memory for the partition map of SKT 3");
    EXPECT_EQ(e.file, kUnit);
}

TEST(KwnrMaps, ListOneWithAFreeSlotBetweenAndTheWalk) {
    SchemeBench bench;
    SetTable(bench, {{0, 10, 19, 8}, {2, 30, 39, 4}});
    bench.Create(kId);
    std::vector<u32> expected = {0};
    for (u32 b = 10; b < 18; ++b) expected.push_back(b);
    for (u32 b = 30; b < 34; ++b) expected.push_back(b);
    EXPECT_EQ(Selected(bench), expected);
    EXPECT_EQ(bench.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(bench.Scheme().NumBlocksProgGet(), 2048u);
    EXPECT_EQ(bench.Scheme().NumBlocksReadGet(), 2048u);

    EXPECT_EQ(bench.PowerUp(BadLists{{{12, 13}, {31}, {5}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.Translate(11), (Phys{11, 11, 11, 11}));
    EXPECT_EQ(bench.Translate(12), (Phys{14, 12, 12, 12}));
    EXPECT_EQ(bench.Translate(19), (Phys{21, 19, 19, 19}));
    EXPECT_EQ(bench.Translate(31), (Phys{31, 32, 31, 31}));
    EXPECT_EQ(bench.Translate(25), (Phys{kNo, kNo, kNo, kNo}));
    EXPECT_TRUE(bench.Host().DutFails().empty());
}

TEST(KwnrMaps, ShortPartitionAndTheDeviceEnd) {
    SchemeBench bench;
    SetTable(bench, {{0, 10, 19, 8}, {1, 2040, 2047, 6}});
    bench.Create(kId);
    bench.Host().ScriptDutFailAnswers({0});
    const size_t before = bench.Host().EventLog().size();
    // DUT index 0 has three bad blocks in the first partition (two spare).
    EXPECT_EQ(bench.PowerUp(BadLists{{{12, 13, 15}, {}, {2046}, {}}}).badBlocksRead, 1u);
    const auto lines = bench.LogSince(before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Not enough blocks in partition 0 on DUT4 \n"), 1);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x1, 0, 1}));
    // The walk past the device's last block has no physical block.
    EXPECT_EQ(bench.Translate(2046)[2], 2047u);
    EXPECT_EQ(bench.Translate(2047)[2], kNo);
    // The pages follow the lists all the same.
    ExpectPages(bench, BadLists{{{12, 13, 15}, {}, {2046}, {}}});
}

TEST(KwnrLifecycle, RegistryDestructorAndNothingLeft) {
    const char* name = nullptr;
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kId, &fn));
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, "Skip MPF KWNR");
    void* file = nullptr;
    ASSERT_TRUE(fn(BB_QUERY_FILENAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_Skip_MPF_KWNR.cpp");

    SchemeBench bench;
    SetTable(bench, {{0, 10, 19, 8}});
    const u32 live = LM_Phapi::AlignedBufLive();
    BadBlockMgr& s = bench.Create(kId);
    EXPECT_EQ(bench.MarkOffset(), 0u);
    EXPECT_EQ(s.HasSpecialBBmark(), 0u);
    bench.PowerUp(BadLists{});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(),
              "BBMgr_MPF_KWWR: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), live);
}
