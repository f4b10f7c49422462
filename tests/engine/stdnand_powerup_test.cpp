// Engine initialization, power sequence, ID checks and the default bad block scan
// through the simulated board and devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EngineRig.h"
#include "HostErrors.h"
#include "SAM_K524G2GACG_FBGA137.h"
#include "sim/ose/Console.h"

namespace {

using rig::LogHas;
using testsupport::CaughtHostError;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }


// With an error text the start must fail with exactly that message; with both texts null the row
// just requires that the value is accepted.
struct SettingCase {
    const char* name;
    u32 value;
    const char* console;  // expected debug text, or null
    const char* error;    // expected host error message, or null
};

class InitSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(InitSettings, AcceptedOrStopped) {
    const SettingCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    r.host.SetSetting(c.name, c.value);
    sim::console::Clear();
    if (c.error) {
        const sim::HostError e = CaughtHostError([&] { r.Start(); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.error);
        // The error must also name the engine as its source, not just carry the right text.
        EXPECT_EQ(e.file, "stdnand");
    } else {
        ASSERT_NO_THROW(r.Start());
        if (c.console) {
            EXPECT_TRUE(Contains(sim::console::Text(), c.console)) << sim::console::Text();
        }
    }
}

// The rows sit on both sides of a limit. The device has 64 blocks, so 63 is taken and 64 leaves
// the value at 40; 16 error bits pass and 17 stop. Verify Level 25 is accepted while 30 is
// refused, so being within a range is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, InitSettings,
    ::testing::Values(SettingCase{"BB: max allowed", 64, "m_BlkBadMax = #40,", nullptr},  // equal to the device: ignored
                      SettingCase{"BB: max allowed", 63, "m_BlkBadMax = #63,", nullptr},
                      SettingCase{"Verify Level", 30, nullptr, "Unexpected setting for Verify Level"},
                      SettingCase{"Verify Level", 25, nullptr, nullptr},
                      SettingCase{"Verify After Programming", 2, nullptr, "Unexpected setting for Verify After Programming"},
                      SettingCase{"Error bits allowed in one page", 16, nullptr, nullptr},
                      SettingCase{"Error bits allowed in one page", 17, nullptr,
                                  "Error bits allowed in one page exceeds maximum of 16"}));

// Checks the delay for a field value of 3. The newline in the expected text pins the end of the
// line.
TEST(Init, BusyPollDelayFromResetFlags) {
    rig::DeviceSpec s = rig::Small16();
    s.parms.ResetFlags = 3u << 8;
    rig::EngineRig r(s);
    sim::console::Clear();
    r.Start();
    EXPECT_TRUE(Contains(sim::console::Text(), "m_uSdelayBusyPoll = #350(uS)\n"));
}

// Both settings would change the table of a small-page device. Here they must have no effect, and
// the first seven entries, which hold the nonzero load-time values, are compared.
TEST(Init, LargePageDeviceKeepsDefaultMarkTable) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("BB: mark position", 3);
    r.host.SetSetting("BB: mark mask", 0xFF00);
    const u16 before[7] = {2, 0, 0, 0, 0, 0, 15};
    r.Start();
    EXPECT_TRUE(std::equal(before, before + 7, default_BBmark_16bitsmallpage));
}

TEST(Init, FailedErasedPageAllocationStops) {
    rig::EngineRig r(rig::Small16());
    // Creates the engine without initializing it, so the allocations counted from here on are
    // those of Initialize.
    r.Create();
    // Primary and secondary info arrays are the first two allocations; the erased page follows.
    u64 calls = r.host.AllocCalls();
    const sim::HostError e = CaughtHostError([&] {
        r.host.FailAllocAt(3);
        // The count starts at this call, so 3 lets the two info arrays through and fails the
        // erased page.
        r.engine->Initialize();
    });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    // The number of allocation calls goes into the failure text, to show which allocation was hit
    // if their order ever changes.
    EXPECT_TRUE(Contains(e.message, "m_pErasedPage")) << e.message << " after " << r.host.AllocCalls() - calls;
}

