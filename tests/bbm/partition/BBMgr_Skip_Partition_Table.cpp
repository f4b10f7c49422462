// Scheme "Skip in Partitions with Table" (0xb7): the pair maps and counts,
// the table pages of logical blocks T to T + 7 byte for byte against a model
// of their own (codes bit by bit), the settings, the fit check and the
// refusals.
#include "partition/BBMgr_Skip_Partition_Table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "SkipPartitionTableModel.h"
#include "byte_order.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;
using Page = std::vector<u8>;

namespace {
constexpr u32 kId = 0xb7;
constexpr u32 kNo = 0xFFFFFFFF;
constexpr const char* kUnit = "BBMgr_Skip_Partition_Table";
constexpr u32 kMain = 4096;

// This device: 2048 blocks of 64 pages of 4096 + 128 bytes.
Geometry ThisDevice(u32 imgBlocks = 80) {
    Geometry g;
    g.imgBlocks = imgBlocks;
    return g;
}

sptmodel::Device ModelDevice(const Geometry& g) {
    return {g.devBlocks, g.pagesPerBlock, g.mainWords * g.WordBytes(), g.PageBytes()};
}

void Apply(SchemeBench& bench, const sptmodel::Settings& s) {
    bench.Host().SetSetting("SPWT:Table Partition Start Block", s.T);
    bench.Host().SetSetting("SPWT:Table Partition Block Number", s.L);
    bench.Host().SetSetting("SPWT:Data Partition Start Block", s.D);
    bench.Host().SetSetting("SPWT:Free Block Numer", s.F);
}

// A bench on this device with its image (blocks 0 to T + 7 at least), the
// settings and a power-up with lists.
struct Bench {
    explicit Bench(const BadLists& lists, sptmodel::Settings s = {}, Geometry g = ThisDevice())
        : settings(s), bench(g) {
        bench.SetPatternImage(g.imgBlocks);
        Apply(bench, s);
        bench.Create(kId);
        bench.PowerUp(lists);
        for (int i = 0; i < 4; ++i) model[i] = sptmodel::Map(lists[i], g.devBlocks, s);
    }
    BBMgr_Skip_Partition_Table& Scheme() { return bench.SchemeAs<BBMgr_Skip_Partition_Table>(); }
    Page Served(u32 blk, u32 page, int i) {
        const schemebench::PageAnswer a = bench.PageData(blk, page);
        if (!a.data[i]) return {};
        return Page(a.data[i], a.data[i] + bench.Geo().PageBytes());
    }
    Page Expected(u32 blk, u32 page, int i) {
        return sptmodel::TablePage(ModelDevice(bench.Geo()), settings, model[i], blk, page,
                                   bench.ImagePage(blk, page));
    }
    sptmodel::Settings settings;
    SchemeBench bench;
    sptmodel::Socket model[4];
};

u32 EntryAt(const Page& p, u32 offset) {
    EXPECT_EQ(p[offset + 2], 0) << offset;
    EXPECT_EQ(p[offset + 3], 0) << offset;
    return load_le16(&p[offset]);
}

void ExpectMapsAsModel(Bench& b) {
    for (int i = 0; i < 4; ++i)
        for (u32 log = 0; log < b.bench.Geo().devBlocks; ++log)
            ASSERT_EQ(b.bench.Translate(log)[i], b.model[i].map[log]) << "DUT index " << i << " logical " << log;
}
}  // namespace

TEST(SkipPartitionTablePairs, MapsAndCountsOfTheCases) {
    struct Case {
        const char* name;
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> spots;  // logical -> physical
        u32 B, G, X;
    };
    const Case cases[] = {
        {"pair 100/101 counts once", {100, 101}, {{99, 99}, {100, 102}, {101, 103}, {1839, 1841}}, 2, 2048 - 66, 103},
        {"lone odd block 101", {101}, {{98, 98}, {100, 102}, {101, 103}, {102, 104}, {1838, 1840}}, 2, 1982, 103},
        {"lone even block 100", {100}, {{100, 102}, {101, 103}, {1000, 1002}}, 2, 1982, 103},
        {"101 and 102: two pairs", {101, 102}, {{100, 104}, {101, 105}, {102, 106}, {1839, 1843}}, 4, 1980, 102},
        {"a bad block below T", {10}, {{10, 12}, {11, 13}, {62, 64}, {63, 65}, {64, 64}, {1839, 1839}}, 0, 1984, 104},
        {"in the extension", {1900}, {{1839, 1839}, {1900, 1902}, {2045, 2047}, {2046, kNo}}, 2, 1982, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b(BadLists{{c.bad, c.bad, c.bad, c.bad}});
        for (auto [log, phys] : c.spots) EXPECT_EQ(b.bench.Translate(log), (Phys{phys, phys, phys, phys})) << log;
        ExpectMapsAsModel(b);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.Scheme().BadBlockCount(i), c.B);
            EXPECT_EQ(b.Scheme().GoodBlockCount(i), c.G);
            EXPECT_EQ(b.Scheme().ExtraPairCount(i), c.X);
            EXPECT_EQ(b.model[i].B, c.B);
            EXPECT_EQ(b.model[i].X, c.X);
        }
    }
}

