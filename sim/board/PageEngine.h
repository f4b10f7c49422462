// The accelerated FPGA's page engine: programs or compares a whole page on
// every enabled socket from its own buffers, with each socket's address
// cycles taken from the address block, and reports per-socket results.
//
// Control (B+0x80): write 0x10000 reset, 0 release, 0x100 program, 0x200
// compare counting bit errors, 0x400 compare; the low byte of a read is the
// status: 0 idle, bit 0 engine time-out, bits 4-7 DUTs that timed out or
// failed (program status fail, or a mismatch of the interleaved verify).
// Compare result (B+0x8C): bit k the page differed on DUT k, bit k+4 DUT k
// fails whatever its count (more bit errors than 4 bits hold). Bit-error
// result (B+0xA4): 4 bits per DUT, DUT k in bits 4k-4k+3.
// An operation completes at the write that starts it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "sim/board/Board.h"
#include "sim/board/NandBus.h"

namespace sim {

namespace sm {
// Offsets from the FPGA base.
constexpr std::uint32_t kRegFirst = 0x80, kRegLast = 0xAF;
constexpr std::uint32_t kMemFirst = 0x10000, kMemBytes = 0x6000;  // buffer 1, address block, buffer 2
constexpr std::uint32_t kBuf1 = 0x0000, kAddrBlock = 0x2000, kBuf2 = 0x4000, kAddrSet2 = 32;
constexpr std::uint32_t kRegionBytes = 0x2000;  // each of buffer 1, address block, buffer 2
constexpr std::uint32_t kCmdReset = 0x10000, kCmdProgram = 0x100, kCmdCompareCount = 0x200, kCmdCompare = 0x400;
constexpr std::uint32_t kCfgAddrCycles = 0x7, kCfgTwoByteRead = 0x10, kCfgInterleavedVerify = 0x20;
constexpr std::uint32_t kCfgWidthMask = 0x700, kCfgWidth8 = 0x300, kCfgWidth16 = 0x400;
constexpr std::uint32_t kXferCount = 0xFFFF, kXferSecond = 0x20000000;
constexpr std::uint32_t kReadyPolls = 10000;  // status reads before a DUT times out
}  // namespace sm

class PageEngine {
public:
    PageEngine(NandBus& bus, FpgaRegisters& regs, Board::Faults& faults);

    static bool OwnsReg(std::uint32_t off) { return off >= sm::kRegFirst && off <= sm::kRegLast; }
    static bool OwnsMem(std::uint32_t off) { return off - sm::kMemFirst < sm::kMemBytes; }
    std::uint32_t ReadReg(std::uint32_t off) const;
    void WriteReg(std::uint32_t off, std::uint32_t v);
    std::uint32_t ReadMem(std::uint32_t off, unsigned bytes) const;
    void WriteMem(std::uint32_t off, std::uint32_t v, unsigned bytes);

    std::uint64_t PagesProgrammed() const { return m_pages_programmed; }
    std::uint64_t PagesCompared() const { return m_pages_compared; }

private:
    enum Reg { kCtrl, kConfig, kTransfer, kCompQ, kSwitch0, kSwitch1, kSwitch2, kUnused, kPinIo, kBitErr, kExtPins, kBusyWait };
    void Start(std::uint32_t cmd);
    void Reset();
    void SendAddress(NandDevice& dev, int dut, std::uint32_t set) const;
    // Reads the page back after an address set-up; answers its bit errors
    // against the buffer under the compared bits, or -1 on a time-out.
    long ComparePage(NandDevice& dev, int dut, std::uint32_t set, const std::uint16_t* data, std::uint32_t units);
    // The buffer's data as bus units of one width (converted once per operation).
    const std::uint16_t* Units(std::uint32_t buf, bool wide, std::uint32_t units);
    void ApplyStuckBufferWord(std::uint32_t off, unsigned bytes);

    NandBus& m_bus;
    FpgaRegisters& m_regs;
    Board::Faults& m_faults;
    std::array<std::uint32_t, 12> m_r{};
    std::uint8_t m_status = 0;
    std::vector<std::uint8_t> m_mem;
    std::vector<std::uint16_t> m_units[2];  // 8-bit and 16-bit view of the buffer in use
    bool m_units_valid[2] = {};
    std::uint64_t m_pages_programmed = 0, m_pages_compared = 0;
};

}  // namespace sim
