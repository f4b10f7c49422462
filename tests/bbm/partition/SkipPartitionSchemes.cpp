// The page-addressed partition skip schemes: 0x42 "Skip with Partition
// style", 0xd7 its V21 style with pairs, 0x78 with the boot copies of image
// block 0 and 0x95 with the partition map only.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::BlockRange;
using testsupport::BlockRanges;
using Phys = std::array<u32, 4>;

namespace {
// kOmap is 0x78 here, while the same name stands for 0xd9 in MultiplePartitionCopies.cpp. Take the
// number, not the name, when moving a case between the two.
constexpr u32 kSkipMpf = 0x42, kV21 = 0xd7, kOmap = 0x78, kNoOmap = 0x95;
constexpr u32 kNo = 0xFFFFFFFF;

// end is inclusive: 20 blocks of 64 pages from page 0 are start 0 and end 1279. length counts the
// data pages; what the range holds beyond them is spare.
struct PagePartition {
    u32 start, end, length;  // pages
};

// Writes the table the schemes read in Initialize, so it has to run before Create or Initialize.
// Setting names count from 1: parts[0] becomes "SMP Partition 1", whereas the short-partition
// lines call it partition 0.
void SetSmp(sim::SimHost& host, const std::vector<PagePartition>& parts) {
    host.SetSetting("SMP Partition Number", u32(parts.size()));
    for (size_t j = 0; j < parts.size(); ++j) {
        const std::string n = "SMP Partition " + std::to_string(j + 1);
        host.SetSetting(n + " Start", parts[j].start);
        host.SetSetting(n + " End", parts[j].end);
        host.SetSetting(n + " Length", parts[j].length);
    }
}

// Blocks first to last as a partition of dataBlocks on ppb pages per block.
PagePartition Blocks(u32 first, u32 last, u32 dataBlocks, u32 ppb) {
    // Blocks(2, 9, 5, 64) gives start 128, end 639 (the last page of block 9) and length 320.
    return {first * ppb, last * ppb + ppb - 1, dataBlocks * ppb};
}

std::vector<u32> Deselected(const SchemeBench& bench) {
    return testsupport::ProgramListDeselected(bench.Host(), bench.Geo().devBlocks);
}

size_t ListEdits(const SchemeBench& bench) {
    size_t n = 0;
    // Adds up the set field, so a logged call whose set is 0 does not count as an edit.
    for (const auto& c : bench.Host().SelectionCalls()) n += c.set;
    return n;
}

// No two selected logical blocks share a physical block on any socket.
void ExpectNoBlockTwice(SchemeBench& bench) {
    for (int i = 0; i < 4; ++i) {
        std::set<u32> used;
        for (u32 log = 0; log < bench.Geo().devBlocks; ++log) {
            // A block off the program list is not programmed, so its mapping may coincide with
            // another one's without harm.
            if (!bench.Host().Selected(SECTOR_LIST_PROGRAM, log)) continue;
            const u32 p = bench.Translate(log)[i];
            // Several logical blocks may lack a physical one; without this step the second of them
            // would count as a duplicate.
            if (p == kNo) continue;
            EXPECT_TRUE(used.insert(p).second) << "DUT " << i << " block " << p << " twice";
        }
    }
}

}  // namespace

