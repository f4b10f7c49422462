// The page engine of the accelerated FPGA (it programs or compares a whole
// page from its own buffers) and the FPGA self-tests run when it is found.
#include <cstdio>

#include "LM_Phapi.h"
#include "NANDAPI.h"
#include "byte_order.h"
#include "console.h"
#include "port.h"

namespace {

// Control register commands and status.
constexpr u32 kSmReset = 0x10000;
constexpr u32 kSmRelease = 0;
constexpr u32 kSmProgram = 0x100;
constexpr u32 kSmCompareCounted = 0x200;
constexpr u32 kSmCompare = 0x400;
constexpr u32 kSmStatusTimeout = 0x01;
// One bit per DUT, in bits 4 to 7.
constexpr u32 kSmStatusDutTimeout = 0xF0;

// Configuration register fields.
constexpr u32 kCfgAddrCycles = 0x7;
constexpr u32 kCfgTwoByteRead = 0x10;
constexpr u32 kCfgInterleavedVerify = 0x20;
constexpr u32 kCfgWidth8 = 0x300;
constexpr u32 kCfgWidth16 = 0x400;
// Three bits wide, so 0 to 7 wait states fit; larger values lose their upper bits.
constexpr u32 kCfgWaitStates = 0x7000;

constexpr u32 kSecondBufferFlag = 0x20000000;
constexpr u32 kBufferWords = 2048;
constexpr u32 kAddrSetWords = 5;
constexpr u32 kSecondAddrSetBytes = 32;
constexpr u32 kOldSecondBufferBytes = 0x1000;  // buffer 1's upper half before revision 4

// Limits are numbers of status reads, not times, so the real time-out depends on how fast the
// register can be read.
constexpr u32 kProgPolls = 1000001;
constexpr u32 kComparePolls = 100001;

constexpr u32 kBusyWaitClocksPerUs = 48;
constexpr u32 kExtPinsOn = 0x4000;  // socket mode register

// Timer 1's counter in the processor's internal memory map.
constexpr u32 kImmrSpr = 638;
constexpr u32 kTimer1CounterOffset = 0x99C;
// Bound of the reset pulse wait should the timer not run.
constexpr u32 kTimerTickPolls = 1000000;

constexpr u32 kRegTestPasses = 1000;
constexpr u32 kBufTestPasses = 1000;
constexpr u32 kBufTestBytes = 16384;
constexpr u32 kAddrBlockTestWords = 16;

}  // namespace

void NANDHardwareAPI::ExtPinEnable(bool on) {
    SetBits16(m_skt_mode, on ? kExtPinsOn : 0, on ? 0 : kExtPinsOn);
}

// Zeroes the configuration, transfer, switch mask and pin registers, then resets the engine. The
// read-back comes last, so it also shows a register that did not stay at zero through the reset.
// Pin set-up and page parameters are lost and must be made again.
void NANDHardwareAPI::SetFPGADefaults() {
    const u32 regs[] = {m_SM_COUNT_REG,         m_SM_START_ADDR_REG,    m_SM_SWITCH_MASK_REG[0],
                        m_SM_SWITCH_MASK_REG[1], m_SM_SWITCH_MASK_REG[2], m_SM_PIN_IO_CFG_REG};
    for (u32 r : regs) port::Write32(r, 0);
    SM_Clear();
    if (m_fpga_revision >= 5) ExtPinEnable(false);
    for (u32 r : regs)
        if (port::Read32(r) != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "SetFPGADefaults: Register reset fail");
}

