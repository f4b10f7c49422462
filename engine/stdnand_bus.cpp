// Bus primitives, dies and sockets.
#include <bit>

#include "LM_Phapi.h"
#include "BadBlockMgr.h"
#include "port.h"
#include "stdnand.h"

namespace {

// Turns block and page numbers into chip-enable, command and address cycles for four sockets
// driven together, and tracks which sockets take part. BlockNumTranslate yields the per-socket
// dieBlocks that BlkAddSet and GenerateDevAddr turn into row bytes; SwitchToDie comes before them
// on a multi-die device, as it sets the m_pinCE that CeSet drives. BusyWait reads status through
// the compare registers, so a data compare is set up after it. SetDutsState and MisCompare share
// m_DisabledDuts, the sockets the engine itself switched off and may bring back.
constexpr u32 kRowCycleCount[8] = {2, 3, 2, 3, 2, 3, 3, 3};
// Both tables are indexed by m_AleStyle: style 0 sends 1 column and 2 row cycles, style 3 sends 2
// and 3.
constexpr u32 kColumnCycleCount[8] = {1, 1, 2, 2, 2, 2, 2, 2};

u32 SocketOf(u32 dut) { return BadBlockMgr::SocketNumChange(dut + 1); }

}  // namespace

void StdNand::CePulse() {
    CeSet(1);
    CeSet(0);
}

// Answers 1 when the job should stop. The compare mask is the complement of the expected value, so
// just the ready bit counts: 0x40 gives mask 0xFFBF. A poll count of 0 or less sends the status
// command and returns without reading.
u32 StdNand::BusyWait(int polls, DEV_OP_E op, int address, bool report) {
    CompareSet(m_ReadyBitMask, static_cast<u16>(~m_ReadyBitMask));
    CmdCycle(0x70);
    if (polls <= 0) return 0;
    const bool reissue = (m_parms_p->AlgFlags & 0x2) != 0;
    u16 late = 0;
    for (int k = 0; k < polls; ++k) {
        late = GangRead() & 0xF;
        if (late == 0) return 0;
        if (reissue) CmdCycle(0x70);
        port::IdlePass(10);
    }
    // A timeout then looks like success to the caller, as PageProgramDut uses it.
    if (!report) return 0;
    return MisCompare(op, static_cast<u8>(late), static_cast<u32>(address), 0) ? 0 : 1;
}

void StdNand::AddressCycles(const u32* dieBlocks, u32 page, u32 column, bool rowOnly) {
    // Also keeps the index inside the two eight-entry tables.
    if (m_AleStyle > 7) return;
    const u32 columns = kColumnCycleCount[m_AleStyle];
    const u32 total = columns + kRowCycleCount[m_AleStyle];
    const bool perSocketRegs = (m_parms_p->BusFlags & (1u << 8)) != 0;
    for (u32 c = rowOnly ? columns : 0; c < total; ++c) {
        u16 v[4];
        for (int i = 0; i < 4; ++i) {
            // Sockets may differ in block but share the page. Block 5 with 64 pages per block and
            // page 3 gives row 323 = 0x143, sent as 0x43, then 0x01.
            const u32 row = dieBlocks[i] * m_PagesPerBlock + (page & 0xFFFF);
            v[i] = c < columns ? static_cast<u16>((column >> (8 * c)) & 0xFF)
                               : static_cast<u16>((row >> (8 * (c - columns))) & 0xFF);
        }
        if (perSocketRegs) {
            // Interrupts are held off for one address cycle at a time, not for the whole address.
            const u32 irq = port::InterruptsDisable();
            m_nand_api_p->AddrWriteSet(v);
            port::InterruptsRestore(irq);
        } else {
            m_nand_api_p->AddrWriteSet(v);
        }
    }
}

u32 StdNand::BlkAddSet(u8 cmd, bool confirm, u32 block, u32* dieBlocks, u32 page, u32 polls, bool rowOnly) {
    const u32 addr = DeviceAddrCompute(block, page);
    if (BusyWait(static_cast<int>(polls), READ, static_cast<int>(addr), true)) return 1;
    // The optional reset comes before the command and address, since it would abort an operation
    // already set up.
    if ((m_bResetFlag0 && cmd == 0x80) || (m_bResetFlag2 && (cmd == 0x00 || cmd == 0x30))) {
        CePulse();
        CmdCycle(0xFF);
        if (BusyWait(static_cast<int>(m_cmd_timeout), READ, 0, true)) return 1;
    }
    if (m_AleStyle <= 7) {
        CmdCycle(cmd);
        if (m_parms_p->BusFlags & (1u << 16)) CePulse();
        AddressCycles(dieBlocks, page, 0, rowOnly);
    }
    // The wait sends 0x70, which leaves a NAND device putting out status; repeating 0x00 after it
    // returns the device to data output.
    if (confirm) {
        if (BusyWait(static_cast<int>(polls), READ, static_cast<int>(addr), true)) return 1;
        CmdCycle(cmd);
    }
    return 0;
}