// On 64-page blocks End 1279 and End 1250 both fall in block 19, and Length 1000 is 15.6 blocks,
// taken as 16. Data are then blocks 0-15 and the tail is 16-19. Rounding Length down would push
// block 15, with its 40 data pages, off the list.
TEST(SkipPartitionSchemes, PagesBecomeBlocksStartAndEndDownLengthUp) {
    struct Case {
        u32 id;
        PagePartition part;
        bool asSecond;  // behind a partition 0 of blocks 30-39
        std::vector<u32> tail;
    };
    // 0x95 leaves the tail of its first partition on the list, so its first row expects none
    // deselected. Behind another partition the same range loses 16-19. 0x78 is tried as second
    // because its partition 0 is the boot partition, which has a rule of its own.
    const std::vector<Case> cases = {
        {kSkipMpf, {0, 1279, 1000}, false, BlockRange(16, 19)},
        {kSkipMpf, {0, 1250, 1000}, false, BlockRange(16, 19)},
        {kV21, {0, 1279, 1000}, false, BlockRange(16, 19)},
        {kNoOmap, {0, 1279, 1000}, false, {}},
        {kNoOmap, {0, 1250, 1000}, true, BlockRange(16, 19)},
        {kOmap, {0, 1279, 1000}, true, BlockRange(16, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " End " << c.part.end);
        SchemeBench bench;
        std::vector<PagePartition> parts = {c.part};
        // Moves the range up by 40 blocks, 2560 pages, behind a partition on blocks 30-39. The
        // expected tail stays relative to the range, hence the shift below.
        if (c.asSecond) parts = {Blocks(30, 39, 8, 64), {c.part.start + 40 * 64, c.part.end + 40 * 64, 1000}};
        SetSmp(bench.Host(), parts);
        bench.SetPatternImage(1);
        bench.Create(c.id);
        const u32 shift = c.asSecond ? 40 : 0;
        for (u32 b = shift; b < shift + 20; ++b) {
            const bool inTail = std::count(c.tail.begin(), c.tail.end(), b - shift) > 0;
            EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_PROGRAM, b), !inTail) << b;
        }
        bench.PowerUp(BadLists{});
        // Block 19 is mapped even where it is deselected, and also for End 1250, which stops
        // inside it. Block 20 is past End and gets nothing.
        EXPECT_EQ(bench.Translate(shift + 19), (Phys{shift + 19, shift + 19, shift + 19, shift + 19}));
        EXPECT_EQ(bench.Translate(shift + 20)[0], kNo);
    }
}

// Two partitions on this device: blocks 2-9 with 5 data blocks, 20-29 with 8
// (Length 502 pages, rounded up).
TEST(SkipPartitionSchemes, EachSchemeTakesItsOwnBlocksOffTheProgramList) {
    struct Case {
        u32 id;
        std::vector<u32> deselected;
    };
    // Data are 2-6 and 20-27. 0x42 and 0xd7 clear everything else, the gaps before, between and
    // after included. 0x95 clears just the second tail, and 0x78 adds block 9 while 7 and 8 stay
    // for boot copies.
    const std::vector<Case> cases = {
        {kSkipMpf, BlockRanges({{0, 1}, {7, 19}, {28, 2047}})},
        {kV21, BlockRanges({{0, 1}, {7, 19}, {28, 2047}})},
        {kNoOmap, BlockRange(28, 29)},
        {kOmap, {9, 28, 29}},  // the boot partition's last block is its spare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeBench b;
        // The second partition ends 3 pages into block 29, which still counts as its last block.
        // 502 pages are 7.8 blocks, so 8 hold data.
        SetSmp(b.Host(), {Blocks(2, 9, 5, 64), {20 * 64, 29 * 64 + 3, 502}});
        b.SetPatternImage(1);
        b.Create(c.id);
        EXPECT_EQ(Deselected(b), c.deselected);
        EXPECT_EQ(b.Host().SelectionUpdates(), 1u);
        // Index 0 has one bad block in each partition. That fits even the single spare that 0x78
        // leaves in its boot partition, so no socket is reported.
        b.PowerUp(BadLists{{{3, 21}, {}, {}, {}}});
        EXPECT_EQ(b.Translate(3), (Phys{4, 3, 3, 3}));
        EXPECT_EQ(b.Translate(21), (Phys{22, 21, 21, 21}));
        EXPECT_EQ(b.Translate(12), (Phys{kNo, kNo, kNo, kNo}));
        EXPECT_TRUE(b.Host().DutFails().empty());
    }
}

TEST(SkipPartitionSchemes, NoPartitionTakesTheWholeDeviceOffTheList) {
    // A partition count of 0 is a valid table for 0x42: Initialize succeeds, and no logical block
    // has a place on the device. 0x78 refuses the same count.
    SchemeBench bench;
    SetSmp(bench.Host(), {});
    bench.Create(kSkipMpf);
    EXPECT_EQ(Deselected(bench), BlockRange(0, 2047));
    bench.PowerUp(BadLists{});
    for (u32 log : {0u, 1000u, 2047u}) EXPECT_EQ(bench.Translate(log), (Phys{kNo, kNo, kNo, kNo}));
}

