// The NAND bus controller through port/: gang cycles, per-socket address and
// data cycles, the two compare paths, enabled sockets, legacy CE and pins.
#include "board_rig.h"

namespace {

using namespace board_test;

constexpr std::uint32_t kWords = 2112;

class Bus : public ::testing::Test {
protected:
    BoardRig rig;
    sim::Board& board = rig.board;
};

TEST_F(Bus, EachSocketProgramsItsOwnRowFromOneCommandStream) {
    const std::array<std::uint32_t, 4> rows = {rig.Row(10, 3), rig.Row(700, 0), rig.Row(1500, 63), rig.Row(2047, 1)};
    const auto data = Pattern(5, kWords);
    rig.ProgramPage(rows, data);
    for (int k = 0; k < 4; ++k) {
        sim::NandDevice& d = board.Device(k);
        EXPECT_EQ(d.ReadPageRaw(rows[k] / 64, rows[k] % 64), data) << "DUT " << k;
        EXPECT_EQ(d.Counters().pagesProgrammed, 1u);
        EXPECT_EQ(d.Counters().addressCycles, 5u);
        EXPECT_EQ(d.Counters().dataInCycles, kWords);
        EXPECT_EQ(d.BlocksAllocated(), 1u);
    }
}

TEST_F(Bus, PerSocketDataCyclesGiveEachSocketItsOwnWord) {
    rig.Cmd(0x80);
    rig.PageAddress(rig.Row(1, 1));
    for (std::uint16_t w = 0; w < 4; ++w) {
        for (int k = 0; k < 4; ++k) port::Write16(kSktAddrReg0 + 4 * k, static_cast<std::uint16_t>(0x100 * k + w));
        port::Write16(kAddrEnable, 0xFFFF);
        port::Write16(addr::kGangData, 0);
        port::Write16(kAddrEnable, 0);
    }
    rig.Cmd(0x10);
    for (int k = 0; k < 4; ++k) {
        const auto page = board.Device(k).ReadPageRaw(1, 1);
        for (std::uint16_t w = 0; w < 4; ++w) EXPECT_EQ(load_be16(&page[2 * w]), 0x100 * k + w);
    }
}

// Data cycles reach exactly the sockets enabled when they were written, and
// whoever looks at a device sees every cycle written so far.
TEST_F(Bus, DataCyclesReachTheSocketsEnabledWhenWritten) {
    const auto first = Pattern(1, 3), second = Pattern(2, 2), rest = Pattern(3, 5000);
    rig.Cmd(0x80);
    rig.PageAddress(rig.Row(2, 0));
    rig.Data(first);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(board.Device(k).Counters().dataInCycles, 3u) << k;
    board.SetHostDisabled(0x2);
    rig.Data(second);
    board.SetHostDisabled(0);
    rig.Data(rest);  // more than the page register holds: the rest is dropped, but counted
    rig.Cmd(0x10);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        std::vector<std::uint8_t> want(first);
        if (k != 1) want.insert(want.end(), second.begin(), second.end());
        want.insert(want.end(), rest.begin(), rest.begin() + (2 * kWords - want.size()));
        EXPECT_EQ(board.Device(k).ReadPageRaw(2, 0), want);
        EXPECT_EQ(board.Device(k).Counters().dataInCycles, k == 1 ? 5003u : 5005u);
    }

    // A device put in mid-page gets none of the data written to its predecessor.
    rig.Cmd(0x80);
    rig.PageAddress(rig.Row(3, 0));
    rig.Data(first);
    board.SetDevice(2, std::make_unique<sim::NandDevice>());
    board.Device(2).Faults().busyStatusReads = 0;
    EXPECT_EQ(board.Device(2).Counters().dataInCycles, 0u);

    // Cycles written before a power-down reached the devices while they were powered.
    rig.Data(second);
    board.SetPowered(false);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(board.Device(k).Counters().dataInCycles, k == 2 ? 2u : (k == 1 ? 5008u : 5010u)) << k;
}

