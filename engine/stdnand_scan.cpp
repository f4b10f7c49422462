// Bad block discovery: the default mark scan, the special mark tables and the
// power-down re-read.
#include <bit>
#include <cstdio>
#include <cstring>

#include "EventLog.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"

namespace {

// Compare mask of each table code 1-6, and whether it combines by AND.
constexpr u16 kCodeMask[7] = {0, 0x0000, 0x0000, 0xFF00, 0xFF00, 0x00FF, 0x00FF};
bool IsAnd(u16 code) { return code == 1 || code == 3 || code == 5; }

}  // namespace

u32 StdNand::GetBBMarkPages(int) {
    const u32 bits = (m_parms_p->AlgFlags >> 4) & 0x7;
    if (!bits) return 2;
    if (!m_BBMarkPagesCount) m_BBMarkPagesCount = static_cast<u32>(std::popcount(bits));
    return m_BBMarkPagesCount;
}

u32 StdNand::GetRealBBMarkPage(int block, int n) {
    const u32 f = m_parms_p->AlgFlags;
    if (!(f & 0x70)) return static_cast<u32>(n);
    if ((f & 0x40) && n == 0) return 0;
    if ((f & 0x10) && n == static_cast<int>(GetBBMarkPages(block)) - 1) return m_PagesPerBlock - 1;
    if (f & 0x20) return m_PagesPerBlock - 2;
    return static_cast<u32>(n);
}

u32 StdNand::IsBlockBad(u32 dut, u32 block) {
    if (block >= m_DevBlocks) ExcErrorMsg(ERR_ASSERT, __LINE__, kSource, "assert failed: nBlockNum<m_DevBlocks");
    return (m_PrimaryBadBlockInfo_p[block] >> dut) & 1;
}

u16 StdNand::SpecialBBmarkCompare(u16* table) {
    const u32 maskReg = m_compare_mask_addr;
    const u16 savedMask = port::Read16(maskReg);
    bool flag = false;
    u32 flagType = 0;
    if (Setting("Bad Block Flag Type", &flagType) && flagType) {
        u32 expected = 0;
        if (!Setting("Special BB flag", &expected)) Throw(ERR_CONFIG, __LINE__, "Cannot find Special BB mark");
        port::Write16(m_nand_api_p->CompareRegAddr(), static_cast<u16>(expected));
        flag = true;
    }
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    u16 acc = 0;
    bool compared = false;
    for (const u16* e = table; *e != BBMK_END; ++e) {
        if (*e == BBMK_SKIP || *e > 6) {
            GangRead();
            // Skipped words after the first compared one still drop the sockets
            // not in use, which a flag compare would otherwise count as marked.
            if (flag && compared) acc &= active;
            continue;
        }
        port::Write16(maskReg, kCodeMask[*e]);
        u16 v = GangRead() & 0xF;
        if (flag) v = static_cast<u16>(~v) & 0xF;
        if (!compared) acc = v;
        else acc = IsAnd(*e) ? (acc & v) : (acc | v);
        if (flag && compared) acc &= active;
        compared = true;
        if (IsAnd(*e) && acc == 0) break;
        if (e[1] == BBMK_END) {
            GangRead();
            if (flag) acc &= active;
        }
    }
    port::Write16(maskReg, savedMask);
    port::Write16(m_nand_api_p->CompareRegAddr(), 0xFFFF);
    return acc;
}

// cePulse: a chip-enable pulse before the ID commands (only when they are sent).
u32 StdNand::SafetyIdCheck(u32 block, u32* hitCounter, bool cePulse) {
    if (m_bIDCheckOff) return 1;
    if (hitCounter && (m_parms_p->AlgFlags & 0x2) && *hitCounter) {
        *hitCounter = 0;
        return 1;
    }
    if (cePulse) CePulse();
    const u16 bad = IdRead(false, 0);
    if (!bad) return 1;
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  (int)block);
    LogSocketFailure(prefix, bad);
    return MisCompare(ID_CHECK, static_cast<u8>(bad), 0, CompareReadBack());
}

u16 StdNand::MarkPageRead(u32 block, const u32* dieBlocks, u32 page, bool byteSwap, u32* result) {
    const bool large = (m_parms_p->BusFlags & 0x11) != 0;
    const u32 column = (m_bb_mgr_p->HasSpecialBBmark() ? 0 : m_BadBlkmarkOffset) + (large ? m_MainSize : 0);
    const u32 addr = DeviceAddrCompute(dieBlocks[0], page) + column;
    CmdCycle(large ? 0x00 : 0x50);
    if (m_parms_p->BusFlags & (1u << 16)) CePulse();
    AddressCycles(dieBlocks, page, column, false);
    if (large) CmdCycle(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(addr), true)) {
        *result = 1;
        return 0xFFFF;  // the caller skips the block's remaining mark pages
    }
    port::IdlePass(10);
    if (large) {
        CmdCycle(0x00);
        if (m_parms_p->BusFlags & (1u << 4)) CmdCycle(0x30);
    } else {
        CmdCycle(0x50);
    }
    u16 mask = m_BBMarkCompMask;
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking) mask = byteSwap ? 0xFF00 : 0x00FF;
    CompareSet(0xFFFF, mask);
    m_nand_api_p->SetDataPins(0xFFFF, true);
    u16 hits;
    if (m_bb_mgr_p->HasSpecialBBmark()) hits = SpecialBBmarkCompare(m_bb_mgr_p->GetSpecialBBmark());
    else if (m_DataWidth == 16 && m_MainSize < 1024) hits = SpecialBBmarkCompare(default_BBmark_16bitsmallpage);
    else hits = GangRead() & 0xF;
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    return hits;
}