TEST(SkipPartitionSchemes, TooManyBadBlocksReportTheSocketOncePerPartition) {
    for (u32 id : {kSkipMpf, kV21, kOmap, kNoOmap}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        SetSmp(bench.Host(), {Blocks(0, 9, 8, 64), Blocks(10, 19, 8, 64)});
        bench.SetPatternImage(1);
        bench.Create(id);
        // Partition 1 has 2 spares for 3 bad blocks on DUT index 2. The line prints 4 minus the
        // index, again 2, and the mask is 1 << 2 = 0x4.
        bench.PowerUp(BadLists{{{}, {}, {11, 12, 13}, {}}});
        EXPECT_EQ(bench.LogLines("Not enough"), std::vector<std::string>{"Not enough blocks in partition 1 on DUT2 \n"});
        EXPECT_EQ(bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x4, 0, 1}}));
    }
}

TEST(SkipPartitionSchemes, PairsOfTheV21RangeFollowThePhysicalCursor) {
    struct Case {
        u32 rangeStart, rangeEnd;
        std::vector<u32> bad;
        std::vector<std::pair<u32, u32>> logToPhys;
    };
    // Inside the range two logical blocks need two good neighbours, counted from where the walk
    // stands and not from the range start. In the first row 99 lands on 100, so the next pair
    // tried is 101-102; both are bad, and 100 and 101 go to 103 and 104. In the second row bad
    // block 110 costs 111 as well, so 108 lands on 112.
    const std::vector<Case> cases = {
        {100, 103, {97, 101, 102}, {{96, 96}, {97, 98}, {99, 100}, {100, 103}, {101, 104}, {103, 106}, {104, 107}}},
        {100, 119, {100, 101, 110}, {{100, 102}, {101, 103}, {106, 108}, {107, 109}, {108, 112}, {109, 113}}},
        // The default range does not fit this device: single blocks only.
        {509, 3708, {510}, {{509, 509}, {510, 511}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rangeStart);
        SchemeBench bench;
        SetSmp(bench.Host(), {Blocks(96, 700, 500, 64)});
        // The last row leaves both settings unset to get the default range, whose end 3708 is past
        // the last block 2047. Bad block 510 then costs one block, so logical 510 lands on 511.
        if (c.rangeStart != 509) {
            bench.Host().SetSetting("SWP: Special Range Start Block", c.rangeStart);
            bench.Host().SetSetting("SWP: Special Range End Block", c.rangeEnd);
        }
        bench.Create(kV21);
        bench.PowerUp(BadLists{{c.bad, {}, {}, {}}});
        for (auto [log, phys] : c.logToPhys) EXPECT_EQ(bench.Translate(log), (Phys{phys, log, log, log})) << log;
    }
}

TEST(SkipPartitionSchemes, V21PairsPushingDataPastEndReportTheSocket) {
    SchemeBench bench;
    SetSmp(bench.Host(), {Blocks(96, 107, 10, 64)});
    bench.Host().SetSetting("SWP: Special Range Start Block", 100);
    bench.Host().SetSetting("SWP: Special Range End Block", 103);
    bench.Create(kV21);
    // The pairs 100-101 and 102-103 each hold one bad block, so four blocks are lost for two
    // listed. Data 96-105 then end on 109, past End 107. Comparing the listed count with the 2
    // spares would miss this; the walk itself has to find it.
    bench.PowerUp(BadLists{{{100, 103}, {}, {}, {}}});  // 2 listed: within Size - Length
    // Translate still gives the blocks past End 107; the fail report is what marks the socket.
    EXPECT_EQ(bench.Translate(104)[0], 108u);
    EXPECT_EQ(bench.Translate(105)[0], 109u);
    EXPECT_EQ(bench.LogLines("Not enough"), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
    EXPECT_EQ(bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x1, 0, 1}}));
}

