// Programmer services against the simulated board: board detection, FPGA
// wait states, the socket mask, legacy bus mode and the error paths.
#include <gtest/gtest.h>

#include "HostErrors.h"
#include "LM_Phapi.h"
#include "sim/board/AddressMap.h"
#include "sim/board/Board.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"

namespace addr = sim::addr;

namespace {

constexpr u32 kWsMask = 0xF0;

sim::BoardConfig Config(int kind, bool patchBit = false) {
    sim::BoardConfig cfg;
    cfg.kind = kind;
    cfg.waitStates = 3;
    cfg.memCtrlPatchBit = patchBit;
    cfg.dutsInUse = 0xA;
    return cfg;
}

using testsupport::RaisedHostError;
class PhapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        sim::console::Clear();
    }
    void TearDown() override { LM_Phapi::ResetForTest(); }

    // A board of the kind, current, with a host registered.
    void Use(const sim::BoardConfig& cfg) {
        board = std::make_unique<sim::Board>(cfg);
        board->MakeCurrent();
        host = std::make_unique<sim::SimHost>(board.get());
        LM_Phapi::LMRegisterAPI(host.get());
    }

    std::unique_ptr<sim::Board> board;
    std::unique_ptr<sim::SimHost> host;
};

TEST_F(PhapiTest, DetectsTheBoardAndTunesItsFpgaChipSelect) {
    struct Case {
        int kind;
        u32 fpgaOption;  // the option register of the FPGA's chip select
        u32 otherOption;
    } cases[] = {{1, addr::kMemCtrlOR3, addr::kMemCtrlOR0}, {2, addr::kMemCtrlOR0, addr::kMemCtrlOR3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LM_Phapi::ResetForTest();
        Use(Config(c.kind));
        theLM_Phapi.Initialize();
        EXPECT_EQ(LM_Phapi::m_initialized, 1);
        EXPECT_EQ(theLM_Phapi.BoardKind(), static_cast<u32>(c.kind));

        u32 before = board->Read32(c.fpgaOption);
        u32 other = board->Read32(c.otherOption);
        theLM_Phapi.SetFPGAAccessWS(9);
        EXPECT_EQ(board->Read32(c.fpgaOption), (before & ~kWsMask) | 0x90) << "other bits kept";
        EXPECT_EQ(board->Read32(c.otherOption), other);
        theLM_Phapi.SetFPGAAccessWS(-1);
        EXPECT_EQ(board->Read32(c.fpgaOption), before) << "-1 restores the wait states found";
    }
}

TEST_F(PhapiTest, UndetectableBoardIsErrorThirtySeven) {
    Use(Config(0));
    auto e = RaisedHostError([] { theLM_Phapi.Initialize(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 37u);
    EXPECT_EQ(e->file, "LM_Phapi");
    EXPECT_EQ(e->message, "unable to determine Controller Board type");
    EXPECT_EQ(LM_Phapi::m_initialized, 0);

    e = RaisedHostError([] { theLM_Phapi.SetFPGAAccessWS(5); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 37u);
    EXPECT_EQ(e->message, "unknown Controller Board type");
}

TEST_F(PhapiTest, WaitStatesOutOfRangeAreErrorThirtyNine) {
    Use(Config(1));
    theLM_Phapi.Initialize();
    u32 before = board->Read32(addr::kMemCtrlOR3);
    for (int ws : {16, -2, 1000}) {
        auto e = RaisedHostError([ws] { theLM_Phapi.SetFPGAAccessWS(ws); });
        ASSERT_TRUE(e) << ws;
        EXPECT_EQ(e->code, 39u);
        EXPECT_EQ(e->message, "");
    }
    EXPECT_EQ(board->Read32(addr::kMemCtrlOR3), before);
    theLM_Phapi.SetFPGAAccessWS(0);
    theLM_Phapi.SetFPGAAccessWS(15);
    EXPECT_EQ(board->Read32(addr::kMemCtrlOR3) & kWsMask, 0xF0u);
}

TEST_F(PhapiTest, PatchBitIsClearedOnBoardKindOneOnly) {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        LM_Phapi::ResetForTest();
        sim::console::Clear();
        Use(Config(kind, true));
        theLM_Phapi.Initialize();
        u32 reg = kind == 1 ? addr::kMemCtrlOR3 : addr::kMemCtrlOR0;
        theLM_Phapi.SetFPGAAccessWS(4);
        bool patched = kind == 1;
        EXPECT_EQ((board->Read32(reg) & 0x8000) == 0, patched);
        EXPECT_EQ(sim::console::Text(),
                  patched ? "LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n" : "");
    }
}

TEST_F(PhapiTest, SocketMaskAndLegacyModeInitialiseLazily) {
    Use(Config(1));
    EXPECT_EQ(theLM_Phapi.ActiveDUTMaskGet(), 0xA);
    EXPECT_EQ(LM_Phapi::m_initialized, 1);

    const u32 busMode = addr::RegAddr(HW_REG_BUS_MODE);
    board->Write16(busMode, 0x0101);
    theLM_Phapi.SetNandLegacyMode(true);
    EXPECT_EQ(board->Read16(busMode), 0x0111);
    theLM_Phapi.SetNandLegacyMode(false);
    EXPECT_EQ(board->Read16(busMode), 0x0101);
}

TEST_F(PhapiTest, ErrorsWithoutAHostOnlyReachTheConsole) {
    theLM_Phapi.Initialize();
    EXPECT_EQ(LM_Phapi::m_initialized, 0);
    theLM_Phapi.SetFPGAAccessWS(3);
    LM_Phapi::ExceptionThrow(552, 12, "stdnand", nullptr);
    EXPECT_EQ(sim::console::Text(),
              "Error at LM_Phapi line 101: no programmer interface registered\n"
              "Error at LM_Phapi line 163: unknown Controller Board type\n"
              "Error at stdnand line 12\n");
}

TEST_F(PhapiTest, ExcErrorMsgInitialisesThenPassesTheFourValues) {
    Use(Config(2));
    auto e = RaisedHostError([] { ExcErrorMsg(32, 77, "bbm\\Scheme", "assert"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->line, 77);
    EXPECT_EQ(e->file, "bbm\\Scheme");
    EXPECT_EQ(e->message, "assert");
}

}  // namespace
