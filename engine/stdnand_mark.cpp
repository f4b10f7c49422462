// Bad block marking and pre-programmed blocks.
#include <cstring>

#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"

namespace {
constexpr u32 kAllOnes = 0xFFFFFFFFu;
}

// The table holds one byte per block with bit i for socket i, so a block that is newly bad on
// sockets 0 and 2 gains 0x05. ORing keeps earlier bits, and a block listed twice does no harm.
void StdNand::AddNewBadBlocksToTable(u8* info) {
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_NewBadBlkList[i]) continue;
        for (int k = 0; k < m_NewBadBlkCnt[i]; ++k) {
            const u32 b = m_NewBadBlkList[i][k];
            if (b < m_DevBlocks) info[b] |= static_cast<u8>(1u << i);  // a block beyond the device names nothing
        }
    }
}

void StdNand::TakeNewBadBlocks() {
    m_MarkBadResult = m_bb_mgr_p->GetBlocksToMarkBad(m_NewBadBlkCnt, m_NewBadBlkList, m_pErasedPage, &m_MarkBadPages);
    // On result 2 the table stays as it is and no snapshot is taken.
    if (m_MarkBadResult == 2) return;
    // A snapshot must be given back through ReleaseNewBadBlocks before the next one is taken,
    // otherwise its memory would be lost here.
    if (m_pPowerUpBBInfo) Throw(ERR_RUNTIME, __LINE__, "Memory Leak Detected");
    m_pPowerUpBBInfo = new u8[m_DevBlocks];
    // Copied before the new blocks are merged in, because WriteNewBadBlocks uses the copy to tell
    // blocks that were already bad from new ones.
    std::memcpy(m_pPowerUpBBInfo, m_PrimaryBadBlockInfo_p, m_DevBlocks);
    AddNewBadBlocksToTable(m_PrimaryBadBlockInfo_p);
}

void StdNand::ReleaseNewBadBlocks() {
    delete[] m_pPowerUpBBInfo;
    m_pPowerUpBBInfo = nullptr;
    m_bb_mgr_p->CleanUpGetBlocksToMarkBad(m_NewBadBlkCnt, m_NewBadBlkList);
}

void StdNand::WriteNewBadBlocks() {
    port::dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) Throw(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    const u32 polls = m_parms_p->ProgPollCnt;
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_NewBadBlkList[i]) continue;
        for (int k = 0; k < m_NewBadBlkCnt[i]; ++k) {
            const u32 b = m_NewBadBlkList[i][k];
            if (b >= m_DevBlocks) continue;
            // Blocks already bad at power-up on this socket are not marked again. With a snapshot
            // byte of 0x02, block b is skipped for socket 1 but can still be marked for socket 0.
            if (m_pPowerUpBBInfo && (m_pPowerUpBBInfo[b] & (1u << i))) continue;
            port::dbgprintf("DUT%d-%d, ", i, (int)b);
            u32 dieBlocks[4], dieIdx[4];
            BlockNumTranslate(b, nullptr, dieBlocks, dieIdx);
            for (u32 d = 0; d < DieCount(); ++d) {
                if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
                for (int p = 0; p < m_MarkBadPages; ++p) {
                    bool disabled[4];
                    CeSet(1);
                    // The page goes out as a gang program, so the other sockets are disabled to
                    // keep the mark off their blocks. CeSet(1) comes before each change of sockets
                    // and CeSet(0) after it.
                    DisableAllDutsExcept(i, disabled);
                    CeSet(0);
                    // A nonzero result skips the programming, but the sockets are still enabled
                    // again below.
                    if (!BlkAddSet(0x80, false, b, dieBlocks, static_cast<u32>(p), polls, false)) {
                        PageProgramGang(m_pErasedPage, m_PageSize);
                        CmdCycle(0x10);
                        port::IdlePass(10);
                        BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(DeviceAddrCompute(b, p)), true);
                    }
                    CeSet(1);
                    ReenableDutsExcept(i, disabled);
                    CeSet(0);
                }
            }
            SetDutsState(0xFF);
        }
    }
    if (ResetDevice()) Throw(ERR_RUNTIME, __LINE__, "Unknown error calling ResetDie");
}

// Calls writeBlock for the blocks with a nonzero table byte, after switching to their die. The
// bits may belong to any socket, so the callback has to test IsBlockBad for each one. Blocks
// merged in by TakeNewBadBlocks are visited too. SetUpDieInfo must have run, since m_die_info_p is
// read without a test.
template <class PageWriter>
void StdNand::ForEachInitialBadBlock(PageWriter&& writeBlock) {
    for (u32 d = 0; d < DieCount(); ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_die_info_p[d];
        // The second limit keeps b inside the table, which has m_DevBlocks entries, should a die's
        // range reach further.
        for (u32 b = die.FirstBlock; b <= die.LastBlock && b < m_DevBlocks; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b]) continue;
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            writeBlock(b, dieBlocks);
        }
    }
}

void StdNand::FillBadBlock() {
    HostBuffer zero(m_flash_api_p, m_PageBytes);
    if (!zero) Throw(ERR_RUNTIME, __LINE__, "No enough memory for the fill page");
    zero.Fill(0x00);
    const bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1;
    ForEachInitialBadBlock([&](u32 b, u32* dieBlocks) {
        if (eraseFirst) {
            BlkAddSet(0x60, false, b, dieBlocks, 0, m_read_timeout, true);
            CmdCycle(0xD0);
            port::IdlePass(100);
        }
        for (int i = 0; i < 4; ++i) {
            if (!IsBlockBad(static_cast<u32>(i), b)) continue;
            for (int page = 0; page < 2; ++page) {
                PageProgramDut(i, b, dieBlocks, page, zero.get(), m_PageSize);
                CePulse();
            }
        }
    });
}

