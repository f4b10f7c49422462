// The page engine of the accelerated FPGA and the FPGA self-tests.
#include <gtest/gtest.h>

#include "nandapi_rig.h"

using nandapi_test::DriverRig;
using nandapi_test::HostErrorOf;
namespace addr = sim::addr;

namespace {

// Only version and revision are set; the other board settings keep their defaults.
sim::BoardConfig Accelerated(u8 revision, u16 version = 0xF110) {
    return {.fpgaVersion = version, .fpgaRevision = revision};
}

NAND_API_PARMS ThisDeviceParms(u32 busyPollUs = 0) {
    return {.PageSize = 2112, .NumAddrBytes = 5, .DataWidth = 16, .WaitStates = 3, .TwoByteReadCmd = true,
            .uSdelayBusyPoll = busyPollUs};
}

// Searches everything printed since the last Clear(), so a test that cares about one call has to
// clear the console just before it.
bool OnConsole(const std::string& text) {
    return sim::console::Text().find(text) != std::string::npos;
}

// The page engine's address block: one word per cycle, DUT k's byte in bits 8k-15k.
void RowCycles(const u32 rows[4], u32 cycles[5]) {
    // Both column cycles are zero, so an operation starts at the beginning of the page.
    cycles[0] = cycles[1] = 0;
    for (int c = 0; c < 3; ++c) {
        cycles[2 + c] = 0;
        // Row 258 (0x102) on DUT 1 puts 0x02 into bits 8-15 of cycles[2] and 0x01 into bits 8-15
        // of cycles[3]. The word is zeroed first because the four bytes are ORed in.
        for (int k = 0; k < 4; ++k) cycles[2 + c] |= ((rows[k] >> (8 * c)) & 0xFF) << (8 * k);
    }
}

// An accelerated board, initialised (self-tests included) with this device's pins and parameters.
struct EngineRig : DriverRig {
    explicit EngineRig(u8 revision = 6) : DriverRig(Accelerated(revision)) {}
    // Leaves the engine ready for page operations. Tests that need other parameters, or that
    // examine one of these steps, call Start() and do the rest themselves.
    void StartEngine() {
        Start();
        drv->SetFPGADefaults();
        const NAND_API_PARMS p = ThisDeviceParms();
        drv->SM_InitNandParameters(&p);
    }
};

TEST(NandApiSelfTest, PassOnAHealthyBoard) {
    for (u16 version : {0xF110, 0xF111}) {
        for (u8 revision : {3, 4, 5, 6}) {
            // The revision is cast to int because a u8 would be streamed as a character.
            SCOPED_TRACE(testing::Message() << std::hex << version << " revision " << int(revision));
            DriverRig rig(Accelerated(revision, version));
            ASSERT_EQ(rig.drv->Initialize(&rig.host, false), 0u);
            EXPECT_TRUE(rig.drv->SpeedUpInstalled());
            // Revisions 3 and 4 must answer false, 5 and 6 true.
            EXPECT_EQ(rig.drv->IsDUTSpecificCESupported(), revision > 4);
            EXPECT_TRUE(OnConsole("FPGARegisterTest\n"));
            EXPECT_TRUE(OnConsole("FPGATest_BRAM\n"));
            EXPECT_EQ(rig.host.LiveAllocations(), 0u);
            // The buffers are left clear.
            EXPECT_EQ(DriverRig::Reg32(addr::kSmDataBuf1 + 4 * 2047), 0u);
            EXPECT_EQ(DriverRig::Reg32(addr::kSmAddrBlock + 4 * 15), 0u);
        }
    }
}

TEST(NandApiSelfTest, RegisterTestRestoresTheRegisters) {
    DriverRig rig(Accelerated(6));
    // The values are written before Initialize, which runs the register test, so finding them
    // afterwards shows that the test put back what it overwrote.
    port::Write16(addr::RegAddr(HW_REG_SKT_ADDR_EN), 0x0005);
    port::Write16(addr::RegAddr(HW_REG_SKT_ADDR2), 0x0077);
    ASSERT_EQ(rig.drv->Initialize(&rig.host, false), 0u);
    EXPECT_EQ(DriverRig::Reg16(addr::RegAddr(HW_REG_SKT_ADDR_EN)), 0x0005);
    EXPECT_EQ(DriverRig::Reg16(addr::RegAddr(HW_REG_SKT_ADDR2)), 0x0077);
}

TEST(NandApiSelfTest, StuckRegisterBitGivesItsPosition) {
    struct Case {
        u32 reg;
        u32 mask, value;
        int code;  // 0: the test passes
    };
    // The mask picks the stuck bits and the value gives their level: mask 0x8000 with value 0
    // holds bit 15 low. The expected code is the register's place in the test order, 1 for the
    // compare register up to 7 for the legacy control register.
    const Case cases[] = {
        {addr::kCompareReg, 0x0001, 0x0001, 1},
        {addr::RegAddr(HW_REG_SKT_ADDR0), 0x8000, 0, 2},
        {addr::RegAddr(HW_REG_SKT_ADDR1), 0x0100, 0x0100, 3},
        {addr::RegAddr(HW_REG_SKT_ADDR2), 0x0040, 0, 4},
        {addr::RegAddr(HW_REG_SKT_ADDR3), 0x0002, 0x0002, 5},
        {addr::RegAddr(HW_REG_SKT_ADDR_EN), 0x1000, 0, 6},
        {addr::RegAddr(HW_REG_LEGACY_CTRL), 0x0008, 0x0008, 7},
        {addr::RegAddr(HW_REG_LEGACY_CTRL), 0x1000, 0x1000, 0},  // only its low byte is compared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg << " mask " << c.mask);
        DriverRig rig(Accelerated(4));
        // The fault is set before Initialize because the self-test runs inside it.
        rig.board.RegFaults().stuckRegAddr = c.reg;
        rig.board.RegFaults().stuckRegMask = c.mask;
        rig.board.RegFaults().stuckRegValue = c.value;
        const sim::HostError e = HostErrorOf([&] { rig.drv->Initialize(&rig.host, false); });
        if (c.code == 0) {
            EXPECT_EQ(e.code, 0u) << e.message;
            continue;
        }
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.file, "NANDAPI");
        EXPECT_EQ(e.message, "FPGARegisterTest failed - code " + std::to_string(c.code));
    }
}