TEST(SkipPartitionSchemes, BootCopiesOfImageBlock0FillPartition0) {
    const Geometry g = Geometry::Small(64, 8);
    SchemeBench bench(g);
    bench.SetPatternImage(g.imgBlocks);
    SetSmp(bench.Host(), {Blocks(0, 3, 2, 4), Blocks(8, 15, 4, 4)});
    bench.Create(kOmap);
    // Length names 2 blocks, but the boot partition keeps 0-2 and gives up just its last block, 3.
    // The second partition keeps its 4 data blocks, 8-11.
    EXPECT_EQ(Deselected(bench), (std::vector<u32>{3, 12, 13, 14, 15}));
    // Index 0 jumps block 1, so the third copy moves onto the spare block 3. Logical 3 stays
    // deselected, so that spare is not claimed twice.
    bench.PowerUp(BadLists{{{1}, {}, {}, {}}});
    EXPECT_EQ(bench.Translate(0), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(1), (Phys{2, 1, 1, 1}));
    EXPECT_EQ(bench.Translate(2), (Phys{3, 2, 2, 2}));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 3));
    EXPECT_TRUE(bench.Host().DutFails().empty());
    for (u32 log : {0u, 1u, 2u})
        for (u32 page = 0; page < g.pagesPerBlock; ++page) {
            // The copies come from per-socket buffers, so all four pointers are checked for null
            // before the page of image block 0 is compared.
            const auto answer = bench.PageData(log, page);
            EXPECT_EQ(answer.mode, DATA_MODE_BUFFERS);
            for (u8* d : answer.data) {
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(std::memcmp(d, bench.ImagePage(0, page), g.PageBytes()), 0) << log << " " << page;
            }
        }
    // Compares pointers, not bytes: outside the boot partition the scheme hands out the image page
    // itself.
    EXPECT_EQ(bench.PageData(9, 1).data[0], bench.ImagePage(9, 1));  // the second partition is the image's
}

TEST(SkipPartitionSchemes, BootPartitionHoldsOneSpareBlockOnly) {
    const Geometry g = Geometry::Small(64, 8);
    SchemeBench twoBad(g);
    twoBad.SetPatternImage(g.imgBlocks);
    SetSmp(twoBad.Host(), {Blocks(0, 3, 2, 4)});
    twoBad.Create(kOmap);
    // By its Length of 2 the partition would have two spares, but copies fill blocks 0-2 and leave
    // one. Two bad blocks are therefore one too many.
    twoBad.PowerUp(BadLists{{{1, 2}, {}, {}, {}}});
    EXPECT_EQ(twoBad.LogLines("Not enough"), std::vector<std::string>{"Not enough blocks in partition 0 on DUT4 \n"});
}

TEST(SkipPartitionSchemes, BlocksWithoutAPartitionBlockGetNoData) {
    const Geometry g = Geometry::Small(64, 8);
    for (u32 id : {kOmap, kNoOmap}) {
        SCOPED_TRACE(id);
        SchemeBench bench(g);
        bench.SetPatternImage(g.imgBlocks);
        SetSmp(bench.Host(), {Blocks(2, 5, 2, 4), Blocks(8, 15, 4, 4)});
        bench.Create(id);
        bench.PowerUp(BadLists{});
        // Blocks in front of, between and after the partitions. These two schemes do not clear
        // such gaps, so the blocks stay selected and the page answer has to hold data back from
        // them.
        for (u32 log : {0u, 1u, 6u, 7u, 20u}) {
            EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, log)) << log;  // as the host set it
            const auto answer = bench.PageData(log, 0);
            EXPECT_EQ(answer.mode, DATA_MODE_IMAGE) << log;
            // Four null pointers, one per socket, mean no data even though the mode is the image
            // one.
            EXPECT_EQ(answer.data, (std::array<u8*, 4>{})) << log;
        }
    }
}