TEST(SkipPartitionTablePages, EntriesOfTheFirstTablePages) {
    Bench b(BadLists{{{}, {101}, {}, {101}}});
    for (int i : {0, 1}) {
        SCOPED_TRACE("DUT index " + std::to_string(i));
        const u32 shift = i == 1 ? 2 : 0;  // from logical 100 on
        const Page even = b.Served(64, 0, i);
        ASSERT_EQ(even.size(), b.bench.Geo().PageBytes());
        for (u32 m = 0; m < 24; ++m) EXPECT_EQ(EntryAt(even, 12 + 4 * m), 64 + 2 * m + (64 + 2 * m >= 100 ? shift : 0));
        for (u32 m = 0; m < 8; ++m) EXPECT_EQ(EntryAt(even, 1208 + 4 * m), 112 + 2 * m + shift);
        EXPECT_EQ(EntryAt(even, 1804), 64u);
        EXPECT_EQ(EntryAt(even, 3284), i == 1 ? 1982u : 1984u);
        EXPECT_EQ(EntryAt(even, 3288), i == 1 ? 2u : 0u);
        EXPECT_TRUE(std::equal(even.begin() + 2256, even.begin() + 2264, b.bench.ImagePage(64, 0) + 2256))
            << "no pairs past partition 1 on this device";
        const Page odd = b.Served(64, 1, i);
        for (u32 m = 0; m < 8; ++m) EXPECT_EQ(EntryAt(odd, 16 + 4 * m), 112 + 2 * m + shift);
        // Page 2 describes the next sixteen blocks; logical 67 names its pair's block.
        EXPECT_EQ(EntryAt(b.Served(64, 2, i), 1208), 128 + shift);
        EXPECT_EQ(EntryAt(b.Served(67, 0, i), 1804), 66u);
        EXPECT_EQ(EntryAt(b.Served(67, 0, i), 1208), 112 + 16 * 32 + shift);

        EXPECT_EQ(even, b.Expected(64, 0, i));
        EXPECT_EQ(odd, b.Expected(64, 1, i));
        // Everything but the entries and the code slots is the image page:
        // bytes 0-11, the gap before the data entries, the uncoded slices.
        const u8* image = b.bench.ImagePage(64, 0);
        EXPECT_TRUE(std::equal(even.begin(), even.begin() + 12, image));
        EXPECT_TRUE(std::equal(even.begin() + 108, even.begin() + 1208, image + 108));
        EXPECT_TRUE(std::equal(even.begin() + kMain + 16, even.begin() + kMain + 32, image + kMain + 16));
        EXPECT_TRUE(std::equal(odd.begin() + kMain + 16, odd.end(), b.bench.ImagePage(64, 1) + kMain + 16));
        EXPECT_TRUE(std::equal(odd.begin() + 48, odd.begin() + kMain, b.bench.ImagePage(64, 1) + 48));
    }
    // Each socket its own buffer.
    const schemebench::PageAnswer a = b.bench.PageData(64, 0);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(std::set<u8*>(a.data.begin(), a.data.end()).size(), 4u);
    // Outside the table blocks and for reads: the image.
    EXPECT_EQ(b.bench.PageData(72, 0).data[1], b.bench.ImagePage(72, 0));
    EXPECT_EQ(b.bench.PageDataRead(64, 0), b.bench.ImagePage(64, 0));
}