// Aborts whatever the engine is doing and checks that it came back idle, with its compare and bit
// error results at zero. Those two registers are thus known to be clear before the next page
// operation.
void NANDHardwareAPI::SM_Clear() {
    port::Write32(m_SM_CTRL_REG, kSmReset);
    // Hold the reset for one tick of timer 1 (a counter at 0xFFFF waits for the wrap).
    const u32 timer = (port::SpecialRegRead(kImmrSpr) & 0xFFFF0000u) + kTimer1CounterOffset;
    const u16 start = port::Read16(timer);
    // Any change of the count ends the wait. The poll bound keeps a stopped timer from hanging the
    // driver; the reset is then released all the same.
    for (u32 n = 0; n < kTimerTickPolls && port::Read16(timer) == start; ++n) {
    }
    port::Write32(m_SM_CTRL_REG, kSmRelease);

    // Read once, so both checks judge the same value. If the error call returns, a set time-out
    // bit raises both errors.
    const u32 ctrl = port::Read32(m_SM_CTRL_REG);
    if (ctrl & kSmStatusTimeout) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "Clear: SM busy fail");
    if (ctrl != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "Clear: SM reset failed");
    if (port::Read32(m_SM_COMP_Q_REG) != 0)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "Clear: Compare result reset failed");
    if (port::Read32(m_SM_BITERR_REG) != 0)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "Clear: BitError result reset failed");
}

// Passes the data lines, control pins and strobes to the engine. The data mask comes from
// SM_InitNandParameters and the other two from InitPins, so both must have run before.
void NANDHardwareAPI::SM_SetSwitchMask() {
    port::Write32(m_SM_SWITCH_MASK_REG[0], m_data_mask);
    port::Write32(m_SM_SWITCH_MASK_REG[1], m_pin_mask);
    port::Write32(m_SM_SWITCH_MASK_REG[2], m_strobe_bits);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (u32 r : m_SM_SWITCH_MASK_REG) port::Write32(r, 0);
}

// Changes one bit of the configuration register. SM_InitNandParameters rewrites that register
// without this bit, so call this after it.
void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    SetBits32(m_SM_COUNT_REG, on ? kCfgInterleavedVerify : 0, on ? 0 : kCfgInterleavedVerify);
}

// Builds the configuration word and writes it with the page length, reading both back. Five
// address bytes, two-byte read, 8 bits and 2 wait states give 0x5 + 0x10 + 0x300 + 0x2000 =
// 0x2315.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
    // Cleared first, so an unsupported width leaves no data lines selected if the error call
    // returns.
    m_data_mask = 0;
    u32 cfg = p->NumAddrBytes & kCfgAddrCycles;
    if (p->TwoByteReadCmd) cfg |= kCfgTwoByteRead;
    const bool rev4 = m_fpga_revision >= 4;
    if (p->DataWidth == 8) {
        m_data_mask = 0xFF;
        cfg |= kCfgWidth8;
        // In 8-bit mode this is the byte distance from buffer 1: 0x4000 reaches the separate
        // second buffer, 0x1000 the upper half of buffer 1. CopyData2BRAM picks its target by the
        // same revision limit, and the two must stay in step.
        m_second_buf_offset = rev4 ? 0x4000 : 0x1000;
    } else if (p->DataWidth == 16) {
        m_data_mask = 0xFFFF;
        cfg |= kCfgWidth16;
        m_second_buf_offset = rev4 ? 0x1000 : 0x800;
    } else {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "unsupported data width");
    }
    cfg |= (p->WaitStates << 12) & kCfgWaitStates;

    // The write to buffer 1 flushes the bus before the read-back.
    port::Write32(m_SM_COUNT_REG, cfg);
    port::Write32(m_SM_DATA_BUF1, 0);
    const u32 cfg_back = port::Read32(m_SM_COUNT_REG);
    if (cfg_back != cfg) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "SM_COUNT_REG verify fail");

    // Page length in data units, kept to 16 bits. SmTransfer overwrites this register at the start
    // of each operation.
    const u32 transfer = p->PageSize & 0xFFFF;
    port::Write32(m_SM_START_ADDR_REG, transfer);
    port::Write32(m_SM_DATA_BUF1, 0);
    const u32 transfer_back = port::Read32(m_SM_START_ADDR_REG);
    if (transfer_back != transfer) ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "m_SM_START_ADDR_REG verify fail");

    port::dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
                    static_cast<int>(transfer_back & 0xFFFF), static_cast<int>(cfg_back & kCfgAddrCycles),
                    static_cast<int>((cfg_back & kCfgTwoByteRead) != 0),
                    static_cast<int>((cfg_back & kCfgWaitStates) >> 12));

    // The busy wait register is used from revision 6 on, in clocks: 10 microseconds become 480. On
    // earlier revisions a nonzero delay is only reported and has no effect.
    if (IsAcceleratedVersion() && m_fpga_revision >= 6) {
        port::Write32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * kBusyWaitClocksPerUs);
        port::dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(port::Read32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll) {
        port::dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
                        static_cast<int>(p->uSdelayBusyPoll));
    }
}

