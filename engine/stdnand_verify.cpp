// Verify: the host operation and the block steps of both controller paths.
#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

// The verify range: host operation 13 verifies over the scheme's read range.
static u32 VerifyEnd(FlashProgAPI* api, BadBlockMgr* scheme, const ImagePageInfo& info) {
    // CurOpInfoGet may give null; the program range applies then.
    const u32* op = api->CurOpInfoGet();
    const bool readRange = op && op[0] == HOST_OP_READ_VERIFY;
    // BlockEnd clips the host's window to the scheme's range: first block 100 with 50 blocks and a
    // limit of 120 ends at 120, exclusive.
    return BlockEnd(info, readRange ? scheme->NumBlocksReadGet() : scheme->NumBlocksProgGet());
}

// Runs the block verify on the path StdPath selects, then the OTP verify if there is OTP data,
// then a reset. Each stage runs only if the one before returned 0, so the first failure code is
// what the host sees.
u32 StdNand::Verify(ImagePageInfo& info) {
    SwitchToDie(0, nullptr);
    u32 r = StdPath() ? Verify_Std(info) : Verify_SM(info);
    if (r == 0 && m_otp_info_p) r = VerifyOTP(info);
    if (r == 0 && ResetDevice()) r = 11;
    m_FirstOpFlags &= ~2u;
    return r;
}

u32 StdNand::VerifySecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}

// Verify without the page engine. Any non-zero block result becomes 11; a host event comes back as
// 1 from ForEachSelectedBlock. The closing reset runs in every case, and its failure replaces the
// result with 11.
u32 StdNand::Verify_Std(ImagePageInfo& info) {
    const u32 first = info.firstBlock;
    const u32 end = VerifyEnd(m_flash_api_p, m_bb_mgr_p, info);
    port::dbgprintf("StdNand::Verify() blk %d to %d\n", first, end - 1);
    CeSet(0);
    u32 r = ForEachSelectedBlock(SECTOR_LIST_PROGRAM, first, end, m_SectorOffset, [&](u32 block) {
        return ForEachBlockDie(block, [&](u32* dieBlocks, u32*) {
            return VerifyBlock_Std(info, block, dieBlocks) ? 11u : 0u;
        });
    });
    if (ResetDevice()) r = 11;
    return r;
}

// Verify through the page engine. The switch mask is set once around the block loop, and
// VerifyBlock_SM lifts it for the steps that work without the engine, always leaving it set for
// the next block.
u32 StdNand::Verify_SM(ImagePageInfo& info) {
    const u32 first = info.firstBlock;
    const u32 end = VerifyEnd(m_flash_api_p, m_bb_mgr_p, info);
    // A step of 0 counts as 1. With 64 pages and a step of 2, 32 pages per block are compared,
    // numbers 0 to 31.
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    port::dbgprintf("StdNand::Verify_SM() blk %d to %d\n", first, end - 1);
    if (pages != m_PagesPerBlock)
        port::dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", pages);
    if (first >= end) return 0;
    const u32* op = m_flash_api_p->CurOpInfoGet();
    // The shortcut holds only for the plain verify operation; a read-verify (13) still compares
    // everything.
    if (m_bVerifyAfterProg && op && op[0] == HOST_OP_VERIFY) {
        // The page engine verified every page while programming it.
        port::dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    if (ResetDevice()) return 6;
    if (m_flash_api_p->SysEvtPoll()) return 1;
    CeSet(0);
    m_nand_api_p->SM_Clear();
    m_nand_api_p->SM_SetSwitchMask();
    port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
    u32 r = ForEachSelectedBlock(SECTOR_LIST_PROGRAM, first, end, 0, [&](u32 block) {
        return ForEachBlockDie(block, [&](u32* dieBlocks, u32*) {
            return VerifyBlock_SM(info, block, dieBlocks) ? 11u : 0u;
        });
    });
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice()) r = 11;
    return r;
}