u32 StdNand::ResetDie() {
    CePulse();
    CmdCycle(0xFF);
    // On this failure CE is still 0; ResetDevice raises it at its end.
    if (BusyWait(static_cast<int>(m_cmd_timeout), READ, 0, true)) return 1;
    u32 zero[4] = {0, 0, 0, 0};
    const u32 result = BlkAddSet(0x00, true, 0, zero, 0, m_read_timeout, false) ? 1 : 0;
    CeSet(1);
    return result;
}

u32 StdNand::ResetDevice() {
    u32 failed = 0;
    for (u32 d = 0; d < DieCount() && !failed; ++d) {
        SwitchToDie(d, nullptr);
        failed = ResetDie();
    }
    // Reached after a failure too. With several dies the null index asks for all four sockets, so
    // those in m_DisabledDuts are switched on again.
    SwitchToDie(0, nullptr);
    CeSet(1);
    return failed;
}

u32 StdNand::BlockNumTranslate(u32 log, u32* phys, u32* dieBlocks, u32* dieIdx) {
    const bool inRange = log < m_bb_mgr_p->NumBlocksProgGet() || log < m_bb_mgr_p->NumBlocksReadGet();
    for (int i = 0; i < 4; ++i) {
        // For a block outside both scheme ranges phys is an input: the caller must have filled it
        // with device blocks.
        dieBlocks[i] = (!phys || inRange) ? log : phys[i];
        if (dieIdx) dieIdx[i] = 0;
    }
    if (phys && inRange) {
        for (int i = 0; i < 4; ++i) phys[i] = log;
        m_bb_mgr_p->BlockNumTranslate(log, phys);
    }
    const bool dieRelative = (m_parms_p->AlgFlags & (1u << 12)) != 0;
    const u32 dies = m_die_info_p ? DieCount() : 0;
    for (int i = 0; i < 4; ++i) {
        const u32 p = phys ? phys[i] : log;
        for (u32 d = 0; d < dies; ++d) {
            const NandDieInfo& die = m_die_info_p[d];
            // With a die covering 2048 to 4095, block 2050 becomes 2 when die-relative and stays
            // 2050 otherwise. A block in no die, such as all ones, keeps the value set in the
            // first loop.
            if (p < die.FirstBlock || p > die.LastBlock) continue;
            if (dieIdx) dieIdx[i] = d;
            dieBlocks[i] = p - (dieRelative ? die.FirstBlock : 0);
            break;
        }
    }
    return 1;
}

bool StdNand::CheckDieExist(u32 die, u32* dieIdx) {
    if (DieCount() < 2 || !dieIdx) return true;
    for (int i = 0; i < 4; ++i)
        if (dieIdx[i] == die) return true;
    return false;
}

bool StdNand::SwitchToDie(u32 die, u32* dieIdx) {
    if (DieCount() < 2) return true;
    // CE goes up on the old pin before m_pinCE changes, or the previous die would stay selected.
    CeSet(1);
    u32 mask = 0;
    for (u32 i = 0; i < 4; ++i)
        if (!dieIdx || dieIdx[i] == die) mask |= 1u << i;
    if (!SetDutsState(mask)) return false;
    m_pinCE = m_die_info_p[die].CEPin;
    CeSet(0);
    m_parms_p->IdCode2 = static_cast<u16>(m_die_info_p[die].IdWord);
    return true;
}

// Answers whether a socket is left active. With sockets 0, 1 and 3 active, mask 0x3 switches off
// socket 3 and leaves two; a later 0xF brings back socket 3 but not socket 2, which the engine did
// not disable.
bool StdNand::SetDutsState(u32 dutMask) {
    if (m_parms_p->ResetFlags & (1u << 5)) port::Write16(m_nand_api_p->DataPortAddr(), 0xFF);
    const u32 active = theLM_Phapi.ActiveDUTMaskGet() & 0xFu;
    int left = std::popcount(active);
    for (u32 i = 0; i < 4; ++i) {
        const u32 bit = 1u << i;
        const bool wanted = (dutMask & bit) != 0, on = (active & bit) != 0;
        if (!wanted && on) {
            m_flash_api_p->SktStateSet(SKT_STATE_DISABLED, SocketOf(i));
            m_DisabledDuts |= bit;
            --left;
        } else if (wanted && !on && (m_DisabledDuts & bit)) {
            m_flash_api_p->SktStateSet(SKT_STATE_ACTIVE, SocketOf(i));
            m_DisabledDuts &= ~bit;
            ++left;
        }
    }
    return left > 0;
}

