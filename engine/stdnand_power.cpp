// Power sequence and device identification.
#include <cstdio>
#include <cstring>

#include "EventLog.h"
#include "LM_Phapi.h"
#include "BadBlockMgr.h"
#include "SAM_K524G2GACG_FBGA137.h"
#include "console.h"
#include "kernel.h"
#include "port.h"
#include "stdnand.h"

namespace {

// Appends "1, " .. "4, " for DUT mask bits 3 down to 0 (socket numbers).
void AppendSockets(char* line, size_t size, u16 mask) {
    static const char* const kSocket[4] = {"4, ", "3, ", "2, ", "1, "};
    for (int bit = 3; bit >= 0; --bit)
        if (mask & (1u << bit)) std::strncat(line, kSocket[bit], size - std::strlen(line) - 1);
}

}  // namespace

void StdNand::LogSocketFailure(const char* prefix, u16 mask) {
    char line[160];
    std::snprintf(line, sizeof line, "%s", prefix);
    AppendSockets(line, sizeof line, mask);
    m_flash_api_p->EvtLogWrite(line);
}

void StdNand::IdCommands(bool strobe, u16 strobeValue) {
    if (m_parms_p->AlgFlags & 0x2) {
        CmdCycle(0x90);
        m_nand_api_p->AddressWrite(0x00);
        CompareSet(m_parms_p->IdCode1, m_DefBBMarkCompMask);
    }
    CmdCycle(0x90);
    m_nand_api_p->AddressWrite(0x00);
    if (strobe) m_nand_api_p->SetDataPins(strobeValue, true);
}

u16 StdNand::IdCompare(u16 expected) {
    CompareSet(expected, m_DefBBMarkCompMask);
    return GangRead() & 0xF;
}

u16 StdNand::IdRead(bool strobe, u16 strobeValue) {
    IdCommands(strobe, strobeValue);
    const u16 bad = IdCompare(m_parms_p->IdCode1);
    return bad ? bad : IdCompare(m_parms_p->IdCode2);
}

u32 StdNand::PowerUp() {
    port::dbgprintf("StdNand::PowerUp\n");
    SetUpPrePowerUp();
    if (m_parms_p->AlgFlags & 0x80000000u) {
        m_flash_api_p->Supply3Set(m_parms_p->SupplyC, 0);
        m_flash_api_p->Supply1Set(m_parms_p->SupplyA, 0);
    } else {
        m_flash_api_p->Supply1Set(m_parms_p->SupplyA, 0);
        m_flash_api_p->Supply3Set(m_parms_p->SupplyC, 0);
    }
    m_flash_api_p->Supply2Set(m_parms_p->SupplyB, 1);
    SetUpPostPowerUp();
    return 0;
}

void StdNand::SetUpPrePowerUp() {
    port::dbgprintf("StdNand::SetUpPrePowerUp\n");
    m_FirstOpFlags = 0xFF;
    m_DisabledDuts = 0;
    m_ChipECC = 0xF0;
    if (m_PrimaryBadBlockInfo_p) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    PageEngineSetUp();
    m_nand_api_p->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
    if (m_flash_api_p->PinValidChk(m_pinSE)) m_flash_api_p->PinLevelSet(m_pinSE, 0, 0, 0);
    m_flash_api_p->PinLevelSet(12, 0, 0, 0);
    if (m_parms_p->AdapterNo != kSocketAdapters.pin179Undriven) m_flash_api_p->PinLevelSet(179, 0, 0, 0);
    CeSet(1);
}

void StdNand::SetUpPostPowerUp() {
    port::dbgprintf("StdNand::SetUpPostPowerUp\n");
    port::IdlePass(10000);
    SwitchToDie(0, nullptr);
    m_flash_api_p->PinLevelSet(12, 1, 0, 0);
    if (m_parms_p->AdapterNo != kSocketAdapters.pin179Undriven) m_flash_api_p->PinLevelSet(179, 0, 0, 0);
    CeSet(1);
    m_flash_api_p->DevPoweredSet(1);
    port::kernel::delay(10);
    if (ResetDevice()) Throw(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    if (!m_bIDCheckOff) IDCheckLoop(256);
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        Throw(ERR_RUNTIME, __LINE__, "Unknown error calling BadBlockMemUpdate");
    TakeNewBadBlocks();
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 mask = m_PrimaryBadBlockInfo_p[b];
        if (mask && m_bb_mgr_p->ReportBadBlock(mask, b))
            Throw(ERR_RUNTIME, __LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(m_PrimaryBadBlockInfo_p);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Throw(ERR_RUNTIME, __LINE__, "unexpected number or position of bad blocks see eventlog");
    if (ResetDevice()) Throw(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    PreProgVeriBlocksFlagRestore();
}

u32 StdNand::PowerDown() {
    port::dbgprintf("StdNand::PowerDown()\n");
    SwitchToDie(0, nullptr);
    ResetDevice();
    PowerDownReRead();
    if (m_PrimaryBadBlockInfo_p) std::memset(m_PrimaryBadBlockInfo_p, 0, m_DevBlocks);
    if (m_SecondaryBadBlockInfo_p) std::memset(m_SecondaryBadBlockInfo_p, 0, m_DevBlocks);
    ReleaseNewBadBlocks();
    if (m_pErasedPage) std::memset(m_pErasedPage, 0xFF, m_PageBytes);
    CeSet(1);
    m_flash_api_p->PinLevelSet(12, 0, 0, 0);
    port::IdlePass(1000);
    m_flash_api_p->DevPoweredSet(0);
    m_flash_api_p->Supply1Set(0, 0);
    m_flash_api_p->Supply2Set(0, 0);
    m_flash_api_p->Supply3Set(0, 1);
    return 0;
}

u32 StdNand::IDCheck() {
    port::dbgprintf("StdNand::IDCheck()\n");
    SwitchToDie(0, nullptr);
    u32 result = 1;
    for (u32 d = 0; d < DieCount() && result == 1; ++d) {
        SwitchToDie(d, nullptr);
        CeSet(0);
        IdCommands(false, 0);
        u16 bad = IdCompare(m_parms_p->IdCode1);
        if (bad && !MisCompare(ID_CHECK, static_cast<u8>(bad), 0, CompareReadBack())) {
            result = 0;
            break;
        }
        bad = IdCompare(m_parms_p->IdCode2);
        if (bad && !MisCompare(ID_CHECK, static_cast<u8>(bad), 0, CompareReadBack())) return 0;
    }
    if (ResetDevice()) return 0;
    return result;
}

u32 StdNand::IDCheckLoop(int count) {
    EventLog(m_flash_api_p, "StdNand::IDCheckLoop: count = %d", count);
    SwitchToDie(0, nullptr);
    bool failed = false;
    for (u32 d = 0; d < DieCount() && !failed; ++d) {
        SwitchToDie(d, nullptr);
        for (int k = 0; k < count && !failed; ++k) {
            CeSet(0);
            const u16 bad = IdRead(true, (k & 1) ? 0x0000 : 0xFFFF);
            if (bad) {
                if (!MisCompare(ID_CHECK, static_cast<u8>(bad), 0, CompareReadBack())) failed = true;
                LogSocketFailure("StdNand::IDCheckLoop(): failed on socket(s): ", bad);
            }
            if ((m_parms_p->ResetFlags & 0x2) && ResetDie()) failed = true;
            CeSet(1);
        }
    }
    CeSet(1);
    if (ResetDevice()) return 0;
    return failed ? 0 : 1;
}