TEST(SkipPartitionTablePages, LastPairEntriesPastTheDeviceAreUnmapped) {
    Bench b(BadLists{{{}, {101}, {}, {}}});
    // Logical 70, page 2u: q = 96 + u. From q = 121 the entries start at 2048.
    const Page past = b.Served(70, 50, 0);
    for (u32 m = 0; m < 8; ++m) EXPECT_EQ(load_be32(&past[1208 + 4 * m]), 0xFFFF0000u) << m;
    const Page pastOdd = b.Served(71, 51, 1);
    for (u32 m = 0; m < 8; ++m) EXPECT_EQ(load_be32(&pastOdd[16 + 4 * m]), 0xFFFF0000u) << m;
    // q = 120: entries 2032 to 2046; the shifted socket has no block for 2046.
    const Page last = b.Served(70, 48, 0), lastShifted = b.Served(70, 48, 1);
    EXPECT_EQ(EntryAt(last, 1208), 2032u);
    EXPECT_EQ(EntryAt(last, 1208 + 28), 2046u);
    EXPECT_EQ(EntryAt(lastShifted, 1208), 2034u);
    EXPECT_EQ(load_be32(&lastShifted[1208 + 28]), 0xFFFF0000u);
    for (u32 page : {48u, 50u, 62u, 63u})
        for (int i : {0, 1}) EXPECT_EQ(b.Served(70, page, i), b.Expected(70, page, i)) << page;
}

TEST(SkipPartitionTablePages, EveryTablePageOnRandomImagesAndLists) {
    std::mt19937 rng(0xb7);
    for (int round = 0; round < 2; ++round) {
        BadLists lists;
        for (int i = 0; i < 4; ++i) {
            std::set<u32> bad;
            const u32 n = rng() % 41;
            while (bad.size() < n) bad.insert(1 + rng() % 2047);
            if (round == 0 && i == 2) bad.insert({66, 67, 68});  // in the table blocks
            lists[i].assign(bad.begin(), bad.end());
        }
        Geometry g = ThisDevice();
        Bench b(lists, {64, 1776, 112, 208}, g);
        for (u8& byte : b.bench.Image()) byte = u8(rng());
        b.bench.SetImage(b.bench.Image());
        ExpectMapsAsModel(b);
        for (u32 blk = 64; blk < 72; ++blk)
            for (u32 page = 0; page < 64; ++page) {
                if (round == 1 && page % 5 != blk % 5) continue;
                const schemebench::PageAnswer a = b.bench.PageData(blk, page);
                for (int i = 0; i < 4; ++i) {
                    if (b.model[i].map[blk] == kNo) {
                        EXPECT_EQ(a.data[i], nullptr);
                        continue;
                    }
                    ASSERT_NE(a.data[i], nullptr);
                    const Page got(a.data[i], a.data[i] + g.PageBytes());
                    ASSERT_EQ(got, b.Expected(blk, page, i)) << "block " << blk << " page " << page << " DUT " << i;
                }
            }
    }
}

TEST(SkipPartitionTableSettings, DefaultsOnThisDeviceDoNotFit) {
    SchemeBench bench(ThisDevice());
    bench.SetPatternImage(80);
    sim::console::Clear();
    bench.Create(kId);
    EXPECT_EQ(bench.LogLines("Partition 0 nStart"),
              (std::vector<std::string>{"Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0,"}));
    EXPECT_EQ(bench.LogLines("Partition 1 nStart"),
              (std::vector<std::string>{"Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0,"}));
    EXPECT_EQ(bench.LogLines(" Data Start block = 0x70\n").size(), 2u);
    for (u32 blk : {0u, 63u}) EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, blk));
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 64));
    EXPECT_EQ(bench.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(bench.Scheme().NumBlocksProgGet(), 80u);
    EXPECT_EQ(bench.Scheme().NumBlocksReadGet(), 80u);

    // Every socket is short: its line and a failure, whatever the host answers.
    bench.Host().ScriptDutFailAnswers({0, 0, 0, 0});
    EXPECT_EQ(bench.PowerUp(BadLists{}).badBlocksRead, 0u);
    const std::vector<sim::DutFailRecord> fails = bench.Host().DutFails();
    ASSERT_EQ(fails.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fails[i], (sim::DutFailRecord{READ, u8(1u << i), 0, 1}));
        EXPECT_EQ(bench.LogLines("Not enough blocks in partition 1 on DUT" + std::to_string(4 - i) + " \n").size(), 1u);
    }
    const std::string console = sim::console::Text();
    EXPECT_NE(console.find("endBlock = 3839, m_dev_blocks = 2048, map = -1\n"), std::string::npos);
    EXPECT_NE(console.find("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = 3840\n"), std::string::npos);
    // Maps as built: no pairs past partition 1.
    EXPECT_EQ(bench.Translate(1839), (Phys{1839, 1839, 1839, 1839}));
    EXPECT_EQ(bench.Translate(1840), (Phys{kNo, kNo, kNo, kNo}));
    EXPECT_EQ(bench.SchemeAs<BBMgr_Skip_Partition_Table>().ExtraPairCount(0), 0u);
}