// These sockets are noted in the caller's four-entry array, not in m_DisabledDuts, so SetDutsState
// will not bring them back; ReenableDutsExcept needs the same array and dut.
void StdNand::DisableAllDutsExcept(int dut, bool* disabled) {
    for (int i = 0; i < 4; ++i) {
        disabled[i] = false;
        if (i != dut && m_flash_api_p->SktActiveGet(SocketOf(i)) == 1) {
            m_flash_api_p->SktStateSet(SKT_STATE_DISABLED, SocketOf(i));
            disabled[i] = true;
        }
    }
}

void StdNand::ReenableDutsExcept(int dut, const bool* disabled) {
    for (int i = 0; i < 4; ++i) {
        if (i == dut || !disabled[i]) continue;
        m_flash_api_p->SktActiveGet(SocketOf(i));
        m_flash_api_p->SktStateSet(SKT_STATE_ACTIVE, SocketOf(i));
    }
}

u32 StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 expected) {
    if (dutMask == 0) return m_DisabledDuts != 0 ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        if (!(dutMask & (1u << i))) continue;
        m_DutFailOp[i] = op;
        m_DutFailAddr[i] = address;
    }
    // A reported socket is gone for the host; it must never come back through
    // the engine's own re-enable.
    m_DisabledDuts &= ~static_cast<u32>(dutMask);
    const u32 answer = m_flash_api_p->DutFail(op, dutMask, address, expected);
    // Nonzero means go on. Sockets still held out have work left, so they outweigh the host's
    // answer; otherwise its low byte decides.
    return m_DisabledDuts != 0 ? 1 : (answer & 0xFF);
}

// Packs one byte per socket into each cycle word and leaves the column cycles 0. With two column
// cycles, row 0x143 on socket 1 puts 0x4300 in cycles[2] and 0x0100 in cycles[3].
void StdNand::GenerateDevAddr(u32* dieBlocks, u32 page, u32* cycles) {
    const bool oneColumn = m_AleStyle <= 1;
    for (int c = 0; c < 5; ++c) cycles[c] = 0;
    for (int i = 0; i < 4; ++i) {
        const u32 row = page + dieBlocks[i] * m_PagesPerBlock;
        const int first = oneColumn ? 1 : 2;
        for (int k = 0; k < 3; ++k) cycles[first + k] |= ((row >> (8 * k)) & 0xFF) << (8 * i);
    }
}

u32 StdNand::PageProgramDut(int dut, u32 block, u32* dieBlocks, int page, u8* data, u32 words) {
    bool disabled[4];
    CeSet(1);
    DisableAllDutsExcept(dut, disabled);
    CePulse();
    u32 result = 0;
    const u32 polls = m_parms_p->ProgPollCnt;
    if (BlkAddSet(0x80, false, block, dieBlocks, static_cast<u32>(page), polls, false)) {
        result = 2;
    } else if (m_flash_api_p->SysEvtPoll()) {
        result = 1;
    } else {
        PageProgramGang(data, words);
        CmdCycle(0x10);
        port::IdlePass(10);
        BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(DeviceAddrCompute(block, page)), false);
    }
    // Reached on all three outcomes: 0 after programming, 1 for a host event, 2 for a failed
    // address set-up.
    ReenableDutsExcept(dut, disabled);
    CePulse();
    return result;
}

void StdNand::PageProgramGang(const u8* data, u32 words) {
    if (m_DataWidth == 8) {
        const bool masked = (m_parms_p->BusFlags & (1u << 4)) != 0;
        const u32 irq = masked ? port::InterruptsDisable() : 0;
        m_nand_api_p->DataWriteBuff8(data, words);
        if (masked) port::InterruptsRestore(irq);
    } else {
        m_nand_api_p->DataWriteBuff16(data, words);
    }
}

u8 StdNand::QueryExpOnChipECCState(int block) {
    u32 hw = 0;
    // A hardware ECC value of 1 sets the low four bits whatever the scheme answers.
    const u32 v = (m_flash_api_p->SFValueGet("Hardware ECC", &hw) && hw == 1) ? 15 : 0;
    return static_cast<u8>(v | m_bb_mgr_p->QueryExpOnChipECCState(block));
}