TEST(NandApiSelfTest, StuckBufferBitFailsTheBufferTest) {
    using Region = sim::Board::Faults::BufRegion;
    constexpr Region kBuf1 = Region::DataBuffer1, kAddr = Region::AddressBlock, kBuf2 = Region::DataBuffer2;
    struct Case {
        const char* name;
        u8 revision;
        Region region;
        u32 word, mask, value;  // stuck bits of a word of that region
        int code;               // 0: the test passes
    };
    // Codes 1 and 2 come from the index patterns in the first and second buffer, 50 and 52 from
    // the host patterns in the same buffers, and 51 from the address block. Two rows expect a pass
    // because the stuck word is not tested: the second buffer on revision 3, and word 16 of the
    // address block, where testing ends at word 15.
    const Case cases[] = {
        {"stuck at 1", 4, kBuf1, 1000, 0x00000008, 0x00000008, 1},
        {"stuck at 0", 3, kBuf1, 1000, 0x00000008, 0, 1},
        {"top bit", 6, kBuf1, 2047, 0x80000000, 0x80000000, 1},
        // Word 0 holds 0 in every pass of the index patterns: only the host patterns find it.
        {"word 0 stuck at 0", 6, kBuf1, 0, 0x00000010, 0, 50},
        {"second buffer", 4, kBuf2, 1000, 0x00000008, 0x00000008, 2},
        {"second buffer, top word", 6, kBuf2, 2047, 0x00010000, 0, 2},
        {"second buffer word 0 stuck at 0", 6, kBuf2, 0, 0x00000010, 0, 52},
        {"no second buffer before revision 4", 3, kBuf2, 1000, 0x00000008, 0x00000008, 0},
        {"address block", 5, kAddr, 5, 0x00000001, 0x00000001, 51},
        {"address block, last tested word", 3, kAddr, 15, 0x80000000, 0, 51},
        {"address block past the tested words", 6, kAddr, 16, 0xFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DriverRig rig(Accelerated(c.revision));
        sim::Board::Faults& f = rig.board.RegFaults();
        f.stuckBufRegion = c.region;
        f.stuckBufWordIndex = c.word;
        f.stuckBufMask = c.mask;
        f.stuckBufValue = c.value;
        const sim::HostError e = HostErrorOf([&] { rig.drv->Initialize(&rig.host, false); });
        EXPECT_EQ(rig.host.LiveAllocations(), 0u);  // the test buffer is freed before the error
        if (c.code == 0) {
            EXPECT_EQ(e.code, 0u) << e.message;
            EXPECT_TRUE(rig.drv->SpeedUpInstalled());
            // Faults are lifted before the rig leaves scope, so its destructor runs DeleteObj on a
            // working board.
            f = {};
            continue;
        }
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.file, "NANDAPI");
        EXPECT_EQ(e.message, "FPGATest_BRAM failed - code " + std::to_string(c.code));
        f = {};
    }
}

