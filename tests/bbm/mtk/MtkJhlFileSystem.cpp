// The file-system area of the MTK JHL schemes: FDM 4 regions with their
// pattern blocks and pattern pages, the area's bad block check, FDM 5 code
// maps through the image's block table, region replacement, remap records
// and the patched mapping-table pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JhlBench.h"

using namespace jhlbench;

namespace {

// FDM 4 in mode 0: four regions from physical block 32, four data blocks at
// image block 10, the table in page 1 of block 20 (pattern page: page 0).
constexpr u32 kFsStart = 10, kData = 4, kRegions = 4, kPatternBlock = kFsStart + kData, kP = 32;
JhlJob Fdm4Job(const Geometry& g) {
    JhlJob job;
    job.feature = 0;
    job.parts = {{2, 3}, {5, 2}};
    job.fsStart = kFsStart;
    job.fsPhys = kP;
    job.fsBlocks = kRegions << 8;
    job.mapOffset = u32(g.PageBytes() * (20 * g.pagesPerBlock + 1));
    return job;
}
void PutFdm4Table(std::vector<u8>& image, const Geometry& g, u32 offset, const std::vector<u32>& positions) {
    Put32(image, g, offset, u32(positions.size()));
    for (size_t j = 0; j < positions.size(); ++j) Put32(image, g, offset + 4 + 4 * j, positions[j]);
}

}  // namespace

TEST(MtkJhlFdm4, RegionsGetPatternBlocksAndDataFillTheirGoodBlocks) {
    const Geometry g = Small(1100);
    SchemeBench bench(g);
    const JhlJob job = Fdm4Job(g);
    // Data 0, 1 in region 0, then the table jumps to region 2 (capacity 488).
    MtkJhlScheme& s = Start(bench, kJhl, job, [&](std::vector<u8>& image) {
        PutFdm4Table(image, g, job.mapOffset, {0, 1, 488, 489});
    });
    EXPECT_EQ(s.LogicalFsBlocks(), kData);
    EXPECT_EQ(s.RegionCount(), kRegions);
    // The pattern blocks are selected, everything behind them is not.
    for (u32 b = kPatternBlock; b < kPatternBlock + kRegions; ++b) EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, b));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, kPatternBlock + kRegions));

    // Socket 1: region 0's first block and a block behind region 2's pattern block are bad.
    bench.PowerUp(BadLists{{{}, {kP, kP + 513}, {}, {}}});
    EXPECT_TRUE(bench.Host().DutFails().empty());
    const auto at = [](std::array<u32, 4> b) { return Phys{kP + b[0], kP + b[1], kP + b[2], kP + b[3]}; };
    EXPECT_EQ(bench.Translate(kPatternBlock + 0), at({0, 1, 0, 0}));
    EXPECT_EQ(bench.Translate(kFsStart + 0), at({1, 2, 1, 1}));
    EXPECT_EQ(bench.Translate(kFsStart + 1), at({2, 3, 2, 2}));
    // Region 1 is passed over: a pattern block, no data.
    EXPECT_EQ(bench.Translate(kPatternBlock + 1), at({256, 256, 256, 256}));
    EXPECT_EQ(bench.Translate(kPatternBlock + 2), at({512, 512, 512, 512}));
    EXPECT_EQ(bench.Translate(kFsStart + 2), at({513, 514, 513, 513}));
    EXPECT_EQ(bench.Translate(kFsStart + 3), at({514, 515, 514, 514}));
    // Region 3 lies after the last data block and still gets its pattern block.
    EXPECT_EQ(bench.Translate(kPatternBlock + 3), at({768, 768, 768, 768}));
    // Mode 0 maps no code block.
    EXPECT_EQ(bench.Translate(2), (Phys{1099, 1099, 1099, 1099}));
}

