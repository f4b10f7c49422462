// The EFS region schemes MSM6100 EFS (0x09), MSM6280 EFS (0x38) and MSM EFS
// Skip (0x2b) on the bench: the settings and the padding, the program list,
// each scheme's socket tests and lines, the boot, padding and file-system
// walks, the fallback translation and the refusals.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "partition/EfsRegionScheme.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::SchemeBench;
using testsupport::BlockRange;
using testsupport::ProgramListDeselected;

namespace {
constexpr u32 k6100 = 0x09, k6280 = 0x38, kSkip = 0x2b;
constexpr u32 kIds[] = {k6100, k6280, kSkip};
constexpr u32 kNone = 0xFFFFFFFF;

struct EfsSettings {
    int boot = -1, imgStart = -1, devStart = -1;  // -1: absent
};

SchemeBench& Apply(SchemeBench& b, const EfsSettings& s) {
    if (s.boot >= 0) b.Host().SetSetting("EFS: Boot/Code Partition Size", u32(s.boot));
    if (s.imgStart >= 0) b.Host().SetSetting("EFS: Image Start block", u32(s.imgStart));
    if (s.devStart >= 0) b.Host().SetSetting("EFS: Device Start block", u32(s.devStart));
    return b;
}

std::string Id(u32 id) {
    std::ostringstream os;
    os << "scheme 0x" << std::hex << id;
    return os.str();
}

// The event log as one text: long lines come in pieces of at most 85 characters.
std::string LogText(const SchemeBench& b) {
    std::string all;
    for (const std::string& line : b.Host().EventLog()) {
        EXPECT_LE(line.size(), 85u) << line;
        all += line;
    }
    return all;
}

std::array<u32, 4> On(int dut, u32 phys, u32 others) {
    std::array<u32, 4> a{others, others, others, others};
    a[size_t(dut)] = phys;
    return a;
}

TEST(EfsSettings, DefaultsLeaveTheImagePaddingOffTheProgramListWithoutAnUpdate) {
    for (u32 id : kIds) {
        SCOPED_TRACE(Id(id));
        SchemeBench b;
        b.Create(id);
        EXPECT_EQ(b.SchemeAs<EfsRegionScheme>().Padding(), 123u);
        EXPECT_EQ(ProgramListDeselected(b.Host(), 2048), BlockRange(900, 1022));
        EXPECT_EQ(b.Host().SelectionUpdates(), 0u);
        EXPECT_EQ(b.MarkOffset(), 0u);
        EXPECT_EQ(b.Scheme().NumBlocksProgGet(), 2008u);
        EXPECT_EQ(b.Scheme().NumBlocksReadGet(), 2008u);
    }
}

TEST(EfsSettings, RefusedBeforeAnythingIsDeselected) {
    const struct {
        EfsSettings settings;
        const char* message;
    } cases[] = {
        {{-1, 1024, 1023}, "Device FS start is less than the Image FS start."},
        // The padding would wrap.
        {{1024, -1, -1}, "Boot/Code Partition Size exceeds the Device FS start."},
        {{1100, 1000, 1050}, "Boot/Code Partition Size exceeds the Device FS start."},
    };
    for (u32 id : kIds)
        for (const auto& c : cases) {
            SCOPED_TRACE(Id(id) + ": " + c.message);
            SchemeBench b;
            Apply(b, c.settings);
            const auto e = CaughtHostError([&] { b.Create(id); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.file, id == kSkip ? "BBMgr_QualcommSkipEFS" : "BBMgr_QualcommEFS");
            EXPECT_TRUE(ProgramListDeselected(b.Host(), 2048).empty());
            EXPECT_EQ(b.Host().LiveAllocations(), 0u);
        }
}

// Boot 1000: padding 23. 23 listed blocks at or below the FS start pass, 24
// are rejected with each scheme's own line; the other sockets are kept.
TEST(EfsSockets, MoreListedBlocksBeforeTheFsStartThanPaddingRejectTheSocket) {
    const std::string padding =
        "There are too many bad blocks before the FS start on the device need:23 blocks of padding on DUT3 \n";
    for (u32 id : kIds)
        for (u32 listed : {23u, 24u}) {
            SCOPED_TRACE(Id(id) + ", listed " + std::to_string(listed));
            SchemeBench b;
            Apply(b, {1000, -1, -1}).Create(id);
            std::vector<u32> bad = BlockRange(10, 10 + listed - 2);
            bad.push_back(1022);  // the last one just below the FS start
            EXPECT_EQ(b.PowerUp({{{5}, bad, {}, {}}}).badBlocksRead, 0u);
            if (listed == 23) {
                EXPECT_TRUE(b.Host().DutFails().empty());
                continue;
            }
            const std::string want =
                id == k6280 ? "Reserved block array too small, need:24 blocks on DUT3 \n" : padding;
            EXPECT_EQ(LogText(b).substr(LogText(b).size() - want.size()), want);
            EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x2, 0, 1}}));
        }
}