TEST(NandApiEngine, ParametersAndBusyWaitDelay) {
    struct Case {
        u8 revision;
        NAND_API_PARMS parms;
        u32 config, transfer, busyWait;
        const char* line;
    };
    // The delay is converted at 48 clocks per microsecond: 350 x 48 = 16800. Revision 5 leaves the
    // register at 0 and prints a warning instead. In the third case only the low 16 bits of the
    // page size survive (0x10840 becomes 0x0840, or 2112) and wait states of 9 come out as 1.
    const Case cases[] = {
        {6, ThisDeviceParms(350), 0x3415, 2112, 16800, "*m_SM_BUSYWAIT_REG = #16800(clks at 48Mhz)\n"},
        {5, ThisDeviceParms(350), 0x3415, 2112, 0,
         "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #350!!!!!\n"},
        {6, {.PageSize = 0x10840, .NumAddrBytes = 4, .DataWidth = 8, .WaitStates = 9, .TwoByteReadCmd = false,
             .uSdelayBusyPoll = 0},
         0x1304, 0x0840, 0, "NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=0\tWaitStates=1\n"},
        {6, ThisDeviceParms(0), 0x3415, 2112, 0,
         "NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EngineRig rig(c.revision);
        // Start() is used rather than StartEngine(), so that the case's own parameters are the
        // ones loaded.
        rig.Start();
        rig.drv->SetFPGADefaults();
        // Initialize prints too; clearing here limits the search below to what the parameter call
        // writes.
        sim::console::Clear();
        rig.drv->SM_InitNandParameters(&c.parms);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmCount), c.config);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmStartAddr), c.transfer);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmBusyWait), c.busyWait);
        EXPECT_TRUE(OnConsole(c.line)) << sim::console::Text();
    }
}

TEST(NandApiEngine, UnsupportedWidthIsAnAssertion) {
    EngineRig rig;
    rig.Start();
    NAND_API_PARMS p = ThisDeviceParms();
    p.DataWidth = 32;
    // The width is rejected through the host's assertion error, which HostErrorOf catches and
    // hands back for checking.
    const sim::HostError e = HostErrorOf([&] { rig.drv->SM_InitNandParameters(&p); });
    EXPECT_EQ(e.code, ERR_ASSERT);
    EXPECT_EQ(e.message, "unsupported data width");
}

