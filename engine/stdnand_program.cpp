// Program: the host operation, the standard-path block step and the program
// status checks.
#include "BadBlockMgr.h"
#include "byte_order.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

u32 StdNand::Program(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    if ((m_FirstOpFlags & 1) && m_MarkBadResult == 0) WriteNewBadBlocks();
    if (ResetDevice()) return 6;
    CeSet(0);
    if (m_FirstOpFlags & 1) {
        u32 fill = 0;
        m_flash_api_p->SFValueGet("Fill bad block with zero", &fill);
        if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
        if (fill == 1) FillBadBlock();
        u32 handling = 1;
        m_flash_api_p->SFValueGet("Bad block handling type", &handling);
        if (handling == 0x58) MarkBadBlock();
        // Bit 0 stays set on failure, so the next Program repeats the pre-programming.
        if (u32 r = PreProgVeriBlocks()) return r;
    }
    u32 r = StdPath() ? Program_Std(info) : Program_SM(info);
    if (r == 0 && m_otp_info_p) r = ProgramOTP(info);
    if (r == 0 && ResetDevice()) r = 6;
    m_FirstOpFlags &= ~1u;
    return r;
}

u32 StdNand::Program_Std(ImagePageInfo& info) {
    const u32 first = info.firstBlock;
    const u32 end = BlockEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    port::dbgprintf("StdNand::Program() blk %d to %d\n", first, first + info.numBlocks - 1);
    u32 r = 0;
    if (ResetDevice()) {
        r = 6;
    } else {
        CeSet(0);
        m_bImageProgrammed = false;
        r = ForEachSelectedBlock(SECTOR_LIST_PROGRAM, first, end, m_SectorOffset, [&](u32 block) {
            return ForEachBlockDie(block, [&](u32* dieBlocks, u32*) {
                return ProgramBlock_Std(info, block, dieBlocks) ? 6u : 0u;
            });
        });
        if (r == 0) r = ProgStatusCheck();
    }
    if (ResetDevice()) r = 6;
    if (r == 0) m_bImageProgrammed = true;
    return r;
}

bool StdNand::PageSelected(u32 block, u32 page) {
    if (block >= m_ImgBlocks) return true;
    if (m_bSkipFreePages && m_pPageFreeStatus) {
        const u32 index = block * m_PagesPerBlock + page;
        return !(m_pPageFreeStatus[index / 8] & (1u << (index % 8)));
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage)
        return page < load_be16(m_pBlockLastFreeSpaceBgnPage + 2 * block);
    return true;
}

void StdNand::PageDataSend(const StdNandPage& pg) {
    if (pg.mode == DATA_MODE_IMAGE) {
        if (m_DataWidth == 8) {
            const bool masked = m_parms_p->BusFlags & (1u << 4);
            const u32 state = masked ? port::InterruptsDisable() : 0;
            m_nand_api_p->DataWriteBuff8(pg.data[0], pg.words);
            if (masked) port::InterruptsRestore(state);
        } else {
            m_nand_api_p->DataWriteBuff16(pg.data[0], pg.words);
        }
        return;
    }
    for (u32 w = 0; w < pg.words; ++w) PerSocketDataCycle(pg.data, w);
}

u32 StdNand::ProgramPageStd(ImagePageInfo&, u32 block, u32* dieBlocks, u32 page, const StdNandPage& pg) {
    if (u32 r = GetProgResult(block, dieBlocks, page)) return r;
    if (BlkAddSet(0x80, false, block, dieBlocks, page, m_parms_p->ProgPollCnt, false)) return 2;
    PageDataSend(pg);
    CmdCycle(0x10);
    port::IdlePass(10);
    if (m_parms_p->BusFlags & (1u << 12)) return GetProgResult(block, dieBlocks, page);
    return 0;
}

u32 StdNand::ProgramBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks) {
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(block)));
    CheckBlockFreePages(info, block);
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        StdNandPage pg;
        DutsRestore restore(*this);
        if (!PageBegin(info, block, p, true, pg, restore)) continue;
        if (u32 r = ProgramPageStd(info, block, dieBlocks, p, pg)) return r;
    }
    // The last page's status is read by the next block's first check or by ProgStatusCheck.
    return 0;
}

// Status compare: ready, not write-protected and pass are expected.
void StdNand::ProgStatusCompareSet() {
    CompareSet(static_cast<u16>(m_ReadyBitMask | 0x80), static_cast<u16>(~(m_ReadyBitMask | 0x81)));
}

u16 StdNand::PageStatusRead() {
    if (m_uSdelayBusyPoll) port::IdlePass(m_uSdelayBusyPoll * 10);
    CmdCycle(0x70);
    return StatusPoll(m_parms_p->ProgPollCnt);
}

u32 StdNand::ProgFailReport(u32 block, u32 page, u32 mask) {
    if (!mask) return 0;
    port::dbgprintf("Program fail, log_blk %d, page %d\n", block, page);
    if (!MisCompare(PROGRAM, DutMaskOfResult(mask), DeviceAddrCompute(block, page), CompareReadBack())) return 6;
    return 0;
}

u32 StdNand::GetProgResult(u32 block, u32*, u32 page) {
    ProgStatusCompareSet();
    const u32 mask = StdPath() ? PageStatusRead() : m_nand_api_p->SM_ProgData_GetResult();
    return ProgFailReport(block, page, mask);
}

u32 StdNand::ProgStatusCheck() {
    CmdCycle(0x70);
    ProgStatusCompareSet();
    const u16 mask = StatusPoll(m_parms_p->ProgPollCnt);
    if (mask && !MisCompare(PROGRAM, static_cast<u8>(mask), 0, CompareReadBack())) return 6;
    return 0;
}