// With the bit clear the supplies come up as 1, 3, 2, and with it set as 3, 1, 2. Supply 2 is last
// either way and carries the commit flag, while the first call does not.
TEST(PowerUp, SupplyOrderFollowsAlgFlagsBit31) {
    for (bool bit31 : {false, true}) {
        rig::DeviceSpec s = rig::Small16();
        if (bit31) s.parms.AlgFlags |= 0x80000000u;
        rig::EngineRig r(s);
        r.StartPowered();
        const auto& calls = r.host.SupplyCalls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0].supply, bit31 ? 3 : 1);
        EXPECT_EQ(calls[1].supply, bit31 ? 1 : 3);
        EXPECT_EQ(calls[2].supply, 2);
        EXPECT_EQ(calls[2].commit, 1u);
        EXPECT_EQ(calls[0].commit, 0u);
    }
}

// One adapter and pin setup with the level calls expected at power-up. The list is compared whole,
// so a missing, extra or reordered call fails.
struct PinCase {
    const char* name;
    u32 adapter;
    u32 pinSE;
    std::vector<std::pair<u32, u32>> powerUp;  // {pin, level} of PinLevelSet, in order
};

class PowerPins : public ::testing::TestWithParam<PinCase> {};

TEST_P(PowerPins, PowerUpAndDownDriveThePinsAndSuppliesInOrder) {
    const PinCase& c = GetParam();
    rig::DeviceSpec s = rig::Small16();
    s.parms.AdapterNo = c.adapter;
    s.params.PinSE = c.pinSE;
    rig::EngineRig r(s);
    r.Start();
    // Level calls other than the chip enable's (pin 8), which the bus steps drive throughout.
    const u32 ce = s.params.PinCE;
    // The host's call list keeps growing, so the caller passes the position where its phase began.
    // Other kinds of pin calls and the chip enable are dropped, as they would bury the few levels
    // under test.
    const auto levels = [&r, ce](size_t from) {
        std::vector<std::pair<u32, u32>> out;
        for (size_t k = from; k < r.host.PinCalls().size(); ++k) {
            const sim::PinCall& p = r.host.PinCalls()[k];
            if (p.kind == sim::PinCall::Level && p.args[0] != ce) out.emplace_back(p.args[0], p.args[1]);
        }
        return out;
    };
    // Remembers where power-up begins, so pin calls made during initialization are not counted.
    size_t pins = r.host.PinCalls().size();
    r.engine->PowerUp();
    EXPECT_EQ(levels(pins), c.powerUp);
    EXPECT_TRUE(r.host.DevicesPowered());
    // Three calls here also fix the index used below: the power-down's supply calls are entries 3,
    // 4 and 5.
    ASSERT_EQ(r.host.SupplyCalls().size(), 3u);

    pins = r.host.PinCalls().size();
    r.engine->PowerDown();
    // Power-down touches pin 12 alone among the filtered pins, whatever adapter or SE pin the row
    // uses.
    EXPECT_EQ(levels(pins), (std::vector<std::pair<u32, u32>>{{12, 0}}));
    const auto& calls = r.host.PinCalls();
    ASSERT_GE(calls.size(), 2u);
    // Taken from the end of the unfiltered list, because the filter above removes the chip enable.
    EXPECT_EQ(calls[calls.size() - 2].args[0], ce);  // chip enable high just before
    EXPECT_EQ(calls[calls.size() - 2].args[1], 1u);
    EXPECT_FALSE(r.host.DevicesPowered());
    const auto& supplies = r.host.SupplyCalls();
    ASSERT_EQ(supplies.size(), 6u);
    // Power-down goes 1, 2, 3 whatever the power-up order was. The levels are all 0, and the
    // commit flag comes with the last call.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(supplies[3 + k].supply, k + 1);
        EXPECT_EQ(supplies[3 + k].level, 0u);
        EXPECT_EQ(supplies[3 + k].commit, k == 2 ? 1u : 0u);
    }
}