TEST(NandApiEngine, SecondBufferTransfer) {
    struct Case {
        u8 revision;
        u32 width;
        u32 transfer;  // of SM_DataWriteBuff8(0x12345, true)
    };
    // The count 0x12345 is cut to its low 16 bits, 0x2345. The upper half selects the second
    // buffer, and its value depends on both revision and width: 0x3000 stands for 8 bits on
    // revision 3 but for 16 bits on revision 6.
    const Case cases[] = {
        {3, 8, 0x30002345}, {3, 16, 0x28002345}, {4, 8, 0x60002345}, {6, 16, 0x30002345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << int(c.revision) << " width " << c.width);
        EngineRig rig(c.revision);
        rig.Start();
        NAND_API_PARMS p = ThisDeviceParms();
        p.DataWidth = c.width;
        rig.drv->SM_InitNandParameters(&p);
        rig.board.RegFaults().engineNeverIdle = true;  // keep the devices out of it
        rig.drv->SM_DataWriteBuff8(0x12345, true);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmStartAddr), c.transfer);
        // The first buffer needs no select bits, so this also checks that those of the transfer
        // before it do not linger.
        rig.drv->SM_DataCompareBuff8(0x12345, false, false);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmStartAddr), 0x2345u);
    }
}

TEST(NandApiEngine, CopyToBufferRoundsUpToWholeWords) {
    struct Case {
        u8 revision;
        bool second;
        u32 buffer;
    };
    // Revision 3 has no separate second buffer: the data goes 0x1000 bytes into the first one
    // instead.
    const Case cases[] = {
        {6, false, addr::kSmDataBuf1},
        {6, true, addr::kSmDataBuf2},
        {3, true, addr::kSmDataBuf1 + 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "revision " << int(c.revision) << " second " << c.second);
        EngineRig rig(c.revision);
        rig.Start();
        // Fills more words than the copy may touch, so that a write past the end shows up.
        for (u32 w = 0; w < 600; ++w) port::Write32(c.buffer + 4 * w, 0xC0DEC0DE);
        std::vector<u8> src(2113);
        for (u32 i = 0; i < src.size(); ++i) src[i] = static_cast<u8>(i * 5 + 1);
        // 2113 bytes are 528 whole words and one byte more, so 529 words are written.
        rig.drv->CopyData2BRAM(src.data(), c.second, 2113);
        for (u32 w = 0; w < 528; ++w) ASSERT_EQ(DriverRig::Reg32(c.buffer + 4 * w), load_be32(&src[4 * w])) << w;
        // Words are big-endian, so the single leftover byte lands in the top eight bits. The other
        // three bytes of this word are not checked.
        EXPECT_EQ(DriverRig::Reg32(c.buffer + 4 * 528) >> 24, src[2112]);  // the 529th word
        // The word after the rounded-up end must still hold the fill value.
        EXPECT_EQ(DriverRig::Reg32(c.buffer + 4 * 529), 0xC0DEC0DEu);
    }
}