// Writes one word per address cycle, all five even when the part uses fewer. A set takes 20 bytes,
// so the second one, 32 bytes on, does not overlap the first. Load it before starting the
// operation that uses it.
void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second) {
    const u32 set = m_SM_ADDR_BLOCK + (second ? kSecondAddrSetBytes : 0);
    for (u32 i = 0; i < kAddrSetWords; ++i) port::Write32(set + 4 * i, addr[i]);
}

bool NANDHardwareAPI::SM_SecondBufferHolds(u32 bytes) const {
    // 8192 bytes from revision 4 on, 4096 before. A page of 4096 + 224 bytes therefore fits the
    // second buffer only on the newer ones.
    return bytes <= (m_fpga_revision >= 4 ? kBufferWords * 4 : kOldSecondBufferBytes);
}

// Loads a page for a later program or compare. It checks no size: before revision 4, more than
// 4096 bytes for the second buffer would run on into the address block, so ask
// SM_SecondBufferHolds first.
void NANDHardwareAPI::CopyData2BRAM(const u8* src, bool second, u32 bytes) {
    u32 dst = m_SM_DATA_BUF1;
    if (second) dst = m_fpga_revision >= 4 ? m_SM_DATA_BUF2 : m_SM_DATA_BUF1 + kOldSecondBufferBytes;
    const u32 whole = bytes / 4;
    // Source bytes 11 22 33 44 become the word 0x11223344, so the first byte lands in the top bits
    // on either byte order.
    for (u32 i = 0; i < whole; ++i) port::Write32(dst + 4 * i, load_be32(src + 4 * i));
    // A partial last word is padded with erased bytes rather than read past the source.
    if (const u32 rest = bytes % 4) {
        u8 last[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (u32 b = 0; b < rest; ++b) last[b] = src[4 * whole + b];
        // For 6 bytes the second word holds source bytes 4 and 5 followed by FF FF.
        port::Write32(dst + 4 * whole, load_be32(last));
    }
}

// Starts an operation and returns without waiting. The transfer word must be in place before the
// command, which sets the engine going.
void NANDHardwareAPI::SmTransfer(u32 count, bool second, u32 command) {
    u32 transfer = count & 0xFFFF;
    // The buffer offset sits above the 16-bit count. In 8-bit mode from revision 4, a count of
    // 0x840 becomes 0x60000840.
    if (second) transfer |= kSecondBufferFlag | (m_second_buf_offset << 16);
    port::Write32(m_SM_START_ADDR_REG, transfer);
    port::Write32(m_SM_CTRL_REG, command);
}

// Expects page data and address to be loaded already; SM_ProgData_GetResult then waits for the end
// and gives the outcome.
void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second) {
    SmTransfer(count, second, kSmProgram);
}

// The returned 0 says only that the compare was started. Mismatches come from
// SM_VerData_GetResult, and mode selects the counted form of the command.
u32 NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool mode) {
    SmTransfer(count, second, mode ? kSmCompareCounted : kSmCompare);
    return 0;
}