// A PinSE of 0 means no such pin is driven; with 20, that pin goes low before the others. On the
// adapter of the third row both pin 179 entries drop out and the pin 12 sequence stays the same.
INSTANTIATE_TEST_SUITE_P(
    Table, PowerPins,
    ::testing::Values(PinCase{"Plain", 0, 0, {{12, 0}, {179, 0}, {12, 1}, {179, 0}}},
                      PinCase{"WithSE", 0, 20, {{20, 0}, {12, 0}, {179, 0}, {12, 1}, {179, 0}}},
                      PinCase{"Pin179Undriven", kSocketAdapters.pin179Undriven, 0, {{12, 0}, {12, 1}}}),
    [](const auto& p) { return std::string(p.param.name); });

// Socket index n sets bit n of a block's info byte, but the log numbers sockets the other way
// round: index 0 is Skt4 and index 3 is Skt1.
TEST(PowerUp, FourSocketsReportTheirBadBlocksInOrder) {
    rig::EngineRig r(rig::Small16());
    // Given out of order on purpose; the log must list them as 3, 9, 40.
    r.SetFactoryBad(0, {40, 3, 9});
    r.SetFactoryBad(1, {});
    r.SetFactoryBad(2, {9});
    r.SetFactoryBad(3, {63, 0});
    r.StartPowered();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    EXPECT_EQ(info[0], 0x8);
    EXPECT_EQ(info[3], 0x1);
    // Block 9 is bad on sockets 0 and 2, so 1 + 4 = 5.
    EXPECT_EQ(info[9], 0x5);
    EXPECT_EQ(info[40], 0x1);
    EXPECT_EQ(info[63], 0x8);
    // Seven blocks were not expected: the six factory entries name block 9 twice, which leaves 0,
    // 3, 9, 40 and 63.
    EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }), 5);
    EXPECT_TRUE(LogHas(r.host, "Skt4 bad blocks= < 3> 3, 9, 40,"));
    EXPECT_TRUE(LogHas(r.host, "Skt3 bad blocks= < 0>"));
    EXPECT_TRUE(LogHas(r.host, "Skt2 bad blocks= < 1> 9,"));
    EXPECT_TRUE(LogHas(r.host, "Skt1 bad blocks= < 2> 0, 63,"));
    EXPECT_TRUE(r.host.DutFails().empty());

    r.engine->PowerDown();
    // Power-down compares the blocks again, and unchanged devices must not give a report.
    EXPECT_FALSE(LogHas(r.host, "Inconsistent Bad Block Info"));
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());
}

TEST(PowerUp, MarkAppearingBeforePowerDownIsReported) {
    rig::EngineRig r(rig::Small16());
    r.SetFactoryBad(1, {5});
    r.StartPowered();
    // Set after the power-up scan has recorded block 12 as good, so the power-down is the first to
    // see the mark. The arguments are socket, block, page, spare word and value.
    r.MarkSpareWord(2, 12, 0, 0, 0x0000);  // socket 2 gains a mark on block 12
    r.engine->PowerDown();
    EXPECT_TRUE(LogHas(r.host, "Inconsistent Bad Block Info: Block 12 was 0x0, now it's 0x4\n"));
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    // Mask 0x4 is socket 2 alone. Block 5 on socket 1 was already known at power-up and adds no
    // failure.
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{READ, 0x4, 0, 0}));
}

TEST(Scan, PageOneAloneMarksTheBlock) {
    rig::EngineRig r(rig::ThisDevice());
    // Page 0 of the block stays unmarked, so a scan that looked at page 0 alone would miss it.
    r.MarkSpareWord(3, 100, 1, 0, 0x00FF);
    r.StartPowered();
    EXPECT_EQ(r.engine->PrimaryBadBlockInfo()[100], 0x8);
}

