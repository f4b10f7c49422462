// Scheme 0xcb (Wrenlock's two partitions) on the bench: the file-system
// length and its allowance, the program list, both walks, the short
// partition line, the refused length, the warning and the trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::BlockRange;
using testsupport::ProgramListDeselected;

namespace {
constexpr u32 kId = 0xcb;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr const char* kLength = "Wrenlock FileSystem Partition Length";

BadBlockMgr& Create(SchemeBench& b, int length = -1) {
    if (length >= 0) b.Host().SetSetting(kLength, u32(length));
    return b.Create(kId);
}

TEST(WrenlockSettings, TheLengthSelectsTheImageAndSetsTheAllowance) {
    const struct {
        int length;  // -1: absent
        u32 selected;  // logical blocks 0 to selected - 1 stay on list 1
        u32 allowed;   // bad blocks partition 1 may hold
    } cases[] = {
        {-1, 2004, 40},    // preset D - M - 8 = 2000: 40 spare blocks
        {2030, 2034, 10},  // 10 spare blocks
        {2010, 2014, 30},  // 30 spare blocks: fewer than the maximum bound it too
        {2000, 2004, 40},
        {1900, 1904, 40},
        {2040, 2044, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length));
        for (u32 bad : {c.allowed, c.allowed + 1}) {
            if (bad > 40) continue;  // the base check's business
            SchemeBench b;
            b.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
            Create(b, c.length);
            EXPECT_EQ(ProgramListDeselected(b.Host(), 2048), BlockRange(c.selected, 2047));
            EXPECT_EQ(b.Host().SelectionUpdates(), 1u);
            EXPECT_EQ(b.MarkOffset(), 0u);
            EXPECT_EQ(b.Scheme().NumBlocksProgGet(), 2048u);
            EXPECT_EQ(b.Scheme().NumBlocksReadGet(), 2048u);
            // The bad blocks right after the boot partition.
            const std::vector<u32> list = bad ? BlockRange(8, 8 + bad - 1) : std::vector<u32>{};
            EXPECT_EQ(b.PowerUp({{{}, {}, {}, list}}).badBlocksRead, 0u);
            if (bad == c.allowed) {
                EXPECT_TRUE(b.Host().DutFails().empty());
                // The last selected block still lands on the device.
                EXPECT_EQ(b.Translate(c.selected - 1)[3], c.selected - 1 + 4 + bad);
                continue;
            }
            EXPECT_EQ(b.Host().EventLog().back(), "Not enough blocks in partition 1 on skt 1 \n");
            EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x8, 0, 1}}));
        }
    }
}

TEST(WrenlockSettings, ALengthPastTheFileSystemPartitionIsRefusedBeforeAnySelection) {
    SchemeBench b;
    const auto e = CaughtHostError([&] { Create(b, 2041); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Wrenlock FileSystem Partition Length exceeds the file system partition.");
    EXPECT_EQ(e.file, "BBMgr_WrenlockSkipType");
    EXPECT_TRUE(b.Host().SelectionCalls().empty());
    EXPECT_EQ(b.Host().SelectionUpdates(), 0u);
    EXPECT_EQ(b.Host().LiveAllocations(), 0u);
}

TEST(WrenlockWalks, BootPartitionAndFileSystemPartition) {
    SchemeBench b;
    Create(b);
    EXPECT_EQ(b.PowerUp({{{2}, {}, {9}, {}}}).badBlocksRead, 0u);
    EXPECT_TRUE(b.Host().DutFails().empty());
    const std::pair<u32, std::array<u32, 4>> cases[] = {
        {0, {0, 0, 0, 0}},     {2, {3, 2, 2, 2}},     {3, {4, 3, 3, 3}},
        {4, {8, 8, 8, 8}},     {5, {9, 9, 10, 9}},    {2003, {2007, 2007, 2008, 2007}},
        {2043, {2047, 2047, kNone, 2047}},  // deselected, past the device on DUT 2
    };
    for (const auto& [log, phys] : cases) EXPECT_EQ(b.Translate(log), phys) << log;
    b.SetPatternImage(1);
    EXPECT_EQ(b.PageData(0, 1).data[0], b.ImagePage(0, 1));
}

// Five bad blocks in the boot partition: the socket is reported and its map
// still built; logical 3 lands past block 7, where partition 1 also starts.
TEST(WrenlockWalks, AShortBootPartitionIsReportedAndStillMapped) {
    SchemeBench b;
    Create(b);
    b.Host().ScriptDutFailAnswers({0});  // the answer is not used
    EXPECT_EQ(b.PowerUp({{{}, {1, 2, 3, 4, 5}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(b.Host().EventLog().back(), "Not enough blocks in partition 0 on skt 3 \n");
    EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x2, 0, 1}}));
    const std::pair<u32, u32> cases[] = {{0, 0}, {1, 6}, {2, 7}, {3, 8}, {4, 8}, {5, 9}};
    for (auto [log, phys] : cases) EXPECT_EQ(b.Translate(log)[1], phys) << log;
}

TEST(WrenlockLifecycle, SixteenBitWarningConstructAndDestructorLines) {
    for (u8 width : {u8(16), u8(8)}) {
        Geometry g;
        g.width = width;
        SchemeBench b(g);
        sim::console::Clear();
        Create(b);
        EXPECT_EQ(sim::console::Text().rfind("BBMgr_WrenlockSkipType: construct\n", 0), 0u);
        std::string log;
        for (const std::string& line : b.Host().EventLog()) {
            EXPECT_LE(line.size(), 85u);
            log += line;
        }
        const std::string warning =
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
            "under 16bit mode.\n";
        EXPECT_EQ(log.find(warning) != std::string::npos, width == 16);
        b.PowerUp({{{3}, {}, {}, {}}});
        sim::console::Clear();
        b.Destroy();
        EXPECT_EQ(sim::console::Text(), "BBMgr_WrenlockSkipType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    }
    const schemebench::Registration r = schemebench::RegisteredAs(kId);
    EXPECT_EQ(r.name, "Mixed style Multiple Partition");
    EXPECT_EQ(r.file, "..\\BBMgr_WrenlockSkipType.cpp");
}

}  // namespace
