/*
 * Checks the simulated host service by service: settings, sockets, failure reports, memory,
 * selection lists, image windows, event log, errors and the small queries. Each test builds a
 * fresh SimHost, prepares it through its setters, calls it as the module would and then reads back
 * the answers and the recorded calls. Bad input is mostly expected to be recorded and answered
 * mildly instead of stopping the run; ErrorThrow is the exception and must leave by a C++
 * exception. Sockets are numbered 1 to 4 against DUT bits 3 to 0, so most socket tests translate
 * between the two. One test attaches a board as well and follows the same socket state down to a
 * hardware register.
 */
#include "sim/host/SimHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "port.h"

namespace {

using sim::SimHost;

// ---- Settings ----

TEST(SimHostSettings, AbsentValueLeavesCallersValue) {
    SimHost host;
    host.SetSetting("Bad Block Handling", 0);
    host.SetSetting("Debug Messages in Eventlog", 7);
    struct Case {
        const char* name;
        u32 present;
        u32 value;
    } cases[] = {
        {"Bad Block Handling", 1, 0},            // present 0 is not absent
        {"Debug Messages in Eventlog", 1, 7},
        {"bad block handling", 0, 0xDEADBEEF},   // names are exact
        {"Bad Block Handling ", 0, 0xDEADBEEF},
        {"Never Set", 0, 0xDEADBEEF},
    };
    for (const Case& c : cases) {
        // The marker value shows whether the call wrote to the variable: for an absent name it has
        // to come back unchanged.
        u32 v = 0xDEADBEEF;
        EXPECT_EQ(host.SFValueGet(c.name, &v) != 0, c.present != 0) << c.name;
        EXPECT_EQ(v, c.value) << c.name;
    }
    host.RemoveSetting("Bad Block Handling");
    // After the removal the name counts as absent again, so the caller's own default of 5
    // survives.
    u32 v = 5;
    EXPECT_EQ(host.SFValueGet("Bad Block Handling", &v), 0u);
    EXPECT_EQ(v, 5u);
}

TEST(SimHostSettings, StringsArePaddedAndStable) {
    SimHost host;
    host.SetStringSetting("Short", "ab");
    host.SetStringSetting("Long", std::string(300, 'x'));
    host.SetStringSetting("Empty", "");

    // The host's address only serves as a recognisable pointer value and is not read through. A
    // missing name must leave it in place.
    char* untouched = reinterpret_cast<char*>(&host);
    EXPECT_EQ(host.SFStringGet("Missing", &untouched), 0u);
    EXPECT_EQ(untouched, reinterpret_cast<char*>(&host));

    char* a = nullptr;
    char* b = nullptr;
    char* e = nullptr;
    ASSERT_NE(host.SFStringGet("Short", &a), 0u);
    ASSERT_NE(host.SFStringGet("Long", &b), 0u);
    // An empty text is still a present setting: the answer is not zero and the pointer leads to an
    // empty string.
    ASSERT_NE(host.SFStringGet("Empty", &e), 0u);
    // The first pointer survives the second call.
    EXPECT_STREQ(a, "ab");
    EXPECT_EQ(std::string(b), std::string(300, 'x'));
    EXPECT_STREQ(e, "");
    // Callers may read a fixed 252-byte field past the text.
    for (int i = 2; i < 252; ++i) EXPECT_EQ(a[i], '\0') << i;
}

// ---- Sockets ----

TEST(SimHostSockets, SocketNumberIsFourMinusDutIndex) {
    for (u32 socket = 1; socket <= 4; ++socket) {
        SimHost host;
        host.SktStateSet(SKT_STATE_DISABLED, socket);
        // Socket 1 is DUT 3, so its bit is 1 << 3 = 0x8 and disabling it leaves 0x7; socket 4 is
        // DUT 0 with bit 0x1.
        const u8 dutBit = u8(1u << (4 - socket));
        EXPECT_EQ(host.ActiveDutMask(), u8(0xF & ~dutBit)) << socket;
        for (u32 s = 1; s <= 4; ++s) EXPECT_EQ(host.SktActiveGet(s), s == socket ? 0u : 1u);
        host.SktStateSet(SKT_STATE_ACTIVE, socket);
        EXPECT_EQ(host.ActiveDutMask(), 0xF);
    }
}

TEST(SimHostSockets, OutOfRangeSocketsAreRecordedAndIgnored) {
    SimHost host;
    host.SktStateSet(SKT_STATE_DISABLED, 0);
    host.SktStateSet(SKT_STATE_DISABLED, 5);
    EXPECT_EQ(host.ActiveDutMask(), 0xF);
    EXPECT_EQ(host.SktActiveGet(0), 0u);
    EXPECT_EQ(host.SktActiveGet(5), 0u);
    ASSERT_EQ(host.SocketStateCalls().size(), 2u);
    // Both calls are kept as pairs of state and socket, although neither changed the mask.
    EXPECT_EQ(host.SocketStateCalls()[1], std::make_pair(u32(SKT_STATE_DISABLED), 5u));
}

TEST(SimHostSockets, SocketsNotInUseAreNeverActive) {
    SimHost host;
    host.SetDutsInUse(0x5);  // DUT 0 and 2: sockets 4 and 2
    EXPECT_EQ(host.SktActiveGet(4), 1u);
    EXPECT_EQ(host.SktActiveGet(3), 0u);
    EXPECT_EQ(host.SktActiveGet(2), 1u);
    EXPECT_EQ(host.SktActiveGet(1), 0u);
    // Activating socket 3 does not bring DUT 1 into use; the mask of DUTs in use limits what a
    // state change can do.
    host.SktStateSet(SKT_STATE_ACTIVE, 3);
    EXPECT_EQ(host.ActiveDutMask(), 0x5);
}

TEST(SimHostDutFail, RecordsAndDropsUntilNoSocketIsLeft) {
    SimHost host;
    // The answer is 1 while at least one socket remains and 0 once none does. Mask 0x1 is DUT 0,
    // which is socket 4.
    EXPECT_EQ(host.DutFail(PROGRAM, 0x1, (7u << 12) | 3, 0x00FF), 1u);
    EXPECT_EQ(host.SktActiveGet(4), 0u);
    // One report can drop several DUTs: 0x6 takes out DUT 1 and 2, and only DUT 3, bit 0x8, is
    // left.
    EXPECT_EQ(host.DutFail(ERASE, 0x6, 9u << 12, 0xFFFF), 1u);
    EXPECT_EQ(host.ActiveDutMask(), 0x8);
    EXPECT_EQ(host.DutFail(VERIFY, 0x8, 1, 2), 0u);
    EXPECT_EQ(host.ActiveDutMask(), 0);
    const std::vector<sim::DutFailRecord> expected = {
        {PROGRAM, 0x1, (7u << 12) | 3, 0x00FF},
        {ERASE, 0x6, 9u << 12, 0xFFFF},
        {VERIFY, 0x8, 1, 2},
    };
    EXPECT_EQ(host.DutFails(), expected);
}

TEST(SimHostDutFail, DroppedSocketStaysDroppedAfterReenable) {
    SimHost host;
    host.DutFail(READ, 0x2, 0, 1);
    // Socket 3 is DUT 1, the one just dropped. A failure outlasts the later activation, so the
    // mask stays 0xF without 0x2, which is 0xD.
    host.SktStateSet(SKT_STATE_ACTIVE, 3);
    EXPECT_EQ(host.SktActiveGet(3), 0u);
    EXPECT_EQ(host.ActiveDutMask(), 0xD);
}

TEST(SimHostDutFail, DisabledSocketsCountAsGone) {
    SimHost host;
    host.SetDutsInUse(0x3);
    host.SktStateSet(SKT_STATE_DISABLED, 3);  // DUT 1, taken out by the engine
    // DUT 1 was disabled without failing, yet it does not count as remaining. When DUT 0 fails
    // too, nothing is left and the answer is 0.
    EXPECT_EQ(host.DutFail(BLANK_CHECK, 0x1, 0, 0xFFFF), 0u);
}

TEST(SimHostDutFail, ScriptedAnswersComeFirstAndStillDrop) {
    SimHost host;
    host.ScriptDutFailAnswers({0, 42});
    // The scripted 0 is returned although three sockets are still active, so the script overrides
    // the computed answer but not the dropping.
    EXPECT_EQ(host.DutFail(READ, 0x1, 0, 1), 0u);
    EXPECT_EQ(host.DutFail(READ, 0xE, 0, 1), 42u);  // none left, answer scripted
    EXPECT_EQ(host.ActiveDutMask(), 0);
    // The script is empty now, and this 0 is the computed answer for no sockets left. All three
    // reports are recorded, scripted or not.
    EXPECT_EQ(host.DutFail(READ, 0x1, 0, 1), 0u);   // script used up
    EXPECT_EQ(host.DutFails().size(), 3u);
}

TEST(SimHostBoard, BoardSocketsFollowTheHost) {
    sim::BoardConfig cfg;
    cfg.dutsInUse = 0xB;
    sim::Board board(cfg);
    // The port reads below go to the current board, so this has to come before them. The board is
    // declared before the host that points to it and so outlives it.
    board.MakeCurrent();
    SimHost host(&board);
    // What the module reads: the socket-control register's DUT bits 12-15.
    const auto socketControlDuts = [] { return port::Read16(sim::addr::RegAddr(HW_REG_SKT_CTRL)) >> 12; };
    EXPECT_EQ(host.ActiveDutMask(), 0xB);  // in use as the board was set up
    EXPECT_EQ(socketControlDuts(), 0xB);
    // From 0xB, which is DUT 0, 1 and 3, dropping DUT 0 leaves 0xA.
    host.DutFail(PROGRAM, 0x1, 0, 0);
    EXPECT_EQ(board.EnabledDuts(), 0xA);
    EXPECT_EQ(socketControlDuts(), 0xA);
    host.SktStateSet(SKT_STATE_DISABLED, 1);  // DUT 3
    EXPECT_EQ(board.EnabledDuts(), 0x2);
    EXPECT_EQ(socketControlDuts(), 0x2);
    // Unlike a failed DUT, a disabled one does come back: DUT 3 returns while DUT 0 stays out.
    host.SktStateSet(SKT_STATE_ACTIVE, 1);
    EXPECT_EQ(board.EnabledDuts(), 0xA);
    EXPECT_EQ(socketControlDuts(), 0xA);
    host.SetDutsInUse(0x3);
    EXPECT_EQ(board.DutsInUse(), 0x3);
    // DUT 0 and 1 are in use now, but DUT 0 has failed, so only bit 0x2 stays enabled.
    EXPECT_EQ(board.EnabledDuts(), 0x2);
}

// ---- Memory ----

TEST(SimHostMemory, LeaksAndDoubleFreesAreCounted) {
    SimHost host;
    void* a = host.MemAlloc(100);
    // A request for zero bytes still gets a pointer of its own and counts as a live allocation,
    // adding nothing to the byte total.
    void* b = host.MemAlloc(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(host.LiveAllocations(), 2u);
    EXPECT_EQ(host.LiveAllocationBytes(), 100u);
    host.MemFree(a);
    host.MemFree(a);
    host.MemFree(nullptr);
    int notOurs = 0;
    host.MemFree(&notOurs);
    // The second free of a and the free of a foreign address count here; freeing null does not.
    EXPECT_EQ(host.DoubleFrees(), 2u);
    EXPECT_EQ(host.LiveAllocations(), 1u);
    host.MemFree(b);
    EXPECT_EQ(host.LiveAllocations(), 0u);
    EXPECT_EQ(host.AllocCalls(), 2u);
}

TEST(SimHostMemory, FailsOnlyTheNthCall) {
    for (u64 n = 1; n <= 3; ++n) {
        SimHost host;
        host.MemFree(host.MemAlloc(8));  // calls before the arming do not count
        host.FailAllocAt(n);
        // Four calls go one past the largest n, so each round also shows that the calls after the
        // failing one succeed again.
        for (u64 call = 1; call <= 4; ++call) {
            void* p = host.MemAlloc(16);
            EXPECT_EQ(p == nullptr, call == n) << "n " << n << " call " << call;
            // For the failing call this frees null, which must not count as a double free.
            host.MemFree(p);
        }
        EXPECT_EQ(host.LiveAllocations(), 0u);
        EXPECT_EQ(host.DoubleFrees(), 0u);
    }
}

TEST(SimHostMemory, WorkSpaceSizeIsConfigurable) {
    SimHost host;
    void* space = nullptr;
    EXPECT_EQ(host.WorkSpaceGet(&space), SimHost::kDefaultWorkSpace);
    ASSERT_NE(space, nullptr);
    host.SetWorkSpaceSize(0x4200 - 1);
    // The pointer is fetched again after the size change, because the write below relies on the
    // new size. Its index is the last valid one, size minus one.
    EXPECT_EQ(host.WorkSpaceGet(&space), 0x4200u - 1);
    static_cast<u8*>(space)[0x4200 - 2] = 0xA5;  // the whole size is writable
}

// ---- Selection lists ----

TEST(SimHostSelection, ListsAreSeparateAndLogged) {
    SimHost host;
    host.SetSectorCount(8);
    // Sectors start out selected in both lists, so clearing one in the program list must not show
    // in the erase list.
    EXPECT_EQ(host.SectorSelectedGet(SECTOR_LIST_ERASE, 7), 1u);
    host.SectorSelectedSet(SECTOR_LIST_PROGRAM, 3, 0);
    host.SectorSelectionUpdate();
    host.SectorSelectionUpdate();
    EXPECT_EQ(host.SectorSelectedGet(SECTOR_LIST_PROGRAM, 3), 0u);
    EXPECT_EQ(host.SectorSelectedGet(SECTOR_LIST_ERASE, 3), 1u);
    EXPECT_EQ(host.SelectionUpdates(), 2u);
    // The log holds one set and three gets in call order; the two updates are counted separately.
    // Index 1 is therefore the set.
    ASSERT_EQ(host.SelectionCalls().size(), 4u);
    const sim::SelectionCall& set = host.SelectionCalls()[1];
    EXPECT_TRUE(set.set);
    EXPECT_EQ(set.list, 1u);
    EXPECT_EQ(set.sector, 3u);
    EXPECT_EQ(set.value, 0u);
    EXPECT_EQ(host.SelectionCalls()[2].value, 0u);  // a Get logs its answer
    host.SelectAll(SECTOR_LIST_ERASE, false);
    EXPECT_FALSE(host.Selected(SECTOR_LIST_ERASE, 0));
    EXPECT_FALSE(host.Selected(SECTOR_LIST_PROGRAM, 3));
    EXPECT_TRUE(host.Selected(SECTOR_LIST_PROGRAM, 0));
}

TEST(SimHostSelection, OutOfRangeIsRecordedNotFatal) {
    SimHost host;
    host.SetSectorCount(4);
    // With four sectors the valid numbers are 0 to 3, so 4 is the first one outside.
    host.SectorSelectedSet(SECTOR_LIST_ERASE, 4, 1);
    EXPECT_EQ(host.SectorSelectedGet(SECTOR_LIST_PROGRAM, 0xFFFFFFFF), 0u);
    // List 2 does not exist, so the call is out of range even though sector 0 is valid. The
    // records are pairs of list and sector.
    EXPECT_EQ(host.SectorSelectedGet(2, 0), 0u);
    const std::vector<std::pair<u32, u32>> expected = {{0, 4}, {1, 0xFFFFFFFF}, {2, 0}};
    EXPECT_EQ(host.OutOfRangeSectors(), expected);
    EXPECT_EQ(host.SelectionCalls().size(), 3u);
}

// ---- Image ----

TEST(SimHostImage, WindowsAnywhereShortAtTheEnd) {
    SimHost host;
    std::vector<u8> image(1000);
    std::iota(image.begin(), image.end(), u8(0));
    host.SetImage(image);
    EXPECT_STREQ(host.ParamStrGet(PARAM_USER_DATA_SIZE), "1000");
    EXPECT_STREQ(host.ParamStrGet(17), "");
    struct Case {
        u32 offset, bytes, copied;
    } cases[] = {{0, 100, 100}, {950, 100, 50}, {999, 4, 1}, {1000, 4, 0}, {5000, 4, 0}, {10, 0, 0}};
    for (const Case& c : cases) {
        // One byte more than requested is kept as a guard against overruns. It also gives the
        // request for zero bytes a valid buffer.
        std::vector<u8> dest(c.bytes + 1, 0xEE);
        ImagePageInfo info;
        info.pBuf = dest.data();
        // A window that crosses the end is cut short: at offset 950 only 50 of 100 bytes exist.
        // From offset 1000 on the answer is 0.
        EXPECT_EQ(host.ImageBufGet(c.offset, info, c.bytes), c.copied) << c.offset;
        for (u32 i = 0; i < c.copied; ++i) ASSERT_EQ(dest[i], image[c.offset + i]);
        EXPECT_EQ(dest[c.copied], 0xEE) << "wrote past the copied bytes at " << c.offset;
    }
}

// With an image area larger than the file, the bytes past the file answer
// as erased up to the area's end, as the job's windows show them.
TEST(SimHostImage, ImageAreaPastTheFileIsErased) {
    SimHost host;
    std::vector<u8> image(1000);
    std::iota(image.begin(), image.end(), u8(0));
    host.SetImage(image);
    host.SetImageArea(3000);
    struct Case {
        // The answer counts file bytes and erased bytes together. At offset 950 the 100 bytes are
        // 50 from the file and 50 of 0xFF; at 2990 only 10 remain before the area ends at 3000.
        u32 offset, bytes, copied, fromFile;
    } cases[] = {{0, 100, 100, 100}, {950, 100, 100, 50}, {1000, 4, 4, 0},
                 {2990, 100, 10, 0}, {3000, 4, 0, 0},     {5000, 4, 0, 0}};
    for (const Case& c : cases) {
        std::vector<u8> dest(c.bytes + 1, 0xEE);
        ImagePageInfo info;
        info.pBuf = dest.data();
        EXPECT_EQ(host.ImageBufGet(c.offset, info, c.bytes), c.copied) << c.offset;
        for (u32 i = 0; i < c.fromFile; ++i) ASSERT_EQ(dest[i], image[c.offset + i]);
        for (u32 i = c.fromFile; i < c.copied; ++i) ASSERT_EQ(dest[i], 0xFF) << c.offset << "+" << i;
        EXPECT_EQ(dest[c.copied], 0xEE) << "wrote past the copied bytes at " << c.offset;
    }
    // An area smaller than the file never cuts it.
    host.SetImageArea(10);
    std::vector<u8> dest(100);
    ImagePageInfo info;
    info.pBuf = dest.data();
    // The 1000-byte file still decides the end: 1000 - 950 = 50 bytes.
    EXPECT_EQ(host.ImageBufGet(950, info, 100), 50u);
}

// ---- Event log and errors ----

TEST(SimHostEventLog, LongLinesAreKeptAndCounted) {
    SimHost host;
    const std::string at85(85, 'a');
    const std::string at86(86, 'b');
    host.EvtLogWrite("Not enough blocks in partition 0 on SKT 4 \n");
    // The line end is not part of the length, so 85 characters plus a newline are still within the
    // limit and 86 are over it.
    host.EvtLogWrite((at85 + "\n").c_str());
    EXPECT_EQ(host.LongEventLines(), 0u);
    host.EvtLogWrite(at86.c_str());
    // Length is judged line by line within one call. This text has two long lines and one short
    // one, which brings the count from 1 to 3.
    host.EvtLogWrite(("short\n" + at86 + "\n" + at86).c_str());
    // A null text is logged as an empty entry, which makes it the fifth in the log.
    host.EvtLogWrite(nullptr);
    EXPECT_EQ(host.LongEventLines(), 3u);
    ASSERT_EQ(host.EventLog().size(), 5u);
    EXPECT_EQ(host.EventLog()[0], "Not enough blocks in partition 0 on SKT 4 \n");
    EXPECT_EQ(host.EventLog()[2], at86);
    EXPECT_EQ(host.EventLog()[4], "");
}

TEST(SimHostErrors, ErrorThrowCarriesItsArguments) {
    SimHost host;
    try {
        host.ErrorThrow(ERR_WORKSPACE, 123, "bbm\\Scheme", "Work Space not large enough, check Database !!!");
        // Reached only if ErrorThrow comes back, which callers do not expect.
        FAIL() << "ErrorThrow returned";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 545u);
        EXPECT_EQ(e.line, 123);
        EXPECT_EQ(e.file, "bbm\\Scheme");
        EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
        EXPECT_NE(std::strstr(e.what(), "545"), nullptr);
    }
    try {
        // Null file and message must turn into empty strings, since building a std::string from a
        // null pointer is not allowed.
        host.ErrorThrow(ERR_PAGE_RANGE, 7, nullptr, nullptr);
        FAIL() << "ErrorThrow returned";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.file, "");
        EXPECT_EQ(e.message, "");
    }
}

