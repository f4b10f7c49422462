// The IMX table schemes' power-up through the engine with "bad block
// detection" 1: the tables in page 0 of the last four blocks give each
// socket's bad blocks, a table naming its own block follows the debug level,
// and devices without a table among devices with one are rejected.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EngineRig.h"
#include "HostErrors.h"
#include "ImxBbtModel.h"
#include "PartitionSettings.h"
#include "stdnand.h"

using imxbbt::Bytes;
using testsupport::SetPartitions;

namespace {
constexpr u32 kBlocks = 64, kPages = 8;
constexpr u32 kLast = kBlocks - 1;

// A table page of the 0xad layout on a random template (H = 512 on 2048 bytes).
Bytes Mx31Table(const std::set<u32>& bad, std::mt19937& rng) {
    Bytes tmpl(2112);
    for (auto& b : tmpl) b = u8(rng());
    return imxbbt::Mx31TablePage(tmpl, bad, 512, false);
}

class ImxScan : public ::testing::Test {
protected:
    ImxScan() : r(rig::Large8(kBlocks, kPages)) {
        r.host.SetSetting("Bad block handling type", 0xad);
        r.host.SetSetting("bad block detection", 1);
        SetPartitions(r.host, {{0, 0, 49, 40}, {1, 50, kLast, 14}});
    }
    // Socket i's device holds a table page at block blk naming bad.
    void PutTable(int i, u32 blk, const std::set<u32>& bad) {
        const Bytes page = Mx31Table(bad, rng);
        r.Device(i).WritePageRaw(blk, 0, page.data());
    }
    std::set<u32> Listed(int i) {
        const BadBlockMgr* s = r.engine->Scheme();
        std::set<u32> out;
        for (u32 k = 0; k < s->BadBlocksListed(i); ++k) out.insert(s->BadBlockList(i)[k].bad_blk);
        return out;
    }