TEST(EfsSockets, OnlyMsm6100RejectsABadDeviceFsStartBlock) {
    for (u32 id : kIds) {
        SCOPED_TRACE(Id(id));
        SchemeBench b;
        b.Create(id);
        EXPECT_EQ(b.PowerUp({{{}, {}, {1023}, {}}}).badBlocksRead, 0u);
        if (id == k6100) {
            EXPECT_EQ(b.Host().EventLog().back(), "Device FS Start block is bad on DUT 2.");
            EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x4, 0, 1}}));
        } else {
            EXPECT_TRUE(b.Host().DutFails().empty());
            EXPECT_EQ(b.Translate(1023), On(2, 1024, 1023));
            EXPECT_EQ(b.Translate(1024), On(2, 1025, 1024));
        }
    }
}

// MSM6280 counts every listed block against the padding, even those inside
// the file-system region.
TEST(EfsSockets, Msm6280RejectsMoreListedBlocksThanPaddingAnywhere) {
    for (u32 id : kIds) {
        SCOPED_TRACE(Id(id));
        SchemeBench b;
        Apply(b, {1000, -1, -1}).Create(id);
        EXPECT_EQ(b.PowerUp({{BlockRange(1500, 1523), {}, {}, {}}}).badBlocksRead, 0u);
        if (id == k6280) {
            EXPECT_EQ(b.Host().EventLog().back(), "Reserved block array too small, need:24 blocks on DUT4 \n");
            EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x1, 0, 1}}));
        } else {
            EXPECT_TRUE(b.Host().DutFails().empty());
        }
    }
}

TEST(EfsSockets, NoSocketLeftAnswersOne) {
    for (u32 id : kIds) {
        SchemeBench b(schemebench::Geometry{}, 0x1);
        Apply(b, {1000, -1, -1}).Create(id);
        b.Host().ScriptDutFailAnswers({0});
        EXPECT_EQ(b.PowerUp({{BlockRange(10, 33), {}, {}, {}}}).badBlocksRead, 1u) << Id(id);
    }
}

TEST(EfsWalks, BootBadBlocksShiftTheBootRegionIntoThePadding) {
    for (u32 id : kIds) {
        SCOPED_TRACE(Id(id));
        SchemeBench b;
        b.Create(id);
        EXPECT_EQ(b.PowerUp({{{3, 4}, {}, {}, {}}}).badBlocksRead, 0u);
        for (u32 log : {0u, 1u, 2u}) EXPECT_EQ(b.Translate(log)[0], log);
        EXPECT_EQ(b.Translate(3), On(0, 5, 3));
        EXPECT_EQ(b.Translate(4), On(0, 6, 4));
        EXPECT_EQ(b.Translate(899), On(0, 901, 899));
        EXPECT_EQ(b.Translate(1023), On(0, 1023, 1023));  // the FS region does not move
    }
}

// Image FS start 1000, device FS start 1023: the image's file system moves
// up 23 blocks. MSM6100 and MSM6280 leave 900-999 without a block: they take
// the entry of 999, itself unmapped. MSM EFS Skip walks on through them.
TEST(EfsWalks, TheFileSystemRegionMovesToTheDeviceFsStart) {
    for (u32 id : kIds) {
        SCOPED_TRACE(Id(id));
        SchemeBench b;
        Apply(b, {-1, 1000, 1023}).Create(id);
        EXPECT_EQ(ProgramListDeselected(b.Host(), 2048), BlockRange(900, 999));
        EXPECT_EQ(b.PowerUp({{{}, {}, {}, {}}}).badBlocksRead, 0u);
        EXPECT_EQ(b.Translate(1000)[1], 1023u);
        EXPECT_EQ(b.Translate(2007)[1], 2030u);
        for (u32 log : {900u, 950u, 999u})
            EXPECT_EQ(b.Translate(log)[1], id == kSkip ? log : kNone) << log;
        EXPECT_EQ(b.Translate(899)[1], 899u);
    }
}