// Waits for the running page operation. A time-out is a result: 0xFF for
// the engine, the timed-out DUT mask in both halves of the byte for sockets;
// the engine is then reset.
u8 NANDHardwareAPI::PageResult(bool compare) {
    const char* who = compare ? "VerData_GetResult" : "ProgData_GetResult";
    const u32 polls = compare ? kComparePolls : kProgPolls;
    u32 s = 0;
    for (u32 n = 0; n < polls; ++n) {
        // The low byte reads 0 once the engine is done. Any other value keeps the loop polling up
        // to its limit, and the last one read decides which failure is reported.
        s = port::Read32(m_SM_CTRL_REG) & 0xFF;
        if (s == 0) break;
    }
    u32 result = 0;
    if (s == 0) {
        // A finished program has no compare result to fetch.
        if (!compare) return 0;
        result = port::Read32(m_SM_COMP_Q_REG);
    } else {
        // An engine time-out outranks the DUT bits, as it says nothing reliable about single
        // sockets.
        if (s & kSmStatusTimeout) {
            result = 0xFF;
            port::dbgprintf("%s: SM timeout\n", who);
        } else if (s & kSmStatusDutTimeout) {
            const u32 mask = (s & kSmStatusDutTimeout) >> 4;
            // Repeats the mask in both halves: status 0x50 gives mask 0x5 and result 0x55.
            result = mask * 0x11;
            port::dbgprintf("%s: DUT timeout, mask 0x%X\n", who, mask);
        } else {
            result = 0xFF;
            port::dbgprintf("%s: unexpected failure \n", who);
        }
        // Picked up before the reset, which is expected to clear this register, so mismatches
        // found before the time-out are kept.
        if (compare) result |= port::Read32(m_SM_COMP_Q_REG);
        port::Write32(m_SM_CTRL_REG, kSmReset);
        port::Write32(m_SM_CTRL_REG, kSmRelease);
        if (compare) result |= port::Read32(m_SM_COMP_Q_REG);
    }
    // Tested before narrowing: a value such as 0x100 would otherwise be cut to 0 and pass for a
    // good page.
    if (compare && result > 0xFF) {
        port::dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(result);
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
    return PageResult(false);
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    return PageResult(true);
}

// Writes shifting patterns to seven registers and reads them back, 1000 passes of four rounds. The
// values found at the start are saved and put back before any error is raised.
void NANDHardwareAPI::RegisterTest() {
    port::dbgprintf("FPGARegisterTest\n");
    // The patterns move on by one every pass and keep moving from one test to the next.
    static u16 pattern[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA, 0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    const u32 regs[7] = {m_compare_reg, m_skt_addr[0], m_skt_addr[1], m_skt_addr[2],
                         m_skt_addr[3], m_addr_enable, m_legacy_ctrl};
    constexpr int kLegacyCtrl = 6;  // compared in its low 8 bits
    u16 saved[7];
    for (int r = 0; r < 7; ++r) saved[r] = port::Read16(regs[r]);

    int code = 0;
    for (u32 pass = 0; pass < kRegTestPasses; ++pass) {
        for (int window = 0; window < 4; ++window) {
            // All seven are written before any is read, so registers that answer for each other
            // show up. Each round shifts the patterns by one: in the very first pass register 2
            // gets 0xFFFF, 0x5555, 0xAA55 and 0x55AA.
            for (int r = 0; r < 7; ++r) port::Write16(regs[r], pattern[window + r]);
            for (int r = 0; r < 7; ++r) {
                const u16 mask = r == kLegacyCtrl ? 0x00FF : 0xFFFF;
                // The code is the register's index plus one. Testing goes on after a failure, so
                // the code reported is that of the last mismatch.
                if ((port::Read16(regs[r]) ^ pattern[window + r]) & mask) code = r + 1;
            }
        }
        for (u16& p : pattern) ++p;
    }

    // Must come before the error, which may throw past the rest of the function.
    for (int r = 0; r < 7; ++r) port::Write16(regs[r], saved[r]);
    if (code) {
        char text[48];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, text);
    }
}

namespace {

// A buffer region's words as a function of the word index.
template <typename Value>
void Fill(u32 buf, u32 words, Value value) {
    for (u32 m = 0; m < words; ++m) port::Write32(buf + 4 * m, value(m));
}

template <typename Value>
bool Holds(u32 buf, u32 words, Value value) {
    // Stops at the first word that differs.
    for (u32 m = 0; m < words; ++m)
        if (port::Read32(buf + 4 * m) != value(m)) return false;
    return true;
}

}  // namespace

// Tests the engine's memory in two stages: words computed from their index, then words from a host
// buffer that changes every pass. Codes 1 and 2 belong to the first stage, 50 to 52 to the second.
// The first failure ends the testing, and what the buffers held before is lost.
void NANDHardwareAPI::BufferTest() {
    port::dbgprintf("FPGATest_BRAM\n");
    u8* host = static_cast<u8*>(m_api_p->MemAlloc(kBufTestBytes));
    if (!host) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, "FPGATest_BRAM failed - no memory");
        return;
    }
    static constexpr u32 kPattern[8] = {0x12345678, 0, 0xFFFFFFFF, 0x55555555,
                                        0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};
    // 4096 words: the first 2048 feed buffer 1, the rest buffer 2.
    const u32 host_words = kBufTestBytes / 4;
    for (u32 w = 0; w < host_words; ++w) store_be32(host + 4 * w, kPattern[w % 8]);
    const bool two_buffers = m_fpga_revision >= 4;

    // Every region is written before any is read back, so that regions
    // answering for one another show up too.
    int code = 0;
    for (u32 i = 0; i < kBufTestPasses && !code; ++i) {
        auto first = [i](u32 m) { return m * i; };
        // The multiplier is one higher than for buffer 1, so the same word differs in the two: in
        // pass 1 word 3 is 3 in the first and 6 in the second. Only word 0 is equal.
        auto second = [i](u32 m) { return m * (i + 1); };
        Fill(m_SM_DATA_BUF1, kBufferWords, first);
        if (two_buffers) Fill(m_SM_DATA_BUF2, kBufferWords, second);
        if (!Holds(m_SM_DATA_BUF1, kBufferWords, first))
            code = 1;
        else if (two_buffers && !Holds(m_SM_DATA_BUF2, kBufferWords, second))
            code = 2;
    }

    u32 seed = 0x2545F491;
    // Makes a function that reads host memory anew at each call. The host words must therefore
    // stay unchanged between Fill and Holds, which is why they are altered only at the end of a
    // pass.
    auto host_word = [host](u32 base) { return [host, base](u32 m) { return load_be32(host + 4 * (base + m)); }; };
    for (u32 i = 0; i < kBufTestPasses && !code; ++i) {
        Fill(m_SM_DATA_BUF1, kBufferWords, host_word(0));
        Fill(m_SM_ADDR_BLOCK, kAddrBlockTestWords, host_word(0));
        if (two_buffers) Fill(m_SM_DATA_BUF2, kBufferWords, host_word(kBufferWords));
        if (!Holds(m_SM_DATA_BUF1, kBufferWords, host_word(0)))
            code = 50;
        else if (!Holds(m_SM_ADDR_BLOCK, kAddrBlockTestWords, host_word(0)))
            code = 51;
        else if (two_buffers && !Holds(m_SM_DATA_BUF2, kBufferWords, host_word(kBufferWords)))
            code = 52;
        for (u32 w = 0; w < host_words; ++w) {
            // Pseudo-random step with unsigned wrap-around. The seed starts from a constant, so
            // each run of the test uses the same data and a failure can be repeated.
            seed = seed * 1664525u + 1013904223u;
            store_be32(host + 4 * w, load_be32(host + 4 * w) + seed);
        }
    }

    auto zero = [](u32) { return 0u; };
    // Clears the test data on success and failure alike, so no later page operation starts from
    // it.
    Fill(m_SM_DATA_BUF1, kBufferWords, zero);
    if (two_buffers) Fill(m_SM_DATA_BUF2, kBufferWords, zero);
    Fill(m_SM_ADDR_BLOCK, kAddrBlockTestWords, zero);
    // Freed before the error is raised, because a throwing host would otherwise leak it.
    m_api_p->MemFree(host);
    if (code) {
        char text[48];
        std::snprintf(text, sizeof text, "FPGATest_BRAM failed - code %d", code);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kSourceName, text);
    }
}