TEST(SkipPartitionTableSettings, FitCheckAtTheLastBlockOfPartitionOne) {
    // L = 1776 ends at 1839, the last block of partition 1: a bad pair pushes it to 1841, still on the device.
    struct Case {
        u32 L;
        std::vector<u32> bad;
        bool fits;
    } cases[] = {{1776, {100, 101}, true}, {1777, {}, false}, {0, {}, true}, {1984, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.L);
        Bench b(BadLists{{c.bad, {}, {}, {}}}, {64, c.L, 112, 208});
        EXPECT_EQ(b.bench.LogLines("Not enough blocks in partition 1 on DUT4").size(), c.fits ? 0u : 1u);
        EXPECT_EQ(b.model[0].fits, c.fits);
        ExpectMapsAsModel(b);
    }
}

TEST(SkipPartitionTableSettings, OddStartAndNoFreeBlocks) {
    // An odd T: partition 0's last pair reaches T, which partition 1 takes over;
    // partition 1's last pair starts at N - 1 and has no second entry.
    {
        Bench b(BadLists{{{}, {65}, {64, 70}, {2047}}}, {65, 0, 112, 0});
        ExpectMapsAsModel(b);
        EXPECT_EQ(b.bench.Translate(64), (Phys{64, 66, 66, 64}));
        EXPECT_EQ(b.bench.Translate(65), (Phys{65, 67, 65, 65}));
        EXPECT_EQ(b.bench.Translate(2047), (Phys{2047, kNo, kNo, kNo}));
        EXPECT_EQ(b.Scheme().BadBlockCount(2), 2u);  // 64 lies below T
    }
    // F = 0 with a bad pair: the last entries of partition 1 pass the
    // device; that socket gets no data for them. On a device of 256 blocks
    // of 4 pages, so that the image reaches them.
    Geometry g = ThisDevice(256);
    g.devBlocks = 256, g.pagesPerBlock = 4;
    Bench b(BadLists{{{}, {100, 101}, {}, {}}}, {64, 100, 112, 0}, g);
    ExpectMapsAsModel(b);
    EXPECT_EQ(b.bench.Translate(253), (Phys{253, 255, 253, 253}));
    EXPECT_EQ(b.bench.Translate(254), (Phys{254, kNo, 254, 254}));
    EXPECT_EQ(b.bench.LogLines("Not enough blocks").size(), 0u);
    EXPECT_EQ(b.Scheme().NumBlocksProgGet(), 256u);
    const schemebench::PageAnswer a = b.bench.PageData(255, 3);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(a.data[0], b.bench.ImagePage(255, 3));
    EXPECT_EQ(a.data[1], nullptr);
    // Four pages a block: all four pairs are table pairs (q up to 7).
    for (u32 blk = 64; blk < 72; ++blk)
        for (u32 page = 0; page < 4; ++page)
            for (int i = 0; i < 4; ++i) ASSERT_EQ(b.Served(blk, page, i), b.Expected(blk, page, i)) << blk << " " << page;
}

TEST(SkipPartitionTableRefusals, GeometryAndMemory) {
    struct Case {
        const char* what;
        Geometry g;
        u64 failAlloc;
        std::string message;
    };
    Geometry smallMain = Geometry::Large8();  // 2048 + 64 bytes
    Geometry fewSlices = ThisDevice();
    fewSlices.spareWords = 32;  // four slices for eight sectors
    const Case cases[] = {
        {"main area below 4096 bytes", smallMain, 0, "Main area below 4096 bytes cannot hold the block map table pages."},
        {"spare slices", fewSlices, 0, "Spare area holds fewer 16-byte slices than the page has sectors."},
        {"page buffer", ThisDevice(), 3, "Not enough memory for the table page buffers"},
        {"map", ThisDevice(), 6, "Not enough memory for the partition map of SKT 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench bench(c.g);
        bench.Host().SetSetting("SPWT:Table Partition Block Number", 1776);
        bench.Construct(kId);
        if (c.failAlloc) bench.Host().FailAllocAt(c.failAlloc);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, kUnit);
        EXPECT_TRUE(bench.Host().SelectionCalls().empty());
        EXPECT_TRUE(bench.LogLines("nStart Block").empty());
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

TEST(SkipPartitionTableLifecycle, RegistrationDestructorLineAndNothingLeft) {
    schemebench::ExpectRegisteredAs(kId, "Skip in Partitions with Table");
    SchemeBench bench(ThisDevice());
    bench.SetPatternImage(72);
    bench.Create(kId);
    bench.PowerUp({});
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Skip_Partition_Table: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
