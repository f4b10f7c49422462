// The page engine through its registers and buffers: whole-page program and
// compare on every enabled socket, interleaved verify, bit-error counts,
// time-outs, reset, the second buffer and a stuck buffer bit.
#include "board_rig.h"

namespace {

using namespace board_test;

constexpr std::uint32_t kWords = 2112;
constexpr std::uint32_t kConfig = 5 | 0x10 | 0x400;  // five address cycles, two-byte read, 16-bit

class Engine : public ::testing::Test {
protected:
    Engine() : rig(Accelerated(6)) {}
    static sim::BoardConfig Accelerated(std::uint8_t revision) {
        sim::BoardConfig cfg;
        cfg.fpgaVersion = 0xF110;
        cfg.fpgaRevision = revision;
        return cfg;
    }
    // Bytes are packed big-endian into 32-bit bus words, 0x11 0x22 0x33 0x44 becoming 0x11223344;
    // a tail shorter than four bytes is filled with 0xFF.
    void Load(const std::vector<std::uint8_t>& page, bool second) {
        const std::uint32_t base = second ? addr::kSmDataBuf2 : addr::kSmDataBuf1;
        for (std::size_t i = 0; i < page.size(); i += 4) {
            std::uint8_t w[4] = {0xFF, 0xFF, 0xFF, 0xFF};
            for (std::size_t j = 0; j < 4 && i + j < page.size(); ++j) w[j] = page[i + j];
            port::Write32(base + std::uint32_t(i), load_be32(w));
        }
    }
    // Address set as the engine's address generator packs it: cycle c of DUT k in bits 8k.
    void Address(const std::array<std::uint32_t, 4>& rows, bool second) {
        // Cycles 0 and 1 stay zero, so each page starts at column 0. Row 0xFA3F on DUT 2 puts 0x3F
        // into bits 16 to 23 of cycle 2 and 0xFA into the same bits of cycle 3. The second set
        // lies 32 bytes further on.
        std::uint32_t cycles[5] = {0, 0, 0, 0, 0};
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 3; ++b) cycles[2 + b] |= (rows[k] >> (8 * b) & 0xFF) << (8 * k);
        for (int c = 0; c < 5; ++c) port::Write32(addr::kSmAddrBlock + (second ? 32 : 0) + 4 * c, cycles[c]);
    }
    std::uint8_t Run(std::uint32_t cmd, bool second = false, std::uint32_t config = kConfig) {
        // The control write starts the run, so the count and start registers have to be set before
        // it, and the buffer and addresses before Run is called. One read afterwards fetches the
        // status; there is no polling, and 0 means no failure.
        port::Write32(addr::kSmCount, config);
        port::Write32(addr::kSmStartAddr, kWords | (second ? 0x20000000u | (0x1000u << 16) : 0));
        port::Write32(addr::kSmCtrl, cmd);
        return static_cast<std::uint8_t>(port::Read32(addr::kSmCtrl));
    }
    void Reset() {
        port::Write32(addr::kSmCtrl, 0x10000);
        port::Write32(addr::kSmCtrl, 0);
    }
    std::uint32_t CompQ() { return port::Read32(addr::kSmCompQ); }
    std::uint32_t BitErr() { return port::Read32(addr::kSmBitErr); }

    BoardRig rig;
    // board and rows are initialised from rig, so they must stay declared after it.
    sim::Board& board = rig.board;
    // Each socket has its own block and page, so a row given to the wrong socket shows. DUT 2 sits
    // on page 63, the last of its block: one row less stays in the block and one more falls into
    // the next.
    const std::array<std::uint32_t, 4> rows = {rig.Row(3, 0), rig.Row(40, 7), rig.Row(1000, 63), rig.Row(2047, 62)};
};

TEST_F(Engine, ProgramsEachSocketsOwnPageFromTheBuffer) {
    const auto page = Pattern(3, kWords);
    Load(page, false);
    Address(rows, false);
    EXPECT_EQ(Run(0x100), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(board.Device(k).ReadPageRaw(rows[k] / 64, rows[k] % 64), page) << k;
        EXPECT_TRUE(board.Device(k).DoublePrograms().empty());
    }
    EXPECT_EQ(board.EnginePagesProgrammed(), 4u);
}