TEST(MtkJhlFdm4, PatternPageCarriesTheRegionsBadBlockCount) {
    const Geometry g = Small(1100);
    SchemeBench bench(g);
    const JhlJob job = Fdm4Job(g);
    Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm4Table(image, g, job.mapOffset, {0, 1, 2, 3}); });
    bench.PowerUp(BadLists{{{}, {kP, kP + 513}, {kP + 300, kP + 301, kP + 302}, {}}});
    const u8* pattern = bench.ImagePage(20, 0);
    for (u32 region : {0u, 1u, 2u}) {
        SCOPED_TRACE(region);
        const auto a = bench.PageData(kPatternBlock + region, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        const u32 bad[3][4] = {{0, 1, 0, 0}, {0, 0, 3, 0}, {0, 1, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            const u8* p = a.data[i];
            EXPECT_EQ(Get32(p, g, 64), bad[region][i] + 12);
            EXPECT_EQ(Get32(p, g, 320), bad[region][i] + 12);
            // Small page, pattern form: the code of main bytes 0..511 at spare 0..3, the value at 12..15.
            EXPECT_EQ(Get32(p, g, 512 + 12), bad[region][i] + 12);
            EXPECT_EQ(std::vector<u8>(p, p + 64), std::vector<u8>(pattern, pattern + 64));
            EXPECT_EQ(std::vector<u8>(p + 68, p + 320), std::vector<u8>(pattern + 68, pattern + 320));
        }
    }
    // Later pages of a pattern block come from the image.
    EXPECT_EQ(bench.PageData(kPatternBlock, 1).mode, DATA_MODE_IMAGE);
}

TEST(MtkJhlFdm4, FileSystemCheckRefusesSocketsWithTooManyBadBlocks) {
    struct Case {
        const char* name;
        u32 data;  // file-system blocks of the image
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"room for one bad block", 243, {"Found too many bad blocks in FS area: 2, on DUT3, max allowed is 1 \n"}},
        {"room for two", 242, {}},
        {"more data than the region holds: the allowance wraps", 245, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Geometry g = Small(1024);
        SchemeBench bench(g);
        JhlJob job = Fdm4Job(g);
        job.fsBlocks = 1 << 8;
        std::vector<u32> positions(c.data);
        for (u32 j = 0; j < c.data; ++j) positions[j] = j;
        Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm4Table(image, g, job.mapOffset, positions); });
        bench.PowerUp(BadLists{{{}, {kP + 100, kP + 200}, {}, {}}});
        EXPECT_EQ(bench.LogLines("Found too many"), c.lines);
        EXPECT_EQ(bench.Host().DutFails().size(), c.lines.size());
        if (!c.lines.empty()) {
            EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
        }
    }
}

TEST(MtkJhlFdm4, FileSystemBelowTheCodeAreaRefusesTheSocket) {
    const Geometry g = Small(1024);
    SchemeBench bench(g);
    JhlJob job = Fdm4Job(g);
    job.feature = 3;  // code area 2..9 on physical blocks 0..7
    job.fsPhys = 8;
    job.fsBlocks = 1 << 8;
    Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm4Table(image, g, job.mapOffset, {0}); });
    bench.PowerUp(BadLists{{{}, {}, {3}, {}}});
    EXPECT_EQ(bench.LogLines("FS Image start"),
              (std::vector<std::string>{"FS Image start after 8, on DUT2, currently 9 \n"}));
    EXPECT_EQ(bench.Translate(kFsStart), (Phys{9, 9, 1023, 9}));
}

// ------------------------------------------------------------------- FDM 5

namespace {

// Mode 1 FDM 5: partitions 0..3 are code, partition 4 (image blocks 8..14)
// the file system: one region with its header at block 8, the mapping table
// at block 9 and five data blocks 10..14. The block table lies in block 30.
constexpr u32 kRegion = 8, kMapBlock = 9, kDataBlock = 10;
JhlJob Fdm5Job(const Geometry& g) {
    JhlJob job;
    job.feature = 1;
    job.fmd = MtkJhlScheme::kFdm5;
    job.mapOffset = 30 * g.pagesPerBlock * g.mainWords * g.WordBytes();
    job.parts = {{1, 2}, {3, 1}, {4, 1}, {5, 1}, {kRegion, 7, MtkJhlScheme::kAttrFileSystem}};
    return job;
}
// Entries: data 40..44 in groups 0, 1, 0, 1, 0; reserved from entry 6 on.
const std::vector<u32> kEntries = {40 << 8 | 0, 41 << 8 | 1, 42 << 8 | 0, 43 << 8 | 1, 44 << 8 | 0, 45 << 8 | 1,
                                   46 << 8 | 0, 47 << 8 | 1, 48 << 8 | 0, 49 << 8 | 1, 50 << 8 | 0, 51 << 8 | 0};
constexpr u32 kTableBytes = 600;  // two map pages of 512 bytes

void PutFdm5Image(std::vector<u8>& image, const Geometry& g, const JhlJob& job) {
    // Block table: physical block t at entry t (main-area offsets).
    const u32 main = g.mainWords * g.WordBytes(), spare = g.spareWords * g.WordBytes();
    for (u32 t = 0; t < 64; ++t) {
        const u32 a = job.mapOffset + 4 + 4 * t;
        Put32(image, g, a + (a / main) * spare, t);
    }
    const size_t header = size_t(kRegion) * g.BlockBytes();
    const u32 words[8] = {1, 2, u32(kEntries.size()), 5, 0, 6, 0, kTableBytes};
    for (u32 w = 0; w < 8; ++w) Put32(image, g, header + 4 * w, words[w]);
    for (size_t t = 0; t < kEntries.size(); ++t) Put32(image, g, header + 48 + 4 * t, kEntries[t]);
}

}  // namespace