// A page operation that never ends: a result, not an error, and the engine is reset.
TEST(NandApiEngine, TimeoutResults) {
    struct Case {
        bool compare;
        u8 status;
        u8 result;
        const char* line;
    };
    // A DUT time-out has its mask in the upper half of the status, and the result repeats it in
    // both halves: 0x50 gives 0x55. An engine time-out or an unexpected status gives 0xFF, which
    // marks all four sockets.
    const Case cases[] = {
        {false, 0x01, 0xFF, "ProgData_GetResult: SM timeout\n"},
        {false, 0x50, 0x55, "ProgData_GetResult: DUT timeout, mask 0x5\n"},
        {false, 0x02, 0xFF, "ProgData_GetResult: unexpected failure \n"},
        {true, 0x01, 0xFF, "VerData_GetResult: SM timeout\n"},
        {true, 0x50, 0x55, "VerData_GetResult: DUT timeout, mask 0x5\n"},
        {true, 0x0C, 0xFF, "VerData_GetResult: unexpected failure \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EngineRig rig;
        rig.StartEngine();
        // An erased page in the buffer: the compare itself finds no difference.
        const std::vector<u8> erased(rig.PageBytes(), 0xFF);
        rig.drv->CopyData2BRAM(erased.data(), false, rig.PageBytes());
        // Set only after StartEngine(), so that the setup runs on an engine that still goes idle.
        rig.board.RegFaults().engineNeverIdle = true;
        rig.board.RegFaults().engineStatus = c.status;
        if (c.compare)
            rig.drv->SM_DataCompareBuff8(2112, false, true);
        else
            rig.drv->SM_DataWriteBuff8(2112, false);
        sim::console::Clear();
        // Taken after the operation was started, so the difference covers the result call alone.
        const u64 before = rig.board.RegisterAccesses();
        const u8 r = c.compare ? rig.drv->SM_VerData_GetResult() : rig.drv->SM_ProgData_GetResult();
        EXPECT_EQ(r, c.result);
        // Every poll is one status read; then the reset pulse (two writes) and,
        // for a compare, the result register before and after it.
        const u64 accesses = rig.board.RegisterAccesses() - before;
        // For a compare that is 100005 accesses, for a program 1000003: the program is given ten
        // times as many polls.
        EXPECT_EQ(accesses, c.compare ? 100001u + 2 + 2 : 1000001u + 2);
        EXPECT_EQ(sim::console::Text(), c.line);
        // With the fault gone, the status shows the engine's true state; the low byte would still
        // be non-zero if the reset had not ended the operation.
        rig.board.RegFaults().engineNeverIdle = false;
        EXPECT_EQ(DriverRig::Reg32(addr::kSmCtrl) & 0xFF, 0u);  // reset: idle again
    }
}

// The compare result is taken with the status: a time-out still reports the
// sockets whose page differed, and a result wider than a byte is an assertion.
TEST(NandApiEngine, CompareResultWithTheStatus) {
    struct Case {
        const char* name;
        u8 status;         // 0: the engine goes idle
        u32 stuckResult;   // bits stuck on in the compare result register
        u8 result;
        const char* line;  // the debug text; with a stuck result also the error
    };
    // The compare result has one bit per socket, so DUT 1 alone is 0x02. A time-out on mask 0x5
    // adds 0x55, giving 0x57. With stuck bits the totals are 0x100 | 0x02 = 0x102 and 0x300 | 0x57
    // = 0x357, which no longer fit the returned byte.
    const Case cases[] = {
        {"idle", 0, 0, 0x02, ""},
        {"DUT time-out keeps the differing socket", 0x50, 0, 0x57, "VerData_GetResult: DUT timeout, mask 0x5\n"},
        {"idle, result above a byte", 0, 0x100, 0, "VerData_GetResult: SM_COMP_Q_REG return 0x102\n"},
        {"time-out, result above a byte", 0x50, 0x300, 0,
         "VerData_GetResult: DUT timeout, mask 0x5\nVerData_GetResult: SM_COMP_Q_REG return 0x357\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.StartEngine();
        const std::vector<u8> erased(rig.PageBytes(), 0xFF);
        rig.drv->CopyData2BRAM(erased.data(), false, rig.PageBytes());
        rig.ClearBits(1, 0, 0, 10, 1);  // DUT 1's page 0 differs from the erased buffer
        sim::Board::Faults& f = rig.board.RegFaults();
        f.engineNeverIdle = c.status != 0;
        f.engineStatus = c.status;
        f.stuckRegAddr = addr::kSmCompQ;
        // A stuck result of 0 gives an empty mask, so the first two cases read the register
        // unaltered.
        f.stuckRegMask = c.stuckResult;
        f.stuckRegValue = c.stuckResult;
        // No address is loaded before this compare. The self-tests leave the address block at
        // zero, so the sockets are compared at row 0, the page altered above.
        rig.drv->SM_DataCompareBuff8(2112, false, true);
        sim::console::Clear();
        // Holds a value that no case expects, so a call that never assigns a result cannot pass as
        // one that did.
        u8 r = 0xEE;
        const sim::HostError e = HostErrorOf([&] { r = rig.drv->SM_VerData_GetResult(); });
        EXPECT_EQ(sim::console::Text(), c.line);
        if (c.stuckResult) {
            EXPECT_EQ(e.code, ERR_ASSERT);
            EXPECT_EQ(e.message, "VerData_GetResult: invalid SM_COMP_Q_REG");
        } else {
            EXPECT_EQ(e.code, 0u);
            EXPECT_EQ(r, c.result);
        }
        f = {};
    }
}

TEST(NandApiEngine, ClearChecksEveryResultRegister) {
    struct Case {
        u32 reg, mask;
        const char* message;
    };
    // Each case holds one bit on that clearing should have turned off. The two control register
    // cases differ only in the bit, and must give different messages.
    const Case cases[] = {
        {addr::kSmCtrl, 0x01, "Clear: SM busy fail"},
        {addr::kSmCtrl, 0x20, "Clear: SM reset failed"},
        {addr::kSmCompQ, 0x04, "Clear: Compare result reset failed"},
        {addr::kSmBitErr, 0x100, "Clear: BitError result reset failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EngineRig rig;
        rig.Start();
        // The stuck bit is added after Start(), so that SM_Clear is the call that meets it.
        rig.board.RegFaults().stuckRegAddr = c.reg;
        rig.board.RegFaults().stuckRegMask = c.mask;
        rig.board.RegFaults().stuckRegValue = c.mask;
        const sim::HostError e = HostErrorOf([&] { rig.drv->SM_Clear(); });
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.message, c.message);
        rig.board.RegFaults() = {};
    }
}

TEST(NandApiEngine, DefaultsAreCheckedAndSwitchExtendedPinsOff) {
    {
        EngineRig rig(5);
        rig.Start();
        const u32 sktMode = addr::RegAddr(HW_REG_SKT_MODE);
        // Bit 14 must be cleared while bit 0 stays set, so the defaults may not simply write zero
        // to the whole register.
        port::Write16(sktMode, 0x4001);
        port::Write32(addr::kSmSwitchMask1, 0x1234);
        rig.drv->SetFPGADefaults();
        EXPECT_EQ(DriverRig::Reg16(sktMode), 0x0001);
        EXPECT_EQ(DriverRig::Reg32(addr::kSmSwitchMask1), 0u);
    }
    {
        EngineRig rig(4);
        rig.Start();
        // A bit that refuses to clear must be noticed by reading back, not passed over.
        rig.board.RegFaults().stuckRegAddr = addr::kSmSwitchMask2;
        rig.board.RegFaults().stuckRegMask = 0x2;
        rig.board.RegFaults().stuckRegValue = 0x2;
        const sim::HostError e = HostErrorOf([&] { rig.drv->SetFPGADefaults(); });
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.message, "SetFPGADefaults: Register reset fail");
        rig.board.RegFaults() = {};
    }
}

TEST(NandApiEngine, SwitchMasksAndPinConfiguration) {
    EngineRig rig;
    rig.StartEngine();
    rig.drv->InitPins(8, 10, 187, 188, 189);
    EXPECT_EQ(DriverRig::Reg32(addr::kSmPinIoCfg), 0x00400000u | 0x02000000u | 0x0C000000u);
    rig.drv->SM_SetSwitchMask();
    EXPECT_EQ(DriverRig::Reg32(addr::kSmSwitchMask0), 0xFFFFu);
    // Pins 187, 188 and 189 take bits 27, 28 and 29 of this mask, which is the pin number less
    // 160.
    EXPECT_EQ(DriverRig::Reg32(addr::kSmSwitchMask1), 0x08000000u | 0x10000000u | 0x20000000u);
    EXPECT_EQ(DriverRig::Reg32(addr::kSmSwitchMask2), 0x2u);
    rig.drv->SM_ResetSwitchMask();
    for (u32 r : {addr::kSmSwitchMask0, addr::kSmSwitchMask1, addr::kSmSwitchMask2}) EXPECT_EQ(DriverRig::Reg32(r), 0u);
    rig.drv->SM_SetInterleavedVerify(true);
    // Interleaved verify changes only bit 5: 0x3415 becomes 0x3435, and the rest of the
    // configuration must survive switching it on and off.
    EXPECT_EQ(DriverRig::Reg32(addr::kSmCount), 0x3435u);
    rig.drv->SM_SetInterleavedVerify(false);
    EXPECT_EQ(DriverRig::Reg32(addr::kSmCount), 0x3415u);
}

TEST(NandApiEngine, AcceleratedLatchPins) {
    struct Case {
        PIN_NAME_E ale, cle;
        const char* message;  // empty: accepted
    };
    // The last row uses 188 for both pins. It is accepted as ALE, so the error must name CLE.
    const Case cases[] = {
        {178, 177, ""},
        {190, 189, ""},
        {160, 189, "unsupported setting for ALE pin"},
        {188, 188, "unsupported setting for CLE pin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EngineRig rig;
        // Initialize is called directly because Start() would already set this device's standard
        // pins.
        ASSERT_EQ(rig.drv->Initialize(&rig.host, false), 0u);
        const sim::HostError e = HostErrorOf([&] { rig.drv->InitPins(8, 10, 187, c.ale, c.cle); });
        EXPECT_EQ(e.message, c.message);
        // An empty message stands for an accepted pair, so the expected error code is then 0.
        EXPECT_EQ(e.code, *c.message ? ERR_UNSUPPORTED : 0u);
    }
}

// Program through the page engine: each socket gets the buffer's page at its
// own row; a compare then finds exactly the socket that differs.
TEST(NandApiEngine, ProgramAndCompareAPage) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "second buffer" : "first buffer");
        EngineRig rig;
        rig.StartEngine();
        rig.drv->SM_Clear();
        rig.drv->SM_SetSwitchMask();
        // A row is block x 64 + page, and the sockets all differ. The last one, 131013 (0x1FFC5),
        // needs all three row cycles: 0xC5, 0xFF, 0x01.
        const u32 rows[4] = {3 * 64 + 1, 4 * 64 + 2, 100 * 64 + 63, 2047 * 64 + 5};
        u32 cycles[5];
        RowCycles(rows, cycles);
        const std::vector<u8> data = rig.Pattern(4);
        // Address, data and transfer must name the same buffer; the flag is passed to all three.
        rig.drv->SM_SetNandAddr(cycles, second);
        rig.drv->CopyData2BRAM(data.data(), second, static_cast<u32>(data.size()));
        rig.drv->SM_DataWriteBuff8(2112, second);
        EXPECT_EQ(rig.drv->SM_ProgData_GetResult(), 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(rig.board.Device(k).ReadPageRaw(rows[k] / 64, rows[k] % 64), data) << k;
            // Looks at the block meant for the next socket. If the engine had mixed up the rows,
            // that block would no longer be erased.
            EXPECT_TRUE(rig.board.Device(k).BlockErased(rows[(k + 1) % 4] / 64)) << k;
        }

        // Address and data are not loaded again: the compare relies on what the program step left
        // in the address block and the buffer.
        rig.drv->SM_DataCompareBuff8(2112, second, true);
        EXPECT_EQ(rig.drv->SM_VerData_GetResult(), 0);

        rig.ClearBits(2, rows[2] / 64, rows[2] % 64, 2000, 1);
        rig.drv->SM_DataCompareBuff8(2112, second, true);
        // Socket 2 is bit 2, so the low half must be exactly 0x4. The upper half is masked off and
        // left unchecked.
        EXPECT_EQ(rig.drv->SM_VerData_GetResult() & 0x0F, 0x4);
    }
}

}  // namespace