TEST_F(Engine, CompareCountsBitErrorsPerSocket) {
    const auto page = Pattern(4, kWords);
    for (int k = 0; k < 4; ++k) board.Device(k).WritePageRaw(rows[k] / 64, rows[k] % 64, page.data());
    board.Device(1).Faults().bitErrors[{rows[1] / 64, rows[1] % 64}] = 3;
    board.Device(3).Faults().bitErrors[{rows[3] / 64, rows[3] % 64}] = 40;
    Load(page, false);
    Address(rows, false);
    EXPECT_EQ(Run(0x200), 0);
    // DUTs 1 and 3 have errors, giving bits 1 and 3; bit 7 is DUT 3's overflow, as 40 does not fit
    // four bits. The counts take four bits a socket, with DUT 3 held at 15, so the count register
    // reads 0xF030.
    EXPECT_EQ(CompQ(), 0x2u | 0x8u | 0x80u);  // DUT 3 has more errors than its count holds
    EXPECT_EQ(BitErr(), (3u << 4) | (15u << 12));
    // The plain compare reports the same sockets without counts.
    EXPECT_EQ(Run(0x400), 0);
    EXPECT_EQ(CompQ(), 0xAu);
    EXPECT_EQ(BitErr(), 0u);
    Reset();
    EXPECT_EQ(CompQ(), 0u);
}

TEST_F(Engine, CompareHonoursTheCompareMask) {
    const auto page = Pattern(4, kWords);
    for (int k = 0; k < 4; ++k) board.Device(k).WritePageRaw(rows[k] / 64, rows[k] % 64, page.data());
    // Page byte 14 starts word 7. Bit 0 is stuck at the opposite of what the pattern holds there,
    // so it is an error whatever the pattern is, and masking bit 0 alone clears it.
    board.Device(0).Faults().stuckBits[7] = {0x0001, static_cast<std::uint16_t>(~load_be16(&page[14]) & 1)};
    Load(page, false);
    Address(rows, false);
    Run(0x200);
    EXPECT_EQ(CompQ(), 0x1u);
    port::Write16(addr::kCompareMask, 0x0001);
    Run(0x200);
    EXPECT_EQ(CompQ(), 0x0u);
}

TEST_F(Engine, InterleavedVerifyAndProgramFailuresFlagTheirSockets) {
    board.Device(2).Faults().stuckBits[0] = {0x8000, 0x8000};
    board.Device(0).Faults().programFail.insert({rows[0] / 64, rows[0] % 64});
    Load(Pattern(0, kWords), false);  // word 0 = 0x0000: the stuck bit shows
    Address(rows, false);
    EXPECT_EQ(Run(0x100), 0x10);  // without interleaved verify only the status fails
    Reset();
    // DUT 0 keeps its failing row, while DUTs 2 and 3 move to other pages. The stuck bit is set
    // for the device and not for a page, so DUT 2 still reads 0x8000 where 0x0000 was written. The
    // status then joins DUT 0's 0x10 and DUT 2's 0x40.
    Address({rows[0], rows[1], rows[2] + 1, rows[3] + 1}, false);
    EXPECT_EQ(Run(0x100, false, kConfig | 0x20), 0x10 | 0x40);
}

TEST_F(Engine, DeviceNeverReadyIsADutTimeOut) {
    board.Device(1).Faults().neverReady = true;
    Address(rows, false);
    EXPECT_EQ(Run(0x200), 0x20);
    Reset();
    EXPECT_EQ(port::Read32(addr::kSmCtrl), 0u);
}

TEST_F(Engine, InjectedEngineStatusPersistsUntilReset) {
    board.RegFaults().engineNeverIdle = true;
    Address(rows, false);
    EXPECT_EQ(Run(0x100), 0x01);
    // engineNeverIdle is still set, so reading 0x50 and not 0x51 shows that an injected status
    // replaces the 0x01. After Reset the register reads 0 with both faults still in place.
    board.RegFaults().engineStatus = 0x50;
    EXPECT_EQ(Run(0x100), 0x50);
    Reset();
    EXPECT_EQ(port::Read32(addr::kSmCtrl), 0u);
}

TEST_F(Engine, SecondBufferAndSecondAddressSet) {
    const auto first = Pattern(1, kWords), second = Pattern(2, kWords);
    Load(first, false);
    Load(second, true);
    Address(rows, false);
    // Both buffers are filled and both address sets written before the first run, so a run that
    // took the wrong one would be seen. DUT 2 goes one row down to stay in block 1000.
    Address({rows[0] + 1, rows[1] + 1, rows[2] - 1, rows[3] + 1}, true);
    Run(0x100, false);
    Run(0x100, true);
    EXPECT_EQ(board.Device(2).ReadPageRaw(rows[2] / 64, rows[2] % 64), first);
    EXPECT_EQ(board.Device(2).ReadPageRaw(rows[2] / 64, rows[2] % 64 - 1), second);
    EXPECT_EQ(board.Device(0).ReadPageRaw(rows[0] / 64, 1), second);
}