// A page that differs on DUTs 1 and 3 only (one bit on 1, a word on 3).
class Compare : public Bus {
protected:
    void SetUp() override {
        good = Pattern(9, kWords);
        for (int k = 0; k < 4; ++k) board.Device(k).WritePageRaw(4, 2, good.data());
        auto bad1 = good, bad3 = good;
        bad1[2 * 100 + 1] ^= 0x01;
        store_be16(&bad3[2 * 2000], 0x0000);
        board.Device(1).WritePageRaw(4, 2, bad1.data());
        board.Device(3).WritePageRaw(4, 2, bad3.data());
        rig.ReadSetup(rig.Row(4, 2));
        rig.Cmd(0x00);
    }
    std::vector<std::uint8_t> good;
};

TEST_F(Compare, CompareRegisterWriteThenDataPortReadFindsExactlyTheDifferingSockets) {
    std::uint16_t any = 0;
    for (std::uint32_t w = 0; w < kWords; ++w) {
        const std::uint16_t m = rig.Compare(load_be16(&good[2 * w]));
        if (w == 100) {
            EXPECT_EQ(m, 0x2);
        }
        if (w == 2000) {
            EXPECT_EQ(m, 0x8);
            EXPECT_EQ(port::Read16(DutDataReg(3)), 0x0000);
            EXPECT_EQ(port::Read16(DutDataReg(0)), load_be16(&good[2 * w]));
        }
        any |= m;
    }
    EXPECT_EQ(any, 0xA);
}

TEST_F(Compare, GangReadsCompareSuccessiveWordsWithTheCompareRegister) {
    // As a blank check does: one compare-register write, then a gang read per word.
    for (int k = 0; k < 4; ++k) board.Device(k).WritePageRaw(4, 2, std::vector<std::uint8_t>(2 * kWords, 0xFF).data());
    board.Device(2).WritePageRaw(4, 2, good.data());
    rig.ReadSetup(rig.Row(4, 2));
    rig.Cmd(0x00);
    port::Write16(addr::kCompareReg, 0xFFFF);
    std::vector<std::uint16_t> masks;
    for (std::uint32_t w = 0; w < kWords; ++w) masks.push_back(port::Read16(addr::kGangData));
    EXPECT_EQ(masks[0], 0x4);
    EXPECT_EQ(board.Device(0).Counters().dataOutCycles, kWords);  // no word read twice or skipped
    // The word after the page: all ones everywhere.
    EXPECT_EQ(port::Read16(addr::kGangData), 0);
}

TEST_F(Compare, MaskBitsAreIgnoredAndAChangedMaskAppliesToTheLatchedWord) {
    for (std::uint32_t w = 0; w < 100; ++w) rig.Compare(load_be16(&good[2 * w]));
    port::Write16(addr::kCompareReg, load_be16(&good[200]));
    port::Write16(addr::kCompareMask, 0x0001);
    EXPECT_EQ(port::Read16(addr::kGangData), 0);  // DUT 1's differing bit 0 is masked
}

TEST_F(Compare, PerSocketCompareUsesEachSocketsOwnExpectedWord) {
    for (int k = 0; k < 4; ++k) port::Write16(kSktAddrReg0 + 4 * k, static_cast<std::uint16_t>(k == 2 ? 0 : load_be16(&good[0])));
    port::Write16(kAddrEnable, 0xFFFF);
    EXPECT_EQ(port::Read16(addr::kGangData), 0x4);
    port::Write16(kAddrEnable, 0);
}

struct EnabledCase {
    const char* name;
    std::uint8_t inUse, hostDisabled;
    bool legacy;
    std::uint32_t ce;  // NAND control bits 0-3 in legacy mode (1 = disabled)
    std::uint8_t enabled;
};

class Enabled : public ::testing::TestWithParam<EnabledCase> {};