TEST(Scan, OneWordPerMarkPageOnThisDevice) {
    rig::EngineRig r(rig::ThisDevice());
    // The safety check reads IDs during the scan, so it is closed here to keep its cycles out of
    // the limits below.
    r.host.SetSetting("forcely close safety ID check", 1);
    r.Start();
    r.engine->PowerUp();
    const auto& c = r.Device(0).Counters();
    // Two mark pages per block (plus the resets' page-0 set-ups), and a few bus
    // words per page (status and the mark word), never the page's 2112 words.
    EXPECT_GE(c.pagesRead, 2u * 2048);
    // 2048 blocks with two mark pages give 4096 page reads, and the margin of 8 is for the resets.
    EXPECT_LE(c.pagesRead, 2u * 2048 + 8);
    // Fewer than 8 words per page means under 32768 for 4096 pages. Reading whole pages would take
    // 4096 * 2112 = 8650752.
    EXPECT_LT(c.dataOutCycles, 8 * c.pagesRead);
}

// The first byte decides: 0x00FF is stored as 00 FF and is bad, 0xFF00 as FF 00 and is good. Byte
// swap must not change the result, otherwise the scan would judge the second byte.
TEST(Scan, EightBitMarkingFindsTheFirstByteWithAndWithoutByteSwap) {
    struct Case {
        bool swap;
        u16 stored;  // mark word as stored (big-endian in the page)
        u8 bad;
    };
    const Case cases[] = {{false, 0x00FF, 0x1}, {true, 0x00FF, 0x1}, {false, 0xFF00, 0x0}, {true, 0xFF00, 0x0}};
    for (const Case& c : cases) {
        rig::DeviceSpec s = rig::ThisDevice();
        s.use8BitMarking = true;
        s.parms.BBMarkCfg = 0x8000;  // keep the mark at spare word 0
        rig::EngineRig r(s);
        r.host.SetByteSwap(c.swap);
        // Stored after the swap mode is set and before power-up, so the scan meets the word in its
        // final form.
        r.MarkSpareWord(0, 7, 0, 0, c.stored);
        r.StartPowered();
        EXPECT_EQ(r.engine->PrimaryBadBlockInfo()[7], c.bad) << "swap " << c.swap << " stored " << c.stored;
    }
}

TEST(Scan, Fill00ZeroesTheMarkPagesOfInitialBadBlocksWhereBad) {
    rig::EngineRig r(rig::Small16());
    r.host.SetSetting("Fill00 to Initial BB", 1);
    r.SetFactoryBad(0, {6});
    r.SetFactoryBad(3, {6, 20});
    r.Start();
    // Taken after initialization, whose buffers stay allocated, so the comparison at the end
    // covers power-up alone.
    const size_t live = r.host.LiveAllocations();
    r.engine->PowerUp();
    const u8* info = r.engine->PrimaryBadBlockInfo();
    // Block 6 is bad on sockets 0 and 3, 1 + 8 = 9. The fill must follow these bits, not treat the
    // block as bad on all sockets.
    EXPECT_EQ(info[6], 0x9);
    EXPECT_EQ(info[20], 0x8);
    const std::vector<u8> zeros(r.PageBytes(), 0x00);
    for (auto [dut, block] : {std::pair{0, 6u}, std::pair{3, 6u}, std::pair{3, 20u}}) {
        EXPECT_EQ(r.ReadPage(dut, block, 0), zeros) << dut << " " << block;
        EXPECT_EQ(r.ReadPage(dut, block, 1), zeros) << dut << " " << block;
        // The fill covers the two mark pages, so page 2 must not be programmed.
        EXPECT_FALSE(r.Device(dut).PageProgrammed(block, 2));
    }
    for (int dut : {1, 2}) EXPECT_TRUE(r.Device(dut).BlockErased(6));
    EXPECT_TRUE(r.Device(0).BlockErased(20));
    EXPECT_TRUE(r.host.DutFails().empty());
    // The fill reaches some sockets and not others, so all four must be active again when power-up
    // ends.
    EXPECT_EQ(r.host.ActiveDutMask(), 0xF);
    EXPECT_EQ(r.host.LiveAllocations(), live);  // the Fill00 page is released
}

