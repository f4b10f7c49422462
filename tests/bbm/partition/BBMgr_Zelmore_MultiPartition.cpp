// Scheme "Zelmore MultiPartition" (0x5d) on the bench: its four mandatory
// settings and their checks, the reserve zones off list 1, the shared
// parking block, the skip inside each partition, the partition counts and
// their lines, and the trace lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::SchemeBench;
using testsupport::BlockRange;
using testsupport::ProgramListDeselected;

namespace {
constexpr u32 kId = 0x5d;
constexpr const char* kFile = "BBMgr_Zelmore_MultiPartition";
const char* const kNames[4] = {"ZMP: BootCode Parition MaxBB", "ZMP: Tokens Parition MaxBB",
                               "ZMP: Tokens Parition Physical Block starts",
                               "ZMP: OS Image Parition Physical Block starts"};

// Boot code [0, 100) with zone 96-99, tokens [100, 200) with zone 197-199, OS from 200.
struct Zmp {
    u32 bootMax = 4, tokensMax = 3, tokensStart = 100, osStart = 200;
};

SchemeBench& Set(SchemeBench& b, const Zmp& z) {
    const u32 v[4] = {z.bootMax, z.tokensMax, z.tokensStart, z.osStart};
    for (int k = 0; k < 4; ++k) b.Host().SetSetting(kNames[k], v[k]);
    return b;
}

std::array<u32, 4> All(u32 phys) { return {phys, phys, phys, phys}; }

TEST(ZelmoreSettings, EachMissingSettingStopsWithItsOwnText) {
    const char* const texts[4] = {"Missed Special Feature 'ZMP: BootCode Parition MaxBB'",
                                  "Missed Special Feature 'ZMP: Tokens Parition MaxBB'",
                                  "Missed ZMP: Tokens Parition Physical Block starts'",
                                  "Missed ZMP: OS Image Parition Physical Block starts'"};
    for (int k = 0; k < 4; ++k) {
        SchemeBench b;
        Set(b, {});
        for (int later = k; later < 4; ++later) b.Host().RemoveSetting(kNames[later]);
        const auto e = CaughtHostError([&] { b.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, texts[k]);
        EXPECT_EQ(e.file, kFile);
        EXPECT_TRUE(b.Host().SelectionCalls().empty());
    }
}

TEST(ZelmoreSettings, TheReserveZonesMustFitTheirPartitions) {
    const char* const bootText = "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock";
    const char* const tokensText = "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock";
    const struct {
        Zmp z;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {{100, 3, 100, 200}, nullptr},  // boot MaxBB equal to the tokens start
        {{101, 3, 100, 200}, bootText},
        {{4, 99, 100, 200}, nullptr},
        {{4, 100, 100, 200}, tokensText},  // equal to the tokens partition
        {{4, 0, 100, 100}, tokensText},    // no tokens partition
        {{4, 0, 100, 50}, tokensText},     // the OS start below the tokens start
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.z.bootMax) + "/" + std::to_string(c.z.tokensMax) + "/" +
                     std::to_string(c.z.osStart));
        SchemeBench b;
        Set(b, c.z);
        if (!c.error) {
            b.Create(kId);
            continue;
        }
        const auto e = CaughtHostError([&] { b.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.error);
        EXPECT_TRUE(b.Host().SelectionCalls().empty());
    }
}

TEST(ZelmoreSettings, ReserveZonesLeaveTheProgramListWithOneUpdateAndTraceLines) {
    SchemeBench b;
    sim::console::Clear();
    Set(b, {}).Create(kId);
    std::vector<u32> zones = BlockRange(96, 99);
    for (u32 blk : BlockRange(197, 199)) zones.push_back(blk);
    EXPECT_EQ(ProgramListDeselected(b.Host(), 2048), zones);
    EXPECT_EQ(b.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(b.MarkOffset(), 0u);
    const std::string console = sim::console::Text();
    EXPECT_EQ(console.rfind("BBMgr_ZelmoreMP: contruct\n", 0), 0u);
    EXPECT_NE(console.find("BBMgr_ZelmoreMP::Initialize ()\nBCPMAXBB=#4, TPMAXBB=#3,TPBS=#100,OPBS=#200\n"),
              std::string::npos);
    // The device less the bad block maximum, plus both zones.
    EXPECT_EQ(b.Scheme().NumBlocksProgGet(), 2048u - 40 + 4 + 3);
    EXPECT_EQ(b.Scheme().NumBlocksReadGet(), 2015u);
}

TEST(ZelmoreTranslation, EachPartitionSkipsFromItsOwnStart) {
    SchemeBench b;
    Set(b, {}).Create(kId);
    EXPECT_EQ(b.PowerUp({{{10}, {150}, {250, 251}, {}}}).badBlocksRead, 0u);
    EXPECT_TRUE(b.Host().DutFails().empty());
    const std::pair<u32, std::array<u32, 4>> cases[] = {
        {9, All(9)},
        {10, {11, 10, 10, 10}},
        {95, {96, 95, 95, 95}},  // the last boot code block, into the zone
        {100, All(100)},         // the tokens partition starts afresh
        {150, {150, 151, 150, 150}},
        {196, {196, 197, 196, 196}},
        {200, All(200)},
        {250, {250, 250, 252, 250}},
        {2014, {2014, 2014, 2016, 2014}},
    };
    for (const auto& [log, phys] : cases) EXPECT_EQ(b.Translate(log), phys) << log;
}

// Every reserve-zone block goes to one block of all sockets: the highest
// that none of them lists.
TEST(ZelmoreTranslation, ReserveZoneBlocksShareTheParkingBlock) {
    const struct {
        BadLists bad;
        u32 parking;
    } cases[] = {
        {{}, 2047},
        {{{{2047}, {}, {2046}, {}}}, 2045},
        {{{BlockRange(2016, 2035), BlockRange(2036, 2047), {}, {}}}, 2015},  // NumBlocksProgGet itself
    };
    for (const auto& c : cases) {
        SchemeBench b;
        Set(b, {}).Create(kId);
        b.PowerUp(c.bad);
        for (u32 log : {96u, 99u, 197u, 199u}) EXPECT_EQ(b.Translate(log), All(c.parking)) << log;
    }
    // One block less: the parking block would take a programmed block.
    SchemeBench b;
    Set(b, {}).Create(kId);
    b.PowerUp({{BlockRange(2015, 2035), BlockRange(2036, 2047), {}, {}}});
    const auto e = CaughtHostError([&] { b.Translate(96); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Too many BadBlocks ERROR: Please use another chip to load!");
    EXPECT_EQ(e.file, kFile);
}

// The OS image partition has no reserve: a socket whose OS data runs past
// the device stops the translation with error 40.
TEST(ZelmoreTranslation, AnOsPartitionPastTheDeviceStopsWithError40) {
    SchemeBench b;
    Set(b, {}).Create(kId);
    b.PowerUp({{{}, {}, {}, BlockRange(300, 339)}});
    EXPECT_EQ(b.Translate(2007)[3], 2047u);
    const auto e = CaughtHostError([&] { b.Translate(2008); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, kFile);
}

TEST(ZelmoreSockets, PartitionCountsRejectSocketsWithTheirLines) {
    const struct {
        const char* what;
        Zmp z;
        std::vector<u32> bad;
        const char* line;  // nullptr: accepted
    } cases[] = {
        {"four in the boot code partition", {}, {1, 2, 3, 4}, nullptr},
        {"five in the boot code partition", {}, {1, 2, 3, 4, 5},
         "There are too many bad blocks#5 in bootcode partition on DUT1 \n"},
        {"three in the tokens partition", {}, {101, 150, 199}, nullptr},
        {"the first OS block counts for the tokens", {}, {101, 150, 199, 200},
         "There are too many bad blocks#4 in tokens partition on DUT1 \n"},
        {"boot MaxBB 0, the first tokens block bad", {0, 3, 100, 200}, {100},
         "There are too many bad blocks#1 in bootcode partition on DUT1 \n"},
        // The first tokens block counts for both: its bad block moves the
        // tokens data, which would reach the first OS block.
        {"bad first and fourth tokens blocks", {2, 1, 100, 200}, {100, 103},
         "There are too many bad blocks#2 in tokens partition on DUT1 \n"},
        {"the OS partition is not counted", {}, BlockRange(300, 339), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench b;
        Set(b, c.z).Create(kId);
        EXPECT_EQ(b.PowerUp({{{700}, c.bad, {}, {}}}).badBlocksRead, 0u);
        if (!c.line) {
            EXPECT_TRUE(b.Host().DutFails().empty());
            continue;
        }
        EXPECT_EQ(b.Host().EventLog().back(), c.line);
        EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x2, 0, 1}}));
    }
}

TEST(ZelmoreSockets, NoSocketLeftAnswersOne) {
    SchemeBench b(schemebench::Geometry{}, 0x4);
    Set(b, {}).Create(kId);
    b.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(b.PowerUp({{{}, {}, {1, 2, 3, 4, 5}, {}}}).badBlocksRead, 1u);
}

TEST(ZelmoreLifecycle, DestructorLineAndRegistration) {
    SchemeBench b;
    Set(b, {}).Create(kId);
    b.PowerUp({{{3}, {}, {}, {}}});
    sim::console::Clear();
    b.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_ZelmoreMP: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    const schemebench::Registration r = schemebench::RegisteredAs(kId);
    EXPECT_EQ(r.name, "Zelmore MultiPartition");
    EXPECT_EQ(r.file, "..\\BBMgr_Zelmore_MultiPartition.cpp");
}

}  // namespace