// MSM EFS Skip: the boot walk goes on through the padding; a padding block
// that would reach the device FS start gets none and leaves the erase list;
// a listed block at the FS start is left to the file-system walk.
TEST(EfsWalks, SkipWalksThePaddingAndTakesItsOverflowOffTheEraseList) {
    SchemeBench b;
    Apply(b, {1000, -1, -1}).Create(kSkip);
    EXPECT_EQ(b.PowerUp({{{}, {5, 1010, 1023}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_TRUE(b.Host().DutFails().empty());
    const std::pair<u32, u32> cases[] = {{4, 4},       {5, 6},       {999, 1000},  {1000, 1001},
                                         {1008, 1009}, {1009, 1011}, {1020, 1022}, {1021, kNone},
                                         {1022, kNone}, {1023, 1024}, {1024, 1025}};
    for (auto [log, phys] : cases) EXPECT_EQ(b.Translate(log)[1], phys) << log;
    EXPECT_TRUE(b.Host().Selected(SECTOR_LIST_ERASE, 1020));
    EXPECT_FALSE(b.Host().Selected(SECTOR_LIST_ERASE, 1021));
    EXPECT_FALSE(b.Host().Selected(SECTOR_LIST_ERASE, 1022));
    EXPECT_TRUE(b.Host().Selected(SECTOR_LIST_ERASE, 1023));
    // A padding block without a block gets no data on that socket.
    b.SetPatternImage(1024);
    const auto page = b.PageData(1021, 0);
    EXPECT_EQ(page.data[1], nullptr);
    EXPECT_EQ(page.data[0], b.ImagePage(1021, 0));
}

// The file-system walk stops at the device: a selected block without room
// gets no block, no fallback and no data, and its socket is rejected.
TEST(EfsWalks, AFileSystemRegionPastTheDeviceRejectsTheSocket) {
    for (u32 id : kIds)
        for (u32 bad : {17u, 18u}) {
            SCOPED_TRACE(Id(id) + ", " + std::to_string(bad) + " bad blocks in the FS region");
            SchemeBench b;
            Apply(b, {-1, 1000, 1023}).Create(id);
            b.PowerUp({{{}, {}, BlockRange(1100, 1100 + bad - 1), {}}});
            if (bad == 17) {
                EXPECT_EQ(b.Translate(2007)[2], 2047u);
                EXPECT_TRUE(b.Host().DutFails().empty());
                continue;
            }
            EXPECT_EQ(b.Translate(2006)[2], 2047u);
            EXPECT_EQ(b.Translate(2007), On(2, kNone, 2030));
            EXPECT_EQ(b.Host().EventLog().back(), "Not enough blocks in the FS region on DUT2 \n");
            EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x4, 0, 1}}));
            // A window of block 2007 alone.
            std::vector<u8> block(b.Geo().BlockBytes(), 0x5A);
            ImagePageInfo window{};
            window.pBuf = block.data();
            window.pLast = block.data() + block.size() - 1;
            window.imgOffset = 2007 * b.Geo().BlockBytes();
            window.firstBlock = 2007;
            window.numBlocks = 1;
            const auto page = b.PageData(2007, 3, window);
            EXPECT_EQ(page.mode, DATA_MODE_BUFFERS);
            EXPECT_EQ(page.data[2], nullptr);
            EXPECT_EQ(page.data[3], block.data() + 3 * b.Geo().PageBytes());
        }
}

TEST(EfsWalks, AFileSystemBlockPastTheDeviceThatIsNotSelectedRejectsNothing) {
    SchemeBench b;
    Apply(b, {-1, 1000, 1023}).Create(k6100);
    b.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, 2007, 0);
    b.PowerUp({{{}, {}, BlockRange(1100, 1117), {}}});
    EXPECT_TRUE(b.Host().DutFails().empty());
    EXPECT_EQ(b.Translate(2007)[2], kNone);
}

// With the image FS start at 0 no block comes before it: an unmapped entry
// answers all ones.
TEST(EfsWalks, AnImageFsStartOfZeroHasNoFallback) {
    SchemeBench b;
    Apply(b, {0, 0, 5}).Create(k6100);
    EXPECT_EQ(b.PowerUp({{{}, {}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(b.Translate(0)[0], 5u);
    EXPECT_EQ(b.Translate(2002)[0], 2007u);
    EXPECT_EQ(b.Translate(2008)[0], kNone);
}

TEST(EfsLifecycle, DestructorLinesAndNoAllocationLeft) {
    const std::pair<u32, const char*> cases[] = {
        {k6100, "BBMgr_QualcommEFS: dtor\n"},
        {k6280, "BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\n"},
        {kSkip, "BBMgr_QualcommSkipEFS: dtor\n"},
    };
    for (auto [id, text] : cases) {
        SchemeBench b;
        b.Create(id);
        b.PowerUp({{{3}, {}, {}, {}}});
        sim::console::Clear();
        b.Destroy();
        EXPECT_EQ(sim::console::Text(),
                  std::string(text) + "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
        EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    }
}

TEST(EfsLifecycle, RegisteredUnderTheirNamesAndUnits) {
    const struct {
        u32 id;
        const char* name;
        const char* file;
    } cases[] = {
        {k6100, "Qualcomm MSM6100 EFS style", "..\\BBMgr_QualcommEFS.cpp"},
        {k6280, "Qualcomm MSM6280 EFS style", "..\\BBMgr_Qualcomm6280EFS.cpp"},
        {kSkip, "Qualcomm MSM EFS Skip", "..\\BBMgr_QualcommSkipEFS.cpp"},
    };
    for (const auto& c : cases) {
        const schemebench::Registration r = schemebench::RegisteredAs(c.id);
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.file, c.file);
    }
}

}  // namespace