TEST(Scan, Fill00WithoutHostMemoryStops) {
    rig::EngineRig r(rig::Small16());
    r.host.SetSetting("Fill00 to Initial BB", 1);
    r.SetFactoryBad(2, {9});
    r.Start();
    const size_t live = r.host.LiveAllocations();
    // Fails the very next allocation, which is the page of zeros needed during power-up.
    r.host.FailAllocAt(1);
    const sim::HostError e = CaughtHostError([&] { r.engine->PowerUp(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, "No enough memory for the Fill00 page");
    // The failed power-up must not leave anything allocated behind.
    EXPECT_EQ(r.host.LiveAllocations(), live);
}

TEST(Sockets, MisCompareWithZeroMask) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    // A zero mask means no socket miscompared. The call then answers 0 with all sockets active and
    // 1 while some are out, without reporting a failure to the host.
    EXPECT_EQ(r.engine->MisCompare(READ, 0, 0, 0), 0u);
    EXPECT_TRUE(r.engine->SetDutsState(0x1));  // takes sockets 3, 2, 1 out
    EXPECT_EQ(r.engine->MisCompare(READ, 0, 0, 0), 1u);
    // The mask names more sockets than the four in use; the surplus bits are dropped and the
    // active mask ends as 0xF.
    EXPECT_TRUE(r.engine->SetDutsState(0xFF));  // and brings them back
    EXPECT_EQ(r.engine->MisCompare(READ, 0, 0, 0), 0u);
    EXPECT_EQ(r.host.ActiveDutMask(), 0xF);
    EXPECT_TRUE(r.host.DutFails().empty());
}

TEST(IdCheck, WrongSecondWordOnOneSocket) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    // Set after power-up, whose own ID check would otherwise have caught the socket first.
    r.Device(1).Faults().wrongId = true;
    EXPECT_EQ(r.engine->IDCheck(), 1u);  // the others go on
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0].op, ID_CHECK);
    EXPECT_EQ(r.host.DutFails()[0].mask, 0x2);
}

TEST(IdCheck, WrongIdOnTheOnlySocketFails) {
    rig::EngineRig r(rig::Small16());
    // Mask 0x4 leaves socket 2 as the only one, so its failure leaves nothing to go on with and
    // the check returns 0 instead of 1.
    r.host.SetDutsInUse(0x4);
    r.StartPowered();
    r.Device(2).Faults().wrongId = true;
    EXPECT_EQ(r.engine->IDCheck(), 0u);
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0].mask, 0x4);
}

// With no socket left after the report: a wrong first word still ends with the
// device reset (seen on the socket that stays enabled), a wrong second word not.
TEST(IdCheck, NoSocketLeftResetsOnlyAfterAWrongFirstWord) {
    for (bool firstWord : {true, false}) {
        rig::EngineRig r(rig::Small16());
        r.host.SetDutsInUse(0x3);
        r.StartPowered();
        r.SetWrongId(1, firstWord);
        // Scripts the host's answer to the failure report as 0. The check then ends as if no
        // socket were left, although socket 0 stays enabled and its counter can still record a
        // reset.
        r.host.ScriptDutFailAnswers({0});
        // Power-up has already used address cycles, so the check is measured by the difference.
        const u64 before = r.Device(0).Counters().addressCycles;
        EXPECT_EQ(r.engine->IDCheck(), 0u);
        // The ID command's one address cycle, then the reset's page-0 read set-up (4 cycles).
        EXPECT_EQ(r.Device(0).Counters().addressCycles - before, firstWord ? 5u : 1u) << firstWord;
        ASSERT_EQ(r.host.DutFails().size(), 1u);
        EXPECT_EQ(r.host.DutFails()[0].mask, 0x2);
    }
}