TEST_P(Enabled, OnlyEnabledSocketsTakePartInCyclesAndCompares) {
    const EnabledCase& c = GetParam();
    BoardRig rig;
    rig.board.SetDutsInUse(c.inUse);
    rig.board.SetHostDisabled(c.hostDisabled);
    const std::uint32_t cle = c.legacy ? 0x10 : kCle, ale = c.legacy ? 0x20 : kAle;
    if (c.legacy) port::Write16(kBusMode, 0x0010);
    auto latch = [&](std::uint32_t bit, std::uint16_t v) {
        port::Write32(addr::kNandCtrl, c.ce | bit);
        port::Write16(addr::kGangData, v);
        port::Write32(addr::kNandCtrl, c.ce);
    };
    port::Write32(addr::kNandCtrl, c.ce);
    EXPECT_EQ(rig.board.EnabledDutsOnBus(), c.enabled);
    latch(cle, 0x90);
    latch(ale, 0x00);
    // Sockets not enabled answer nothing, so the ID compare finds only enabled ones
    // matching; the disabled ones keep an idle DUT data register (0).
    EXPECT_EQ(rig.Compare(0x00EC), 0);
    for (int k = 0; k < 4; ++k) {
        const bool on = c.enabled >> k & 1;
        EXPECT_EQ(port::Read16(DutDataReg(k)), on ? 0x00EC : 0) << k;
        EXPECT_EQ(rig.board.Device(k).Counters().commandCycles, on ? 1u : 0u) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Sockets, Enabled,
                         ::testing::Values(EnabledCase{"all", 0xF, 0, false, 0, 0xF},
                                           EnabledCase{"in_use_only", 0x5, 0, false, 0, 0x5},
                                           EnabledCase{"host_disabled", 0xF, 0x2, false, 0, 0xD},
                                           EnabledCase{"ce_ignored_outside_legacy", 0xF, 0, false, 0x1, 0xF},
                                           EnabledCase{"legacy_ce", 0xF, 0, true, 0x9, 0x6},
                                           EnabledCase{"legacy_ce_and_host", 0x7, 0x2, true, 0x1, 0x4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bus, LegacyDataPinsDriveNoCycle) {
    port::Write16(kBusMode, 0x0010);
    port::Write32(addr::kNandCtrl, 0x10);
    port::Write16(addr::kGangData, 0x70);
    port::Write32(addr::kNandCtrl, 0x40);
    port::Write32(kIoCtrl, 0x40);
    port::Write16(addr::kGangData, 0xFFFF);  // a data strobe: pins only
    port::Read16(addr::kGangData);
    port::Write32(kIoCtrl, 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(board.Device(k).Counters().dataInCycles, 0u);
        EXPECT_EQ(board.Device(k).Counters().statusReads, 0u);
    }
    EXPECT_EQ(rig.Compare(0x00C0), 0);  // status mode still in force
}

TEST_F(Bus, SingleSocketPortReadsTheLowestEnabledUnlessChosen) {
    for (int k = 0; k < 4; ++k) board.Device(k).WritePageRaw(0, 0, Pattern(k, kWords).data());
    board.SetDutsInUse(0xE);
    rig.ReadSetup(0);
    rig.Cmd(0x00);
    EXPECT_EQ(port::Read16(addr::kSingleData), load_be16(Pattern(1, 1).data()));
    board.SetReadSocket(3);
    EXPECT_EQ(port::Read16(addr::kSingleData), load_be16(Pattern(3, 1).data()));
    EXPECT_EQ(board.Device(1).Counters().dataOutCycles, 1u);
}

TEST_F(Bus, ByteSwapReachesTheDevices) {
    board.SetByteSwap(true);
    rig.ProgramPage({0, 0, 0, 0}, {0x12, 0x34});
    EXPECT_EQ(board.Device(2).ReadPageRaw(0, 0)[0], 0x34);
    board.SetDevice(2, std::make_unique<sim::NandDevice>());
    rig.ProgramPage({1, 1, 1, 1}, {0x12, 0x34});
    EXPECT_EQ(board.Device(2).ReadPageRaw(0, 1)[0], 0x34);  // a new device takes the board's option
}

TEST_F(Bus, UnpoweredDevicesAnswerNothing) {
    board.SetPowered(false);
    rig.Cmd(0x70);
    EXPECT_EQ(rig.Compare(0x00C0), 0xF);
    EXPECT_EQ(board.Device(0).Counters().BusCycles(), 0u);
}

}  // namespace
