// The board's processor resources and register file: board kinds and wait
// states, the memory map base, the timer, the FPGA version, register faults.
#include "board_rig.h"

namespace {

using namespace board_test;

struct KindCase {
    int kind;
    std::uint32_t waitStates;
    bool cs3, cs0;  // which chip select holds the FPGA window
};

class Kind : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kind, ChipSelectOfTheFpgaCarriesItsWaitStates) {
    const KindCase& c = GetParam();
    sim::BoardConfig cfg;
    cfg.kind = c.kind;
    cfg.waitStates = c.waitStates;
    BoardRig rig(cfg);
    // The high half of special register 638 is the base of the internal memory map. From 0x100
    // each chip select has a base and an option register, 8 bytes a pair, so chip select 3 is at
    // 0x100 + 3 * 8 = 0x118 with its option register 4 bytes on.
    const std::uint32_t immr = port::SpecialRegRead(638) & 0xFFFF0000;
    EXPECT_EQ(immr, addr::kImmrBase);
    const std::uint32_t br3 = port::Read32(immr + 0x118), br0 = port::Read32(immr + 0x100);
    EXPECT_EQ((br3 & 0xFFF00000) == 0xFA400000, c.cs3);
    EXPECT_EQ((br0 & 0xFFF00000) == 0xFA400000, c.cs0);
    const std::uint32_t orFpga = port::Read32(immr + (c.cs3 ? 0x11C : 0x104));
    // Kind 0 has the window on neither chip select, so the option register read above says nothing
    // there.
    if (c.cs3 || c.cs0) {
        EXPECT_EQ(orFpga >> 4 & 0xF, c.waitStates);
    }
}

INSTANTIATE_TEST_SUITE_P(Boards, Kind,
                         ::testing::Values(KindCase{1, 3, true, false}, KindCase{1, 15, true, false},
                                           KindCase{2, 0, false, true}, KindCase{2, 7, false, true},
                                           KindCase{0, 3, false, false}));

TEST(Processor, OptionRegisterKeepsWritesAndThePatchBit) {
    sim::BoardConfig cfg;
    cfg.memCtrlPatchBit = true;
    BoardRig rig(cfg);
    const std::uint32_t or3 = port::Read32(addr::kMemCtrlOR3);
    EXPECT_TRUE(or3 & 0x8000);
    // Clears the patch bit and the four wait-state bits in one write and puts 5 in the latter.
    // Reading it back shows that the preset 0x8000 is a start value and does not return by itself.
    port::Write32(addr::kMemCtrlOR3, (or3 & ~0x80F0u) | 0x50);
    EXPECT_EQ(port::Read32(addr::kMemCtrlOR3), (or3 & ~0x80F0u) | 0x50);
}

TEST(Processor, TimerAdvancesAndWraps) {
    BoardRig rig;
    const std::uint16_t t0 = port::Read16(addr::kTimer1Counter);
    EXPECT_NE(port::Read16(addr::kTimer1Counter), t0);
    port::Write16(addr::kTimer1Counter, 0xFFFF);
    // A read returns the count and then steps it, so loops that wait on the timer make progress:
    // 0xFFFF comes back first and 0x0000 next.
    EXPECT_EQ(port::Read16(addr::kTimer1Counter), 0xFFFF);
    EXPECT_EQ(port::Read16(addr::kTimer1Counter), 0x0000);
}

TEST(Processor, InterruptsAndIdlePasses) {
    BoardRig rig;
    const std::uint32_t s = port::InterruptsDisable();
    EXPECT_FALSE(rig.board.InterruptsEnabled());
    // The 0 stands for interrupts that were already off, so it is the outer value s that has to be
    // restored to turn them on again.
    EXPECT_EQ(port::InterruptsDisable(), 0u);  // nested: already disabled
    port::InterruptsRestore(s);
    EXPECT_TRUE(rig.board.InterruptsEnabled());
    port::IdlePass(10);
    port::IdlePass();
    EXPECT_EQ(rig.board.IdlePasses(), 11u);
}

TEST(Fpga, VersionRegisterAndSocketControl) {
    sim::BoardConfig cfg;
    cfg.fpgaVersion = 0xF110;
    cfg.fpgaRevision = 6;
    cfg.dutsInUse = 0x5;
    BoardRig rig(cfg);
    // Revision 6 is in the top byte and version 0xF110 in the low half.
    EXPECT_EQ(port::Read32(addr::RegAddr(12)), 0x0600F110u);
    port::Write32(addr::RegAddr(12), 0);  // read-only
    EXPECT_EQ(port::Read32(addr::RegAddr(12)) & 0xFFFF, 0xF110u);
    EXPECT_EQ(port::Read16(kSktCtrl) >> 12, 0x5);
    rig.board.SetDutsInUse(0xB);
    EXPECT_EQ(port::Read16(kSktCtrl) >> 12, 0xB);
    rig.board.SetFpgaVersion(7, 0);
    EXPECT_EQ(port::Read32(addr::RegAddr(12)), 7u);
}

TEST(Fpga, RegistersReadBackWithTheirWidths) {
    BoardRig rig;
    for (unsigned r : {0u, 1u, 2u, 3u, 5u, 7u, 9u, 21u, 26u}) {
        port::Write16(addr::RegAddr(r), 0xA5C3);
        EXPECT_EQ(port::Read16(addr::RegAddr(r)), 0xA5C3) << r;
    }
    port::Write32(kIoCtrl, 0x12345678);
    EXPECT_EQ(port::Read32(kIoCtrl), 0x12345678u);
    port::Write32(addr::kNandCtrl, 0x30000000);
    EXPECT_EQ(port::Read32(addr::kNandCtrl), 0x30000000u);
    port::Write32(addr::kNandCtrl, 0);
    port::Write16(addr::kCompareReg, 0xBEEF);
    EXPECT_EQ(port::Read16(addr::kCompareReg), 0xBEEF);
    // Zero here proves that the register accesses above were all decoded; the stray read after it
    // shows that the counter works.
    EXPECT_EQ(rig.board.UnmappedAccesses(), 0u);
    port::Read32(0x10000000);
    EXPECT_EQ(rig.board.UnmappedAccesses(), 1u);
}

TEST(Fpga, StuckRegisterBitsShowOnRead) {
    BoardRig rig;
    auto& f = rig.board.RegFaults();
    f.stuckRegAddr = kAddrEnable;
    f.stuckRegMask = 0x0100;
    f.stuckRegValue = 0;
    port::Write16(kAddrEnable, 0xFFFF);
    EXPECT_EQ(port::Read16(kAddrEnable), 0xFEFF);
    port::Write16(kAddrEnable, 0);
    f.stuckRegAddr = addr::kCompareReg;
    // The mask stays at 0x0100 from above and only the value flips, so a written 0 now reads as
    // 0x0100.
    f.stuckRegValue = 0x0100;
    port::Write16(addr::kCompareReg, 0);
    EXPECT_EQ(port::Read16(addr::kCompareReg), 0x0100);
}

TEST(Port, WithoutACurrentBoardReadsAreZero) {
    {
        // The inner scope destroys the rig, which leaves no current board for the accesses below.
        BoardRig rig;
    }
    EXPECT_EQ(sim::Board::Current(), nullptr);
    EXPECT_EQ(port::Read16(addr::kGangData), 0);
    port::Write16(addr::kGangData, 1);
    EXPECT_EQ(port::SpecialRegRead(638), 0u);
}

}  // namespace