    rig::EngineRig r;
    std::mt19937 rng{5};
};

// Only 00 entries name bad blocks: 01 at block 5 and 10 at block 6 are good.
TEST_F(ImxScan, TablesGiveTheBadBlocksAndOnlyZeroEntriesCount) {
    for (int i = 0; i < 4; ++i) PutTable(i, kLast, {u32(10 + i), 20});
    Bytes page = Mx31Table({7}, rng);
    page[1] = u8(page[1] & ~0x02);  // block 5: 01
    page[1] = u8(page[1] & ~0x10);  // block 6: 10
    r.Device(0).WritePageRaw(kLast - 2, 0, page.data());
    ASSERT_NE(r.StartPowered(), nullptr);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_EQ(Listed(0), (std::set<u32>{7, 10, 20}));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(Listed(i), (std::set<u32>{u32(10 + i), 20})) << i;
    EXPECT_TRUE(rig::LogHas(r.host, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 800"));
}

struct OwnBlockCase {
    u32 debug;
    const char* line;  // nullptr: none
    bool selected;
};
class ImxScanOwnBlock : public ImxScan, public ::testing::WithParamInterface<OwnBlockCase> {};

// A table naming its own block: never listed; D = 1 takes the table block
// out of erase and program, D = 2 puts it in both, D = 0 does neither.
TEST_P(ImxScanOwnBlock, FollowsTheDebugLevel) {
    const OwnBlockCase& c = GetParam();
    r.host.SetSetting("Debug Messages in Eventlog", c.debug);
    for (int i = 0; i < 4; ++i) PutTable(i, kLast, i == 0 ? std::set<u32>{kLast, 9} : std::set<u32>{});
    ASSERT_NE(r.Start(), nullptr);
    r.host.SectorSelectedSet(SECTOR_LIST_ERASE, kLast, c.selected ? 0 : 1);
    r.host.SectorSelectedSet(SECTOR_LIST_PROGRAM, kLast, c.selected ? 0 : 1);
    r.engine->PowerUp();
    EXPECT_EQ(Listed(0), (std::set<u32>{9}));
    EXPECT_TRUE(r.host.DutFails().empty());
    const std::string own = std::string("BBmark found: s:4 b:63 i:3, ");
    if (c.line) {
        EXPECT_TRUE(rig::LogHas(r.host, own + c.line + " Erase & Program for BBTABLE block."));
        EXPECT_EQ(r.host.Selected(SECTOR_LIST_ERASE, kLast), c.selected);
        EXPECT_EQ(r.host.Selected(SECTOR_LIST_PROGRAM, kLast), c.selected);
    } else {
        EXPECT_FALSE(rig::LogHas(r.host, own));
        EXPECT_TRUE(r.host.Selected(SECTOR_LIST_PROGRAM, kLast));
    }
    EXPECT_EQ(rig::LogHas(r.host, "BB-Signature found in device: 4  block: 63  index: 3"), c.debug > 1);
}
INSTANTIATE_TEST_SUITE_P(Levels, ImxScanOwnBlock,
                         ::testing::Values(OwnBlockCase{0, nullptr, false}, OwnBlockCase{1, "Disabling", false},
                                           OwnBlockCase{2, "Enabling", true}));

// Sockets 1 and 2 with tables, socket 3 fresh: socket 3 is rejected; the
// others keep their tables' bad blocks.
TEST_F(ImxScan, FreshDeviceAmongReprogrammedOnesIsRejected) {
    r.host.SetDutsInUse(0x7);
    PutTable(0, kLast, {3});
    PutTable(1, kLast - 1, {4});
    ASSERT_NE(r.StartPowered(), nullptr);
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{READ, 0x4, 0x4242, 1}));
    EXPECT_TRUE(rig::LogHas(r.host, "Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ(Listed(0), (std::set<u32>{3}));
    EXPECT_EQ(Listed(1), (std::set<u32>{4}));
}

// The same object at a later power-up: the device now in socket 3 is fresh,
// although the device there before held a table.
TEST_F(ImxScan, FreshDeviceAtALaterPowerUpIsRejectedToo) {
    r.host.SetDutsInUse(0x7);
    for (int i = 0; i < 3; ++i) PutTable(i, kLast, {u32(3 + i)});
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(r.host.DutFails().empty());
    e->PowerDown();
    r.Device(2).Load({});
    e->PowerUp();
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{READ, 0x4, 0x4242, 1}));
}

// No table on any socket: nothing to take, so the engine's own answer to
// "bad block detection" 1 rejects every socket.
TEST_F(ImxScan, NoTableAnywhereLeavesItToTheEngine) {
    ASSERT_NE(r.Start(), nullptr);
    testsupport::CaughtHostError([&] { r.engine->PowerUp(); });
    EXPECT_TRUE(rig::LogHas(r.host, "BB mark style As error met"));
    EXPECT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_FALSE(rig::LogHas(r.host, "Fresh and Reprogram devices are mixed"));
}

// 0xdc reads only Bbt0 pages at its own offsets: a mirror page is not taken.
TEST(Imx35Scan, MainTablesAreReadMirrorsAreNot) {
    rig::EngineRig r(rig::Large8(kBlocks, kPages));
    r.host.SetSetting("Bad block handling type", 0xdc);
    r.host.SetSetting("BBT Enabled", 0);
    r.host.SetSetting("bad block detection", 1);
    SetPartitions(r.host, {{0, 0, 49, 40}, {1, 56, kLast, 2}});
    for (int i = 0; i < 4; ++i) {
        const Bytes main = imxbbt::Imx35TablePage(2112, {u32(11 + i)}, false, false);
        const Bytes mirror = imxbbt::Imx35TablePage(2112, {30}, true, false);
        r.Device(i).WritePageRaw(kLast, 0, main.data());
        r.Device(i).WritePageRaw(kLast - 1, 0, mirror.data());
    }
    ASSERT_NE(r.StartPowered(), nullptr);
    EXPECT_TRUE(r.host.DutFails().empty());
    for (int i = 0; i < 4; ++i) {
        const BadBlockMgr* s = r.engine->Scheme();
        ASSERT_EQ(s->BadBlocksListed(i), 1u) << i;
        EXPECT_EQ(s->BadBlockList(i)[0].bad_blk, u32(11 + i));
    }
    EXPECT_TRUE(rig::LogHas(r.host, "BB-Signature found in device: 4  block: 63  index: 3"));
}

}  // namespace
