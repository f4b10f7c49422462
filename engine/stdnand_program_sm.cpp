// Program on the page engine: one buffer is loaded while the page from the
// other is programmed.
#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

u32 StdNand::Program_SM(ImagePageInfo& info) {
    const u32 first = info.firstBlock;
    const u32 end = BlockEnd(info, m_bb_mgr_p->NumBlocksProgGet());
    port::dbgprintf("StdNand::Program_SM() blk %d to %d\n", first, end - 1);
    if (first >= end) return 0;
    u32 r = 0;
    if (ResetDevice()) r = 6;
    CeSet(0);
    if (m_flash_api_p->SysEvtPoll()) r = 1;
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetInterleavedVerify(m_bVerifyAfterProg);
    m_nand_api_p->SM_SetSwitchMask();
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    if (r == 0)
        r = ForEachSelectedBlock(SECTOR_LIST_PROGRAM, first, end, 0, [&](u32 block) {
            return ForEachBlockDie(block, [&](u32* dieBlocks, u32*) {
                return ProgramBlock_SM(info, block, dieBlocks) ? 6u : 0u;
            });
        });
    m_nand_api_p->SM_ResetSwitchMask();
    if (r == 0) r = ProgStatusCheck();
    if (ResetDevice()) return 6;
    return r;
}

u32 StdNand::ProgramBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks) {
    m_nand_api_p->SM_ResetSwitchMask();
    const u8 ecc = QueryExpOnChipECCState(static_cast<int>(block));
    const u32 skip = ecc ? m_SpareSize : 0;
    SetChipECC(ecc);
    m_nand_api_p->SM_SetSwitchMask();
    CheckBlockFreePages(info, block);
    // A page too large for the second buffer goes through the first alone, each
    // page loaded only once the one before it is out.
    const bool twoBuffers = m_nand_api_p->SM_SecondBufferHolds(m_PageBytes);
    bool second = false;
    u32 r = 0;
    u32 next = 0;  // one past the last page handled
    for (u32 p = 0; p < m_PagesPerBlock && r == 0; ++p) {
        StdNandPage pg;
        DutsRestore restore(*this);
        if (!PageBegin(info, block, p, true, pg, restore)) continue;
        u32 cycles[5];
        GenerateDevAddr(dieBlocks, p, cycles);
        if (!twoBuffers) r = GetProgResult(block, dieBlocks, p);
        m_nand_api_p->SM_SetNandAddr(cycles, second);
        if (pg.mode == DATA_MODE_IMAGE) {
            m_nand_api_p->CopyData2BRAM(pg.data[0], second, pg.words * WordBytes());
            if (twoBuffers) r = GetProgResult(block, dieBlocks, p);
            // The page goes out even when the previous one failed; the block ends after it.
            m_nand_api_p->SM_DataWriteBuff8(pg.words, second);
        } else {
            if (twoBuffers) r = GetProgResult(block, dieBlocks, p);
            m_nand_api_p->SM_ResetSwitchMask();
            // A page whose address set-up times out is not sent; the ready wait reported the late sockets.
            if (!BlkAddSet(0x80, false, block, dieBlocks, p, m_parms_p->ProgPollCnt, false)) {
                PageDataSend(pg);
                CmdCycle(0x10);
                port::IdlePass(10);
                BusyWait(static_cast<int>(m_parms_p->ProgPollCnt), PROGRAM,
                         static_cast<int>(DeviceAddrCompute(block, p)), true);
                if (r == 0) r = PerSocketPageFinish_SM(block, dieBlocks, p, pg, skip);
            }
            m_nand_api_p->SM_SetSwitchMask();
        }
        second = twoBuffers && !second;
        next = p + 1;
    }
    if (r == 0) r = GetProgResult(block, dieBlocks, next);
    return r;
}

// The page engine neither sent nor checked this page, so its own result says
// nothing of it: the status is read here and reported at the page's address.
u32 StdNand::PerSocketPageFinish_SM(u32 block, u32* dieBlocks, u32 page, const StdNandPage& pg, u32 skip) {
    ProgStatusCompareSet();
    if (u32 r = ProgFailReport(block, page, PageStatusRead())) return r;
    // The separate verify is left out after an interleaved verify: compare this page now.
    if (!m_bVerifyAfterProg || PageReadSetup(block, dieBlocks, page, true)) return 0;
    const u32 words = pg.words > skip ? pg.words - skip : 0;
    return PageVerifySet(block, page, pg.data, words) ? 6 : 0;
}