void StdNand::Fill00MarkPages(u32 block, u8 hits) {
    const u32 pages = GetBBMarkPages(static_cast<int>(block));
    u32 blocks[4] = {block, block, block, block};
    HostBuffer zero(m_flash_api_p, m_PageBytes);
    if (!zero) Throw(ERR_RUNTIME, __LINE__, "No enough memory for the Fill00 page");
    zero.Fill(0x00);
    for (int i = 0; i < 4; ++i) {
        if (!(hits & (1u << i))) continue;
        for (u32 n = 0; n < pages; ++n)
            PageProgramDut(i, block, blocks, static_cast<int>(GetRealBBMarkPage(static_cast<int>(block), n)),
                           zero.get(), m_PageSize);
    }
}

StdNand::ScanOutcome StdNand::ScanDefault(u8* info, bool byteSwap) {
    ScanOutcome result = kScanDone;
    u32 hitCounter = 0;
    CeSet(0);
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_die_info_p[d];
        for (u32 b = die.FirstBlock; b <= die.LastBlock && b < m_DevBlocks; ++b) {
            if (!SafetyIdCheck(b, &hitCounter)) return kScanStopped;
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            u8 hits = 0;
            const u32 pages = GetBBMarkPages(static_cast<int>(b));
            for (u32 n = 0; n < pages; ++n) {
                const u32 p = GetRealBBMarkPage(static_cast<int>(b), static_cast<int>(n));
                if (m_parms_p->ResetFlags & (1u << 6)) {
                    CePulse();
                    CmdCycle(0xFF);
                    if (BusyWait(static_cast<int>(m_cmd_timeout), READ, 0, true)) return kScanStopped;
                }
                u32 failed = 0;
                const u16 r = MarkPageRead(b, dieBlocks, p, byteSwap, &failed);
                if (failed) {
                    result = kScanReadError;
                    break;
                }
                hits |= static_cast<u8>(r);
                if (r) {
                    ++hitCounter;
                    ReportMarkValues(b, p, r);
                }
            }
            if (m_bFill00InitialBB && hits) Fill00MarkPages(b, hits);
            info[b] = hits;
        }
        SetDutsState(0xFF);
    }
    return result;
}

void StdNand::ReportMarkValues(u32 block, u32 page, u16 hits) {
    for (int i = 0; i < 4; ++i) {
        if (!(hits & (1u << i))) continue;
        u16 v = port::Read16(m_DutDataReg[i]);
        if (m_DataWidth == 8) v &= 0xFF;
        if (v)
            port::dbgprintf("StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, page %d on DUT%d\n", (unsigned)v,
                            (int)block, (int)page, i + 1);
    }
}

u32 StdNand::BadBlockMemUpdate(u8* info) {
    const bool byteSwap = m_flash_api_p->HostOptionGet(HOST_OPT_BYTE_SWAP);
    m_flash_api_p->ScanDoneSet(0);
    port::IdlePass(5000);
    u32 result = 1;
    if (!ResetDevice()) {
        SetChipECC(0);
        m_bb_mgr_p->BB_InitialHandleBBMark();
        ScanOutcome outcome = m_BBDetection ? ScanBySchemeStyle(info) : kScanDefault;
        if (outcome == kScanDefault) outcome = ScanDefault(info, byteSwap);
        if (outcome != kScanStopped) {
            result = outcome == kScanReadError ? 1 : 0;
            if (ResetDevice()) result = 1;
        }
    }
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    m_flash_api_p->ScanDoneSet(1);
    return result;
}

void StdNand::PowerDownReRead() {
    if (!m_bCheckImageBBMark || m_flash_api_p->SysEvtPoll()) return;
    if (BadBlockMemUpdate(m_SecondaryBadBlockInfo_p)) return;
    if (m_MarkBadResult == 1 || (m_MarkBadResult != 2 && m_bReadDone)) AddNewBadBlocksToTable(m_SecondaryBadBlockInfo_p);
    m_bReadDone = false;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    u8 fail = 0;
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        const u8 d = (m_PrimaryBadBlockInfo_p[b] ^ m_SecondaryBadBlockInfo_p[b]) & active;
        if (!d) continue;
        EventLog(m_flash_api_p, "Inconsistent Bad Block Info: Block %d was 0x%X, now it's 0x%X\n", (int)b,
                 (unsigned)m_PrimaryBadBlockInfo_p[b], (unsigned)m_SecondaryBadBlockInfo_p[b]);
        fail |= d;
    }
    if (fail) MisCompare(READ, fail, 0, 0);
}