u32 StdNand::VerifyBlock_Std(ImagePageInfo& info, u32 block, u32* dieBlocks) {
    const u8 ecc = QueryExpOnChipECCState(static_cast<int>(block));
    // With on-chip ECC on, the last m_SpareSize words of a page stay out of the compare: of 2112
    // words with a spare of 64, 2048 are compared. SetChipECC must come before the first page
    // read, as it decides what the chip delivers.
    const u32 skip = ecc ? m_SpareSize : 0;
    SetChipECC(ecc);
    u32 r = 0;
    for (u32 p = 0; p < m_PagesPerBlock && r == 0; ++p) {
        StdNandPage pg;
        // Lives for one page only: its destructor puts back sockets that PageBegin took out, also
        // on continue and break.
        DutsRestore restore(*this);
        if (!PageBegin(info, block, p, false, pg, restore)) continue;
        if (PageReadSetup(block, dieBlocks, p, true)) {
            r = 2;
            break;
        }
        // Clamped at 0, as an unsigned difference would wrap to a huge word count for a page
        // shorter than the spare area.
        const u32 words = pg.words > skip ? pg.words - skip : 0;
        r = pg.mode == DATA_MODE_IMAGE ? PageVerifyGang(block, p, pg.data[0], words)
                                       : PageVerifySet(block, p, pg.data, words);
    }
    if ((m_parms_p->ResetFlags & (1u << 4)) && ResetDie()) r = 11;
    return r;
}

// Overlaps the work on two pages: while the engine compares page p, the data of page p + 1 goes
// into the other buffer. Each compare is therefore collected one page late, and the last one after
// the loop.
u32 StdNand::VerifyBlock_SM(ImagePageInfo& info, u32 block, u32* dieBlocks) {
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    const u8 ecc = QueryExpOnChipECCState(static_cast<int>(block));
    const u32 skip = ecc ? m_SpareSize : 0;
    m_nand_api_p->SM_ResetSwitchMask();
    SetChipECC(ecc);
    m_nand_api_p->SM_SetSwitchMask();
    const bool twoBuffers = m_nand_api_p->SM_SecondBufferHolds(m_PageBytes);
    bool second = false;
    u32 r = 0;
    // The compare of one page runs while the next page is loaded; its result is
    // taken then, once, and reported at that page's own address (the result
    // register keeps its value until the next compare).
    int pending = -1;
    // Finishes the outstanding compare, if there is one, and returns 0 to go on or 11 to stop.
    // Clearing pending first ensures that a result is reported only once.
    auto collect = [&]() -> u32 {
        if (pending < 0) return 0;
        const u32 page = static_cast<u32>(pending);
        pending = -1;
        const u8 res = m_nand_api_p->SM_VerData_GetResult();
        if (!res) return 0;
        const u32 m = ProcessVerifyBitFail(block, page, res);
        if (!m) return 0;
        port::dbgprintf("Verify fail, blk %d, page %d\n", block, page);
        // The mask folds both result nibbles into socket bits: m = 0x21 gives 0x3, sockets 0 and
        // 1. A true answer from MisCompare lets the verify continue.
        return MisCompare(VERIFY, DutMaskOfResult(m), DeviceAddrCompute(block, page), CompareReadBack()) ? 0 : 11;
    };
    for (u32 p = 0; p < pages && r == 0; ++p) {
        StdNandPage pg;
        DutsRestore restore(*this);
        // A skipped page leaves pending alone, so the compare before it is collected by a later
        // page or after the loop.
        if (!PageBegin(info, block, p, false, pg, restore)) continue;
        const u32 words = pg.words > skip ? pg.words - skip : 0;
        u32 cycles[5];
        GenerateDevAddr(dieBlocks, p, cycles);
        // With one buffer (a page too large for the second) the compare before must end first.
        if (!twoBuffers && (r = collect()) != 0) break;
        m_nand_api_p->SM_SetNandAddr(cycles, second);
        if (pg.mode == DATA_MODE_IMAGE) m_nand_api_p->CopyData2BRAM(pg.data[0], second, pg.words * WordBytes());
        // The earlier result must be taken before the next compare starts and overwrites the
        // result register. With one buffer this call finds nothing pending, as the collect above
        // already ran.
        if ((r = collect()) != 0) break;
        if (pg.mode == DATA_MODE_IMAGE) {
            m_nand_api_p->SM_DataCompareBuff8(words, second, true);
            pending = static_cast<int>(p);
        } else {
            // Pages with separate data per socket are read without the engine, so the switch mask
            // comes off for them. No compare is running here: it was collected just above.
            m_nand_api_p->SM_ResetSwitchMask();
            r = PageReadSetup(block, dieBlocks, p, true) ? 2 : PageVerifySet(block, p, pg.data, words);
            m_nand_api_p->SM_SetSwitchMask();
        }
        second = twoBuffers && !second;
    }
    if (r == 0) r = collect();
    return r;
}