TEST(SkipPartitionSchemes, NoOmapPartition0TailNeverLandsOnTheNextPartition) {
    const Geometry g = Geometry::Small(64, 8);
    SchemeBench bench(g);
    bench.SetPatternImage(g.imgBlocks);
    SetSmp(bench.Host(), {Blocks(0, 3, 2, 4), Blocks(4, 7, 3, 4)});
    bench.Create(kNoOmap);
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 3));
    // Partition 0 has 2 data blocks, and its tail 2-3 stays on the list. On index 0 logical 2
    // takes block 3, the last one, and logical 3 gets none instead of block 4, the next
    // partition's first data block. On index 1 blocks 2 and 3 are bad, so neither tail block has a
    // place.
    bench.PowerUp(BadLists{{{1}, {2, 3}, {}, {}}});
    EXPECT_EQ(bench.Translate(2), (Phys{3, kNo, 2, 2}));
    EXPECT_EQ(bench.Translate(3), (Phys{kNo, kNo, 3, 3}));
    EXPECT_EQ(bench.Translate(4), (Phys{4, 4, 4, 4}));
    // The page answer follows the map per socket: null where logical 3 has no block, the image
    // page on the other two.
    EXPECT_EQ(bench.PageData(3, 0).data, (std::array<u8*, 4>{nullptr, nullptr, bench.ImagePage(3, 0),
                                                              bench.ImagePage(3, 0)}));
    ExpectNoBlockTwice(bench);
}