// The fault is present before power-up, so the repeated ID check meets it. Many rounds must still
// give one failure record and one log line.
TEST(IdCheck, PowerUpLoopReportsAWrongSocketOnceAndLogsIt) {
    rig::EngineRig r(rig::Small16());
    r.Start();
    r.Device(1).Faults().wrongId = true;
    r.engine->PowerUp();
    EXPECT_TRUE(LogHas(r.host, "StdNand::IDCheckLoop: count = 256"));
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{ID_CHECK, 0x2, 0, 0x00BC}));
    const auto& log = r.host.EventLog();
    // Counts whole lines equal to this text, which proves the single report. Socket index 1 is
    // printed as 3, because the log counts from the other end.
    EXPECT_EQ(std::count(log.begin(), log.end(), "StdNand::IDCheckLoop(): failed on socket(s): 3, "), 1);
    // 0xF without bit 1: the wrong socket is out and the other three go on.
    EXPECT_EQ(r.host.ActiveDutMask(), 0xD);
}

TEST(IdCheck, ScanSafetyCheckDropsASocketWhoseIdGoesWrong) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    r.Device(0).Faults().wrongId = true;
    r.Device(2).Faults().wrongId = true;
    // Both faults came after power-up, so the check at the start of the power-down scan finds
    // them.
    r.engine->PowerDown();
    EXPECT_TRUE(LogHas(r.host, "StdNand::BadBlockMemUpdate(): ID read failed at blk=0 on socket(s): 2, 4, "));
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    // Both sockets share one record, 1 + 4 = 5, and the log names them as 4 and 2 in its reversed
    // numbering.
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{ID_CHECK, 0x5, 0, 0x00BC}));
    EXPECT_FALSE(LogHas(r.host, "Inconsistent Bad Block Info"));  // the dropped sockets are not compared
}

TEST(Marking, FillBadBlockZeroesPagesZeroAndOneOnlyWhereBad) {
    rig::EngineRig r(rig::Small16());
    r.SetFactoryBad(0, {6});
    r.SetFactoryBad(3, {6, 20});
    r.StartPowered();
    // Called directly, without the Fill00 setting, so the pages still hold what the devices had at
    // power-up.
    r.engine->FillBadBlock();
    const std::vector<u8> zeros(r.PageBytes(), 0x00);
    EXPECT_EQ(r.ReadPage(0, 6, 0), zeros);
    EXPECT_EQ(r.ReadPage(0, 6, 1), zeros);
    EXPECT_EQ(r.ReadPage(3, 20, 1), zeros);
    // Page 2 of the bad block must not become zero, as the fill ends after page 1.
    EXPECT_NE(r.ReadPage(0, 6, 2), zeros);
    EXPECT_NE(r.ReadPage(1, 6, 0), zeros);  // good there: untouched
    // Stronger than the check above: the good copy of block 6 must be wholly erased, not merely
    // different from zeros.
    EXPECT_TRUE(r.Device(1).BlockErased(6));
    EXPECT_TRUE(r.Device(0).BlockErased(20));
    EXPECT_TRUE(r.host.DutFails().empty());
}

TEST(Marking, IsBlockBadBeyondTheDeviceAsserts) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    // Valid numbers run from 0 to 63, so 64 is the first to trip the assertion, before it could
    // index past the block information.
    const sim::HostError e = CaughtHostError([&] { r.engine->IsBlockBad(0, 64); });
    EXPECT_EQ(e.code, ERR_ASSERT);
    EXPECT_EQ(e.message, "assert failed: nBlockNum<m_DevBlocks");
}

}  // namespace