void StdNand::MarkBadBlock() {
    if (m_MainSize != 0x800) Throw(ERR_CONFIG, __LINE__, "MarkBadBlock() can only run with large page device!");
    HostBuffer marker(m_flash_api_p, m_PageBytes);
    if (!marker) Throw(ERR_RUNTIME, __LINE__, "No enough memory for the marker page");
    marker.Fill(0xFF);
    // Byte 5 of each quarter of the first 64 spare bytes, right after the main area.
    const u32 spareStart = m_MainSize * (m_DataWidth == 8 ? 1 : 2);
    // On an 8-bit bus these are bytes 2053, 2069, 2085 and 2101; on a 16-bit bus the first is
    // 4101. The rest stays 0xFF, which programming leaves unchanged in NAND cells.
    for (u32 q = 0; q < 4; ++q) marker.get()[spareStart + 16 * q + 5] = 0x00;
    ForEachInitialBadBlock([&](u32 b, u32* dieBlocks) {
        for (int i = 0; i < 4; ++i) {
            if (!IsBlockBad(static_cast<u32>(i), b)) continue;
            for (u32 page = 0; page < m_PagesPerBlock; ++page) {
                PageProgramDut(i, b, dieBlocks, static_cast<int>(page), marker.get(), m_PageSize);
                CeSet(0);
            }
        }
    });
    ResetDevice();
    CeSet(0);
}

// Returns 0 on success or with nothing to do, 1 when the host's event poll stops it, 6 for a
// failed program or final reset, 11 for a failed verify, and otherwise what ProgStatusCheck
// reports. The first nonzero result ends the loop.
u32 StdNand::PreProgVeriBlocks() {
    if (m_bb_mgr_p->GetNumBlocksPreProg() < 1) return 0;
    port::dbgprintf("STDNAND::PreProgVeriBlocks()\n");
    SwitchToDie(0, nullptr);
    const u32 blockBytes = m_PageBytes * m_PagesPerBlock;
    HostBuffer buf(m_flash_api_p, blockBytes);
    if (!buf) Throw(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    ImagePageInfo window{};
    window.pBuf = buf.get();
    window.pLast = buf.get() + blockBytes;
    window.numBlocks = 1;
    window.hostFields[0] = window.hostFields[1] = kAllOnes;
    u32 result = 0;
    for (u32 k = 0; k < m_bb_mgr_p->GetNumBlocksPreProg() && result == 0; ++k) {
        u32 phys[4] = {};
        u32 b = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(k, phys));
        if (b < m_ImgBlocks) {
            if (!m_flash_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, b)) continue;
            if (m_DataWidth % 8)
                port::dbgprintf("STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause problem\n");
            window.pBuf = buf.get();
            if (m_flash_api_p->ImageBufGet(b * blockBytes, window, blockBytes) < blockBytes)
                Throw(ERR_CONFIG, __LINE__, "ImageBufGet Failed");
            // Deselected so that a later pass over the selected blocks leaves this one alone. The
            // flag set next lets PreProgVeriBlocksFlagRestore select it again, even when the run
            // stops early.
            m_flash_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
            if (m_pPreProgFlags) m_pPreProgFlags[k] = 1;
        } else {
            // A block outside the image gets 0xFF data and the last device block as its nominal
            // number; the place written still comes from phys.
            b = m_DevBlocks - 1;
            buf.Fill(0xFF);
        }
        if (m_flash_api_p->SysEvtPoll()) {
            result = 1;
            break;
        }
        // Set again before each use so that a pointer moved in an earlier step does not carry
        // over.
        window.pBuf = buf.get();
        window.imgOffset = b * blockBytes;
        window.firstBlock = b;
        u32 dieBlocks[4], dieIdx[4];
        BlockNumTranslate(kAllOnes, phys, dieBlocks, dieIdx);
        for (u32 d = 0; d < DieCount() && result == 0; ++d) {
            if (!CheckDieExist(d, dieIdx) || !SwitchToDie(d, dieIdx)) continue;
            if (ProgramBlock_Std(window, b, dieBlocks)) result = 6;
            else if (VerifyBlock_Std(window, b, dieBlocks)) result = 11;
        }
        SetDutsState(0xFF);
    }
    if (result == 0) {
        result = ProgStatusCheck();
        if (result == 0) {
            SwitchToDie(0, nullptr);
            if (ResetDevice()) result = 6;
            else CeSet(0);
        }
    }
    return result;
}

// Selects again only the blocks whose flag was set, not those that were unselected from the start,
// and clears the flag so a second call changes nothing. It needs GetPreProgBlock to return the
// same block for the same k as before.
void StdNand::PreProgVeriBlocksFlagRestore() {
    for (u32 k = 0; k < m_bb_mgr_p->GetNumBlocksPreProg(); ++k) {
        u32 phys[4] = {};
        const u32 b = static_cast<u32>(m_bb_mgr_p->GetPreProgBlock(k, phys));
        if (b < m_ImgBlocks && m_pPreProgFlags && m_pPreProgFlags[k]) {
            m_flash_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
            m_pPreProgFlags[k] = 0;
        }
    }
}
