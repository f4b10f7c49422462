// Scheme "MTK JHL/RK7/VN3 Style" (0xb2): settings checks, block selection,
// the code-area maps of each feature mode and the translation.
#include <gtest/gtest.h>

#include <vector>

#include "JhlBench.h"

using namespace jhlbench;
using schemebench::CaughtHostError;

namespace {

std::vector<u32> Selected(const SchemeBench& bench, u32 upTo) {
    std::vector<u32> out;
    for (u32 b = 0; b < upTo; ++b)
        if (bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) out.push_back(b);
    return out;
}

// Mode 3: header blocks 0 and 1, partitions 2..4, 5..6, 8..9.
JhlJob Mode3Job() {
    JhlJob job;
    job.feature = 3;
    job.parts = {{2, 3}, {5, 2}, {8, 2, MtkJhlScheme::kAttrMapPages}};
    return job;
}

}  // namespace

TEST(MtkJhl, RegistersUnderBothIds) {
    EXPECT_EQ(schemebench::RegisteredAs(kJhl).name, "MTK JHL/RK7/VN3 Style");
    EXPECT_EQ(schemebench::RegisteredAs(kJhl).file, "BBMgr_MTK_JHL");
    EXPECT_EQ(schemebench::RegisteredAs(kV306).name, "MTK JHL/RK7/VN3 Style V306");
    EXPECT_EQ(schemebench::RegisteredAs(kV306).file, "BBMgr_MTK_JHL_V306");
}