TEST(SkipPartitionSchemes, BadTablesStopInitializeBeforeAnyListEdit) {
    struct Case {
        u32 id;
        std::vector<PagePartition> parts;
        const char* message;
    };
    std::vector<PagePartition> many(29, PagePartition{0, 63, 64});
    // Replaces the filler with 29 separate two-block partitions, valid one by one, so the count is
    // what gets refused.
    for (u32 j = 0; j < 29; ++j) many[j] = Blocks(j * 2, j * 2 + 1, 1, 64);
    const std::vector<PagePartition> seventeen(many.begin(), many.begin() + 17);
    // The limits are 28 partitions for 0x42 and 0xd7 and 16 for 0x78 and 0x95, with at least 1 for
    // 0x78. In the Length rows pages 640-1279 hold 640, one less than the 641 asked for.
    const std::vector<Case> cases = {
        {kSkipMpf, many, "SMP Partition Number 29 is outside 0 to 28."},
        {kV21, many, "SMP Partition Number 29 is outside 0 to 28."},
        {kNoOmap, seventeen, "SMP Partition Number 17 is outside 0 to 16."},
        {kOmap, seventeen, "SMP Partition Number 17 is outside 1 to 16."},
        {kOmap, {}, "SMP Partition Number 0 is outside 1 to 16."},
        {kSkipMpf, {Blocks(0, 9, 8, 64), {640, 1279, 641}}, "SMP Partition 2 Length exceeds End - Start + 1."},
        {kNoOmap, {Blocks(0, 9, 8, 64), {640, 1279, 641}}, "SMP Partition 2 Length exceeds End - Start + 1."},
        {kV21, {Blocks(0, 9, 8, 64), {1280, 640, 64}}, "SMP Partition 2 End is below its Start."},
        {kOmap, {{640, 0, 64}}, "SMP Partition 1 End is below its Start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        SchemeBench bench;
        SetSmp(bench.Host(), c.parts);
        // Constructed and initialized apart, so the error is known to come from Initialize.
        bench.Construct(c.id);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        // Holds for the rows with a valid first partition too: the whole table is checked before
        // its first edit.
        EXPECT_EQ(ListEdits(bench), 0u);
    }
}

TEST(SkipPartitionSchemes, V21OddRangeAndMissingSettings) {
    {
        SchemeBench odd;
        SetSmp(odd.Host(), {Blocks(0, 9, 8, 64)});
        // Start keeps its default of 509, so the range has 3709 - 509 + 1 = 3201 blocks. An odd
        // count cannot be split into pairs.
        odd.Host().SetSetting("SWP: Special Range End Block", 3709);
        odd.Construct(kV21);
        const auto e = CaughtHostError([&] { odd.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "The special Range must have even number of blocks!");
        EXPECT_EQ(e.file, "BBMgr_Skip_Partition_V21");
    }
    SchemeBench missing;
    SetSmp(missing.Host(), {Blocks(0, 9, 8, 64)});
    missing.Host().RemoveSetting("SMP Partition 1 Length");
    missing.Construct(kSkipMpf);
    const auto e = CaughtHostError([&] { missing.Scheme().Initialize(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Missing parameter: SMP Partition 1 Length");
}

TEST(SkipPartitionSchemes, BootCopyNeedsAWorkSpaceOfABlockAndTheWholeBlock) {
    {
        SchemeBench small;
        SetSmp(small.Host(), {Blocks(0, 3, 2, 64)});
        // One byte short of a block, the largest size that must still be refused: 0x78 needs room
        // for all of image block 0.
        small.Host().SetWorkSpaceSize(small.Geo().BlockBytes() - 1);
        small.Construct(kOmap);
        const auto e = CaughtHostError([&] { small.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_WORKSPACE);
        EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
    }
    SchemeBench shortImage;
    SetSmp(shortImage.Host(), {Blocks(0, 3, 2, 64)});
    // The boot copy needs image block 0 in full; 100 bytes are less than one block, so fetching it
    // fails.
    shortImage.SetImage(std::vector<u8>(100, 0x5A));  // no image area beyond it
    shortImage.Construct(kOmap);
    const auto e = CaughtHostError([&] { shortImage.Scheme().Initialize(); });
    EXPECT_EQ(e.code, ERR_CONFIG);
    EXPECT_EQ(e.message, "ImageBufGet Failed");
}

TEST(SkipPartitionSchemes, MarkTablesAnswersAndDestructorLines) {
    struct Case {
        u32 id;
        const char* name;
        bool table;
        const char* dtor;
    };
    const std::vector<Case> cases = {
        {kSkipMpf, "Skip with Partition style", true, "BBMgr_SkipMPF: dtor\n"},
        {kV21, "Skip with Partition V21 style", true, "BBMgr_SkipMPF_V21: dtor\n"},
        {kOmap, "Skip with Partition style", false, "BBMgr_SkipMPF_OMAP: dtor\n"},
        {kNoOmap, "Skip with Partition style", false, "BBMgr_SkipMPF_No_OMAP: dtor\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtor);
        BBSchemeQueryFn query = nullptr;
        const char* name = nullptr;
        // The name is reached through the query function of the id. Three of the four ids share
        // one name, so a name does not identify a scheme.
        ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(c.id), &query));
        ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
        EXPECT_STREQ(name, c.name);
        SchemeBench bench;
        bench.SetPatternImage(1);
        SetSmp(bench.Host(), {Blocks(0, 9, 8, 64)});
        bench.Host().SetSetting("Special BB Mark Valid", 1);
        bench.Host().SetSetting("Bad Block Marker Offset", 2);
        bench.Host().SetSetting("Bad Block Mark Masks", 2);
        bench.Create(c.id);
        // The mark settings are written for all four, but 0x78 and 0x95 ignore them: they answer 0
        // and a null table.
        EXPECT_EQ(bench.Scheme().HasSpecialBBmark(), c.table ? 1u : 0u);
        const u16* table = bench.Scheme().GetSpecialBBmark();
        ASSERT_EQ(table != nullptr, c.table);
        if (c.table) {
            // Marks stand at entry 0 and at the configured offset 2, the end code at the last
            // entry, and the rest is skipped.
            std::vector<u16> expected(64, BBMK_SKIP);
            expected[0] = expected[2] = BBMK_AND_HIGH;
            expected[63] = BBMK_END;
            EXPECT_EQ(std::vector<u16>(table, table + 64), expected);
            bench.Scheme().Initialize();  // a second one keeps the table
            EXPECT_EQ(bench.Scheme().GetSpecialBBmark(), table);
        }
        bench.PowerUp(BadLists{{{4}, {}, {}, {}}});
        sim::console::Clear();
        bench.Destroy();
        EXPECT_EQ(sim::console::Text(), std::string(c.dtor) + "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

TEST(SkipPartitionSchemes, TheEngineFindsFactoryBadBlocksThroughThe64EntryTable) {
    for (u32 id : {kSkipMpf, kV21}) {
        SCOPED_TRACE(id);
        rig::EngineRig r(rig::ThisDevice());
        r.host.SetSetting("Bad block handling type", id);
        SetSmp(r.host, {Blocks(10, 19, 8, 64)});
        r.SetFactoryBad(0, {11});
        r.SetFactoryBad(2, {15, 40});
        StdNand* engine = r.StartPowered();
        const BadBlockMgr& scheme = *engine->Scheme();
        EXPECT_EQ(scheme.BadBlocksListed(0), 1u);
        EXPECT_EQ(scheme.BadBlocksListed(1), 0u);
        ASSERT_EQ(scheme.BadBlocksListed(2), 2u);
        EXPECT_EQ(scheme.BadBlockList(2)[1].bad_blk, 40u);
        u32 phys[4] = {};
        // Index 0 lands on 16 because bad block 11 before it shifts the walk by one, index 2
        // because 15 itself is bad. Block 40 is listed as well, though it lies outside the
        // partition.
        engine->Scheme()->BlockNumTranslate(15, phys);
        EXPECT_EQ((Phys{phys[0], phys[1], phys[2], phys[3]}), (Phys{16, 15, 16, 15}));
    }
}

TEST(SkipPartitionSchemes, TheSharedPartitionMendsHold) {
    for (u32 id : {kSkipMpf, kV21, kOmap, kNoOmap}) {
        SCOPED_TRACE(id);
        SchemeBench bench;
        bench.SetPatternImage(1);
        SetSmp(bench.Host(), {Blocks(0, 9, 8, 64)});
        bench.Create(id);
        // A fail answer of 0 must make the power-up notify fail. Three bad blocks in a partition
        // with at most 2 spares raise the report in all four schemes.
        bench.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(bench.PowerUp(BadLists{{{1, 2, 3}, {}, {}, {}}}).badBlocksRead, 1u);
    }
    {
        SchemeBench bench;
        SetSmp(bench.Host(), {Blocks(0, 9, 8, 64)});
        bench.Construct(kNoOmap);
        // Initialize takes one map per socket, starting at DUT index 0. The second one belongs to
        // index 1, which the message calls SKT 3.
        bench.Host().FailAllocAt(2);
        const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Not enough memory for the partition map of SKT 3");
    }
    SchemeBench bench;
    SetSmp(bench.Host(), {Blocks(0, 9, 8, 64)});
    bench.Host().SetSetting("Special BB Mark Valid", 1);
    // Entry 63 of the 64 holds the end code, so it is the first offset that must be refused.
    bench.Host().SetSetting("Bad Block Marker Offset", 63);
    bench.Construct(kSkipMpf);
    const auto e = CaughtHostError([&] { bench.Scheme().Initialize(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Bad Block Marker Offset 63 is outside the bad block mark table of 64 entries");
}

// Tables whose Start-End ranges overlap: [10, 29] with 10 data blocks and
// [20, 40] with 5 from 20 on (0x78 has its boot partition, blocks 0-3, in
// front). No partition's tail or gap edit takes another partition's data off
// the list; only a walk that bad blocks push onto the next partition's data
// fails its socket, as a walk past its own End does.
TEST(SkipPartitionSchemes, OverlappingRangesKeepEveryPartitionsData) {
    struct Expected {
        u32 log;
        int dut;
        u32 phys;
    };
    struct Case {
        const char* name;
        std::vector<std::array<u32, 3>> blocks;  // first, last, data blocks
        BadLists bad;
        u8 failedDuts;
        std::vector<Expected> maps;
    };
    const std::vector<std::array<u32, 3>> overlap = {{10, 29, 10}, {20, 40, 5}};
    // In the second row index 0 starts at 15, so logical 15 falls on 20, which the second
    // partition needs. In the third row 17 ends on 19, just below it. In the fifth row data run
    // from 20 to 34 and logical 29 goes to 30, past the first partition's End.
    const std::vector<Case> cases = {
        {"no bad block: both in place", overlap, {}, 0, {{15, 0, 15}, {19, 0, 19}, {20, 0, 20}, {24, 0, 24}}},
        {"bad blocks 10-14 would put logical 15 on block 20", overlap, {{{10, 11, 12, 13, 14}, {}, {}, {}}}, 0x1,
         {{20, 0, 20}}},
        {"the first partition's data stay below the second's Start",
         {{10, 29, 8}, {20, 40, 5}},
         {{{}, {12, 13}, {}, {}}},
         0,
         {{12, 1, 14}, {17, 1, 19}, {20, 1, 20}}},
        {"the second partition's own bad blocks", overlap, {{{}, {}, {20, 21}, {}}}, 0, {{19, 2, 19}, {20, 2, 22}}},
        {"the second partition's data past the first one's End",
         {{10, 29, 10}, {20, 40, 15}},
         {{{}, {}, {}, {21}}},
         0,
         {{28, 3, 29}, {29, 3, 30}, {34, 3, 35}}},
        {"a partition without data starting inside the first one's data",
         {{10, 29, 10}, {15, 16, 0}, {25, 40, 5}},
         {{{11}, {}, {}, {}}},
         0x1,
         {{15, 1, 15}, {19, 1, 19}}},
    };
    for (u32 id : {kSkipMpf, kV21, kOmap, kNoOmap}) {
        const bool boot = id == kOmap;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << id << std::dec << ": " << c.name);
            std::vector<PagePartition> parts;
            // 0x78 treats its first partition as the boot partition, so a small one goes in front
            // and the tested ranges move to partitions 1 on. The expected line names partition 1
            // for this reason.
            if (boot) parts.push_back(Blocks(0, 3, 2, 64));
            for (const auto& p : c.blocks) parts.push_back(Blocks(p[0], p[1], p[2], 64));
            SchemeBench bench;
            bench.SetPatternImage(1);
            SetSmp(bench.Host(), parts);
            bench.Create(id);
            // Checked before the power-up, on the list as Initialize left it. Blocks 20-24 are
            // both spares of the first range and data of the second, so clearing the first tail
            // without looking at the other partitions would drop them.
            for (const auto& p : c.blocks)
                for (u32 b = p[0]; b < p[0] + p[2]; ++b)
                    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << "data block " << b;
            bench.PowerUp(c.bad);

            std::vector<sim::DutFailRecord> fails;
            std::vector<std::string> lines;
            if (c.failedDuts) {
                fails.push_back({READ, c.failedDuts, 0, 1});
                lines.push_back(std::string("Not enough blocks in partition ") + (boot ? "1" : "0") + " on DUT4 \n");
            }
            EXPECT_EQ(bench.Host().DutFails(), fails);
            EXPECT_EQ(bench.LogLines("Not enough"), lines);
            for (const Expected& e : c.maps)
                EXPECT_EQ(bench.Translate(e.log)[size_t(e.dut)], e.phys) << "logical " << e.log << " DUT " << e.dut;
            for (int i = 0; i < 4; ++i) {
                // Reported sockets are left out: their walk may end on another partition's block,
                // as logical 15 would on block 20 in the second row.
                if (c.failedDuts & (1u << i)) continue;
                std::set<u32> used;
                for (u32 log = 0; log < bench.Geo().devBlocks; ++log) {
                    const u32 p = bench.Translate(log)[i];
                    if (p == kNo || !bench.Host().Selected(SECTOR_LIST_PROGRAM, log)) continue;
                    EXPECT_TRUE(used.insert(p).second) << "DUT " << i << " block " << p << " twice";
                }
            }
        }
    }
}

// A boot partition whose End lies inside the next partition: that
// partition's data are the image's, and its block at the boot End stays on
// the list.
TEST(SkipPartitionSchemes, BootCopiesLeaveTheNextPartitionsDataToTheImage) {
    const Geometry g = Geometry::Small(64, 8);
    SchemeBench bench(g);
    bench.SetPatternImage(g.imgBlocks);
    // Boot range 0-9 and the second partition's data 5-9 overlap. Copies of image block 0 belong
    // on 0-4, and from 5 on the second partition decides.
    SetSmp(bench.Host(), {Blocks(0, 9, 2, 4), Blocks(5, 20, 5, 4)});
    bench.Create(kOmap);
    // Block 9 would leave the list as the boot spare, but here it is the second partition's last
    // data block and has to stay.
    for (u32 b = 0; b < 10; ++b) EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    bench.PowerUp(BadLists{});
    EXPECT_TRUE(bench.Host().DutFails().empty());
    for (u32 log : {0u, 4u})
        EXPECT_EQ(std::memcmp(bench.PageData(log, 1).data[0], bench.ImagePage(0, 1), g.PageBytes()), 0) << log;
    // Pointer equality shows that these pages come straight from the image and not from the boot
    // copy buffers.
    for (u32 log : {5u, 9u}) EXPECT_EQ(bench.PageData(log, 1).data[0], bench.ImagePage(log, 1)) << log;
}