TEST_F(Engine, OnlyEnabledSocketsAreProgrammed) {
    board.SetHostDisabled(0x4);
    Load(Pattern(1, kWords), false);
    Address(rows, false);
    Run(0x100);
    EXPECT_TRUE(board.Device(2).BlockErased(rows[2] / 64));
    // DUT 3 shows that the run did program something; otherwise DUT 2 could look erased for the
    // wrong reason.
    EXPECT_FALSE(board.Device(3).BlockErased(rows[3] / 64));
}

TEST_F(Engine, RegistersReadBackAndResultsAreReadOnly) {
    for (std::uint32_t a : {addr::kSmCount, addr::kSmStartAddr, addr::kSmSwitchMask0, addr::kSmSwitchMask1,
                            addr::kSmSwitchMask2, addr::kSmPinIoCfg, addr::kSmExtPins, addr::kSmBusyWait}) {
        port::Write32(a, 0x1234);
        EXPECT_EQ(port::Read32(a), 0x1234u) << std::hex << a;
    }
    port::Write32(addr::kSmBitErr, 5);
    EXPECT_EQ(BitErr(), 0u);
}

TEST_F(Engine, StuckBufferBitShowsOnReadBack) {
    using Region = sim::Board::Faults::BufRegion;
    struct Case {
        Region region;
        std::uint32_t base;  // the region's bus address
        std::uint32_t others[2];
    };
    const Case cases[] = {
        {Region::DataBuffer1, addr::kSmDataBuf1, {addr::kSmAddrBlock, addr::kSmDataBuf2}},
        {Region::AddressBlock, addr::kSmAddrBlock, {addr::kSmDataBuf1, addr::kSmDataBuf2}},
        {Region::DataBuffer2, addr::kSmDataBuf2, {addr::kSmDataBuf1, addr::kSmAddrBlock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.region));
        board.RegFaults().stuckBufRegion = c.region;
        board.RegFaults().stuckBufWordIndex = 100;
        board.RegFaults().stuckBufMask = 0x00010000;
        board.RegFaults().stuckBufValue = 0;
        // Word index 100 is byte offset 400, and clearing bit 16 turns 0xFFFFFFFF into 0xFFFEFFFF.
        // Offset 404 is word 101 and must stay whole. Bytes are big-endian, so the one at 401 is
        // bits 16 to 23, where the stuck bit is.
        port::Write32(c.base + 400, 0xFFFFFFFF);
        port::Write32(c.base + 404, 0xFFFFFFFF);
        EXPECT_EQ(port::Read32(c.base + 400), 0xFFFEFFFFu);
        EXPECT_EQ(port::Read32(c.base + 404), 0xFFFFFFFFu);
        // A byte write into the word keeps the stuck bits too.
        port::Write8(c.base + 401, 0xFF);
        EXPECT_EQ(port::Read32(c.base + 400), 0xFFFEFFFFu);
        for (std::uint32_t other : c.others) {
            port::Write32(other + 400, 0xFFFFFFFF);
            EXPECT_EQ(port::Read32(other + 400), 0xFFFFFFFFu) << std::hex << other;
        }
    }
    // A word index outside the region sticks nothing.
    board.RegFaults().stuckBufWordIndex = 2048;
    port::Write32(addr::kSmAddrBlock, 0xFFFFFFFF);
    EXPECT_EQ(port::Read32(addr::kSmAddrBlock), 0xFFFFFFFFu);
}

TEST(EngineOldRevision, SecondBufferIsTheUpperHalfOfBufferOne) {
    sim::BoardConfig cfg;
    cfg.fpgaVersion = 0xF110;
    cfg.fpgaRevision = 3;
    BoardRig rig(cfg);
    port::Write32(addr::kSmDataBuf1 + 0x1000, 0x11223344);
    port::Write32(addr::kSmAddrBlock + 32 + 8, 5);  // row 5 on DUT 0
    port::Write32(addr::kSmCount, kConfig);
    // Byte offset 0x1000 is 0x800 16-bit words, the start value used here, and the count of two
    // words covers the four bytes checked below. Run does not fit, as it asks for a whole page and
    // another start.
    port::Write32(addr::kSmStartAddr, 2 | 0x20000000u | (0x800u << 16));
    port::Write32(addr::kSmCtrl, 0x100);
    const auto page = rig.board.Device(0).ReadPageRaw(0, 5);
    EXPECT_EQ(load_be32(page.data()), 0x11223344u);
}

}  // namespace