TEST(MtkJhlFdm5, CodePartitionsFollowTheBlockTable) {
    const Geometry g = Small(64);
    SchemeBench bench(g);
    const JhlJob job = Fdm5Job(g);
    MtkJhlScheme& s = Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm5Image(image, g, job); });
    EXPECT_EQ(s.CodePartitions(), 4u);
    EXPECT_EQ(s.FileSystemStart(), kRegion);
    EXPECT_EQ(s.RegionCount(), 1u);
    // The header block is not programmed, the mapping-table block is.
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, kRegion));
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, kMapBlock));

    bench.PowerUp(BadLists{{{}, {1}, {3}, {}}});
    // Partition 0 skips; partition 1 continues in the table after partition 0's last block.
    EXPECT_EQ(bench.Translate(2), (Phys{1, 2, 1, 1}));
    EXPECT_EQ(bench.Translate(3), (Phys{2, 3, 2, 2}));
    EXPECT_EQ(s.TableIndex(0, 3), 2u);
    EXPECT_EQ(bench.Translate(4), (Phys{3, 4, 4, 3}));
    // Partition 3 follows partition 2 directly: five entries are left out.
    EXPECT_EQ(bench.Translate(5), (Phys{9, 10, 10, 9}));
    EXPECT_EQ(s.TableIndex(1, 5), 10u);
}

TEST(MtkJhlFdm5, BadDataBlocksTakeReservedEntriesOfTheirGroup) {
    const Geometry g = Small(64);
    SchemeBench bench(g);
    const JhlJob job = Fdm5Job(g);
    MtkJhlScheme& s = Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm5Image(image, g, job); });
    // Socket 1: data block 2 (42) and its first replacement (46) are bad, and
    // the last group-0 entry (51). Socket 2: the search for the mapping-table
    // block meets group 0's reserved entries.
    bench.PowerUp(BadLists{{{}, {42, 46, 51}, {46, 48, 50, 51}, {}}});
    EXPECT_EQ(bench.Translate(kDataBlock + 2), (Phys{42, 48, 42, 42}));
    EXPECT_EQ(bench.Translate(kDataBlock + 3), (Phys{43, 43, 43, 43}));
    EXPECT_EQ(bench.Translate(kMapBlock), (Phys{51, 50, 63, 51}));
    EXPECT_EQ(bench.LogLines("Can not allocate"),
              (std::vector<std::string>{"Found too many bad blocks on DUT2, Can not allocate FS remap block \n"}));

    const auto r = s.RemapRecords(1);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ((std::vector<u32>{r[0].region, r[0].data_index, r[0].group, r[0].ordinal, r[0].next_ordinal}),
              (std::vector<u32>{0, 2, 0, 3, 4}));
    EXPECT_EQ((std::vector<u32>{r[1].region, r[1].data_index, r[1].group, r[1].ordinal, r[1].next_ordinal}),
              (std::vector<u32>{0, 2, 0, 4, 5}));
    EXPECT_TRUE(s.RemapRecords(0).empty());
}