// ---- Everything else the module asks ----

TEST(SimHostMisc, AddressesComeFromTheBoardMap) {
    // No board is attached here, so the addresses have to come from the fixed map alone.
    SimHost host;
    EXPECT_EQ(host.GangBaseAddrGet(), sim::addr::kGangData);
    EXPECT_EQ(host.CompareRegAddrGet(), sim::addr::kCompareReg);
    EXPECT_EQ(host.MaskRegAddrGet(), sim::addr::kCompareMask);
    EXPECT_EQ(host.SingleBaseAddrGet(), sim::addr::kSingleData);
    EXPECT_EQ(host.BaseAddrGet(), sim::addr::kBaseAddr);
    EXPECT_EQ(host.RegAddrGet(HW_REG_NAND_CTRL), sim::addr::kNandCtrl);
    EXPECT_EQ(host.RegAddrGet(HW_REG_BUS_MODE), sim::addr::RegAddr(26));
}

TEST(SimHostMisc, EventsAfterNPollsAndCountedDelays) {
    SimHost host;
    host.SetEventAfterPolls(3);
    EXPECT_EQ(host.SysEvtPoll(), 0u);
    EXPECT_EQ(host.SysEvtPoll(), 0u);
    // The third poll is the first to report an event, and later polls go on reporting it.
    EXPECT_NE(host.SysEvtPoll(), 0u);
    EXPECT_NE(host.SysEvtPoll(), 0u);
    EXPECT_EQ(host.SysEvtPolls(), 4u);
    host.DelayMS(2);
    host.DelayUS(5);
    // Both delays add up in microseconds: 2 ms is 2000, plus 5.
    EXPECT_EQ(host.DelayedUS(), 2005u);
}