TEST(MtkJhl, InitializeRefusesBadPartitionSettings) {
    struct Case {
        const char* name;
        u32 id;
        u32 feature;
        std::vector<Partition> parts;
        const char* message;  // null: accepted
    };
    constexpr u32 U = MtkJhlScheme::kAttrUImage, B = MtkJhlScheme::kAttrBImage;
    const Case cases[] = {
        {"no partitions", kJhl, 3, {}, "Image Error: Number of Partitions set to 0."},
        {"start at the device end", kJhl, 3, {{2, 3}, {64, 0}}, nullptr},
        {"start past the device end", kJhl, 3, {{2, 3}, {65, 0}}, "Partition Address exceeds device size."},
        {"start all ones", kJhl, 3, {{2, 3}, {0xFFFFFFFF, 0}}, nullptr},
        {"U-Image last", kJhl, 1, {{1, 2}, {3, 1}, {4, 1}, {5, 1, U}}, nullptr},
        {"U-Image before the last", kJhl, 1, {{1, 2}, {3, 1, U}, {4, 1}}, "U-Image is not the last code image"},
        {"U-Image outside mode 1", kJhl, 3, {{1, 2}, {3, 1, U}, {4, 1}}, nullptr},
        {"V306 U-Image before a B-Image", kV306, 1, {{1, 2}, {3, 1}, {4, 1, U}, {5, 1, B}}, nullptr},
        {"V306 U-Image before another", kV306, 1, {{1, 2}, {3, 1, U}, {4, 1}}, "U-Image is not the last code image"},
        {"V306 B-Image before the last", kV306, 1, {{1, 2}, {3, 1, B}, {4, 1}}, "B-Image is not the last code image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(Small(64));
        JhlJob job;
        job.feature = c.feature;
        job.parts = c.parts;
        if (!c.message) {
            Start(bench, c.id, job);
            continue;
        }
        const auto e = CaughtHostError([&] { Start(bench, c.id, job); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, c.id == kJhl ? "BBMgr_MTK_JHL" : "BBMgr_MTK_JHL_V306");
    }
}

TEST(MtkJhl, V306RecordsTheUImageBeforeTheBImage) {
    SchemeBench bench(Small(64));
    JhlJob job;
    job.feature = 1;
    job.parts = {{1, 2}, {3, 1}, {4, 1}, {5, 1, MtkJhlScheme::kAttrUImage}, {6, 1, MtkJhlScheme::kAttrBImage}};
    EXPECT_EQ(Start(bench, kV306, job).UImageIndex(), 3);
}

TEST(MtkJhl, SelectsPartitionsAndDeselectsHeaderBlocksAndGaps) {
    SchemeBench bench(Small(64));
    MtkJhlScheme& s = Start(bench, kJhl, Mode3Job());
    EXPECT_FALSE(s.FileSystemPresent());
    EXPECT_EQ(s.FileSystemStart(), 64u);
    // Gaps behind partitions 1 and 2 (to the device end) are not programmed.
    std::vector<u32> expected = {2, 3, 4, 5, 6, 8, 9};
    EXPECT_EQ(Selected(bench, 64), expected);
}

TEST(MtkJhl, Mode3SkipsFromTheFirstPartitionAndUnmappedBlocksGoToTheLastBlock) {
    SchemeBench bench(Small(64));
    Start(bench, kJhl, Mode3Job());
    bench.PowerUp(BadLists{{{}, {3, 5}, {}, {}}});
    EXPECT_EQ(bench.Translate(2), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(4), (Phys{2, 2, 2, 2}));
    EXPECT_EQ(bench.Translate(5), (Phys{3, 4, 3, 3}));
    EXPECT_EQ(bench.Translate(6), (Phys{4, 6, 4, 4}));
    // Header blocks are never mapped.
    EXPECT_EQ(bench.Translate(0), (Phys{63, 63, 63, 63}));
    EXPECT_EQ(bench.Scheme().NumBlocksProgGet(), 64u - 16u);
}

TEST(MtkJhl, Mode1LeavesFiveBlocksInFrontOfPartition3) {
    SchemeBench bench(Small(64));
    JhlJob job;
    job.feature = 1;
    job.parts = {{1, 2}, {3, 1}, {4, 1}, {6, 1}, {8, 2}};
    MtkJhlScheme& s = Start(bench, kJhl, job);
    EXPECT_EQ(s.CodePartitions(), 5u);  // no file-system partition
    EXPECT_FALSE(s.FileSystemPresent());
    bench.PowerUp(BadLists{{{}, {}, {4}, {}}});
    EXPECT_EQ(bench.Translate(5), (Phys{4, 4, 5, 4}));
    EXPECT_EQ(bench.Translate(6), (Phys{10, 10, 11, 10}));
    EXPECT_EQ(bench.Translate(8), (Phys{12, 12, 13, 12}));
}

TEST(MtkJhl, Mode2ExtentsFollowThePreviousPartitionOrItsReserve) {
    SchemeBench bench(Small(64));
    JhlJob job;
    job.feature = 2;
    job.parts = {{1, 2}, {3, 2}, {6, 2, 0, 3}, {9, 2}};
    Start(bench, kJhl, job);
    // Socket 1: two consecutive bad blocks at the extent's first candidate.
    bench.PowerUp(BadLists{{{}, {4, 5}, {7}, {}}});
    // Partition 2 from the block after partition 1's last one.
    EXPECT_EQ(bench.Translate(4), (Phys{3, 3, 3, 3}));
    EXPECT_EQ(bench.Translate(6), (Phys{4, 6, 4, 4}));
    EXPECT_EQ(bench.Translate(7), (Phys{5, 7, 5, 5}));
    // Partition 3 from partition 2's first block plus its three reserved.
    EXPECT_EQ(bench.Translate(9), (Phys{7, 9, 8, 7}));
    EXPECT_EQ(bench.Translate(10), (Phys{8, 10, 9, 8}));
}

TEST(MtkJhl, Mode0MapsNoCodeBlock) {
    SchemeBench bench(Small(64));
    JhlJob job = Mode3Job();
    job.feature = 0;
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{});
    EXPECT_EQ(bench.Translate(2), (Phys{63, 63, 63, 63}));
}

TEST(MtkJhl, DestructorReleasesEveryHostBuffer) {
    SchemeBench bench(Small(64));
    JhlJob job;
    job.feature = 1;
    job.fmd = MtkJhlScheme::kFdm5;
    job.parts = {{1, 2}, {3, 1}, {4, 1}};
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{});
    bench.Destroy();
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}