TEST(MtkJhlFdm5, MappingTablePagesCarryTheSocketsReplacements) {
    const Geometry g = Small(64);
    SchemeBench bench(g);
    const JhlJob job = Fdm5Job(g);
    Start(bench, kJhl, job, [&](std::vector<u8>& image) { PutFdm5Image(image, g, job); });
    bench.PowerUp(BadLists{{{}, {42, 46}, {}, {}}});

    const auto first = bench.PageData(kMapBlock, 0);
    ASSERT_EQ(first.mode, DATA_MODE_BUFFERS);
    const u8* image0 = bench.ImagePage(kMapBlock, 0);
    EXPECT_EQ(Get16(first.data[1], g, 4), 4u);  // data block 2's slot: the last ordinal
    EXPECT_EQ(Bytes(first.data[0], g, 0, 512), Bytes(image0, g, 0, 512));
    EXPECT_EQ(Bytes(first.data[1], g, 0, 4), Bytes(image0, g, 0, 4));

    // Page 1 holds the table's last 16 bytes: group 0's next free ordinal.
    const auto second = bench.PageData(kMapBlock, 1);
    ASSERT_EQ(second.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Get16(second.data[1], g, kTableBytes - 16 - 512), 5u);
    EXPECT_EQ(Get16(second.data[0], g, kTableBytes - 16 - 512), Get16(bench.ImagePage(kMapBlock, 1), g, 72));
    // Pages past the table come from the image.
    EXPECT_EQ(bench.PageData(kMapBlock, 2).mode, DATA_MODE_IMAGE);
}

TEST(MtkJhlFdm5, V306RotatesFlaggedPartitions) {
    const Geometry g = Small(64);
    SchemeBench bench(g);
    JhlJob job = Fdm5Job(g);
    job.parts[3] = {5, 3, MtkJhlScheme::kAttrRotated};
    MtkJhlScheme& s = Start(bench, kV306, job, [&](std::vector<u8>& image) { PutFdm5Image(image, g, job); });
    // Partition 3 starts at table entry 4 + 5 = 9; with blocks 9..19 and 22
    // bad, socket 0 places it on 20, 21, 23.
    std::vector<u32> bad0;
    for (u32 b = 9; b <= 19; ++b) bad0.push_back(b);
    bad0.push_back(22);
    bench.PowerUp(BadLists{{bad0, {}, {}, {}}});
    EXPECT_EQ((std::vector<u32>{s.MappedBlock(0, 5), s.MappedBlock(0, 6), s.MappedBlock(0, 7)}),
              (std::vector<u32>{21, 23, 20}));
    EXPECT_EQ((std::vector<u32>{s.TableIndex(0, 5), s.TableIndex(0, 6), s.TableIndex(0, 7)}),
              (std::vector<u32>{21, 23, 20}));
    EXPECT_EQ((std::vector<u32>{s.MappedBlock(1, 5), s.MappedBlock(1, 6), s.MappedBlock(1, 7)}),
              (std::vector<u32>{10, 11, 9}));
}

TEST(MtkJhlFdm5, OnlyV306ClearsTheRemapRecordsAtNewDevices) {
    for (u32 id : {kJhl, kV306}) {
        SCOPED_TRACE(id);
        const Geometry g = Small(64);
        SchemeBench bench(g);
        const JhlJob job = Fdm5Job(g);
        MtkJhlScheme& s = Start(bench, id, job, [&](std::vector<u8>& image) { PutFdm5Image(image, g, job); });
        bench.PowerUp(BadLists{{{}, {42}, {}, {}}});
        ASSERT_EQ(s.RemapRecords(1).size(), 1u);
        s.NewDevicesNotify();
        EXPECT_EQ(s.RemapRecords(1).size(), id == kV306 ? 0u : 1u);
    }
}

TEST(MtkJhlFdm5, FileSystemStartAboveTheFirstDataBlockRefusesTheSocket) {
    const Geometry g = Small(64);
    SchemeBench bench(g);
    JhlJob job = Fdm5Job(g);
    job.feature = 2;
    job.parts = {{1, 2}, {3, 1}, {4, 1}};
    job.fsStart = kRegion;
    job.fsPhys = 41;
    job.fsBlocks = 1 << 8;
    MtkJhlScheme& s = Start(bench, kJhl, job, [&](std::vector<u8>& image) {
        PutFdm5Image(image, g, job);
        // The word at the table offset (a raw image offset here) counts the
        // file system's image blocks.
        Put32(image, g, job.mapOffset, 7);
    });
    EXPECT_EQ(s.LogicalFsBlocks(), 7u);
    EXPECT_EQ(s.RegionCount(), 1u);
    // Socket 1's first data block moves to 46, above the start.
    bench.PowerUp(BadLists{{{}, {40}, {}, {}}});
    EXPECT_EQ(bench.LogLines("FS Image start"),
              (std::vector<std::string>{"FS Image start after 41, on DUT4, currently 40 \n",
                                        "FS Image start after 41, on DUT2, currently 40 \n",
                                        "FS Image start after 41, on DUT1, currently 40 \n"}));
    EXPECT_EQ(bench.Translate(kDataBlock), (Phys{40, 46, 40, 40}));
}