TEST(SimHostMisc, OptionsAndOperation) {
    SimHost host;
    EXPECT_FALSE(host.HostOptionGet(HOST_OPT_BYTE_SWAP));
    host.SetByteSwap(true);
    EXPECT_TRUE(host.HostOptionGet(HOST_OPT_BYTE_SWAP));
    EXPECT_FALSE(host.HostOptionGet(7));
    EXPECT_EQ(host.CurOpInfoGet()[0], u32(HOST_OP_PROGRAM));
    host.SetCurrentOperation(HOST_OP_READ_VERIFY);
    EXPECT_EQ(host.CurOpInfoGet()[0], 13u);
    EXPECT_EQ(host.JobTypeGet(), 1u);
    // Pin numbers are valid from 1 to 255; the checks sit on both sides of each limit.
    EXPECT_EQ(host.PinValidChk(0), 0u);
    EXPECT_EQ(host.PinValidChk(1), 1u);
    EXPECT_EQ(host.PinValidChk(255), 1u);
    EXPECT_EQ(host.PinValidChk(256), 0u);
}

TEST(SimHostMisc, DevicesPoweredNeedBothPowerAndSupplyOne) {
    SimHost host;
    host.DevPoweredSet(1);
    // Switching the power on is not enough while supply one has no level.
    EXPECT_FALSE(host.DevicesPowered());
    host.Supply1Set(33, 0);
    host.Supply2Set(18, 1);
    EXPECT_TRUE(host.DevicesPowered());
    // Setting supply one to zero takes the power from the devices although supply two still has
    // its level. Powered() follows the switch alone and stays true.
    host.Supply1Set(0, 1);
    EXPECT_FALSE(host.DevicesPowered());
    EXPECT_TRUE(host.Powered());
    ASSERT_EQ(host.SupplyCalls().size(), 3u);
    EXPECT_EQ(host.SupplyCalls()[1].supply, 2);
    EXPECT_EQ(host.SupplyCalls()[1].level, 18);
    EXPECT_EQ(host.SupplyCalls()[1].commit, 1u);
}

}  // namespace
