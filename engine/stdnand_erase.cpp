// Erase: the whole device (initial bad blocks left alone) or only the blocks
// that the scheme maps.
#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

u32 StdNand::Erase() {
    SwitchToDie(0, nullptr);
    return (m_parms_p->AlgFlags & 1) ? EraseUsingBBM() : EraseFullDevice();
}

u32 StdNand::EraseBlock(u32 block, u32* dieBlocks, u32* shown) {
    CePulse();
    if (BlkAddSet(0x60, false, block, dieBlocks, 0, m_read_timeout, true)) return 10;
    CmdCycle(0xD0);
    port::IdlePass(10);
    CmdCycle(0x70);
    CompareSet(static_cast<u16>(m_ReadyBitMask | 0x80), static_cast<u16>(~(m_ReadyBitMask | 0x81)));
    // Unlike the program status polls, the erase poll never sends 0x70 again.
    u16 mask = 0;
    for (u32 n = 0; n < m_parms_p->ErasePollCnt; ++n) {
        mask = GangRead();
        if (!mask) break;
        port::IdlePass(100);
    }
    if (mask) {
        port::dbgprintf(
            "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, DUT3=#%d, "
            "DUT4=#%d\n",
            block, shown[0], shown[1], shown[2], shown[3]);
        if (!MisCompare(ERASE, static_cast<u8>(mask), block << 12, CompareReadBack())) return 10;
    }
    if (!(m_parms_p->ResetFlags & (1u << 3)) && ResetDie()) return 10;
    return 0;
}

u32 StdNand::EraseFullDevice() {
    port::dbgprintf("StdNand::EraseFullDevice()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeSet(1);
    u32 r = 0;
    for (u32 d = 0; d < DieCount() && r == 0; ++d) {
        SwitchToDie(d, nullptr);
        const u32 firstBlock = m_die_info_p ? m_die_info_p[d].FirstBlock : 0;
        const u32 lastBlock = m_die_info_p ? m_die_info_p[d].LastBlock : m_DevBlocks - 1;
        for (u32 b = firstBlock; b <= lastBlock && r == 0; ++b) {
            // Blocks beyond the program range are always erased.
            if (b < n && !m_flash_api_p->SectorSelectedGet(SECTOR_LIST_ERASE, b + m_SectorOffset)) continue;
            if (m_flash_api_p->SysEvtPoll()) {
                r = 1;
                break;
            }
            u32 takenOut = 0;  // sockets on which b is an initial bad block
            if (m_BBHandlingType != 0)
                for (u32 i = 0; i < 4; ++i) {
                    const u32 s = BadBlockMgr::SocketNumChange(i + 1);
                    if (IsBlockBad(i, b) && m_flash_api_p->SktActiveGet(s) == 1) {
                        m_flash_api_p->SktStateSet(SKT_STATE_DISABLED, s);
                        takenOut |= 1u << i;
                    }
                }
            u32 dieBlocks[4];
            u32 shown[4] = {b, b, b, b};
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            // The host counted the sockets taken out as gone; they come back, so no failure.
            if (EraseBlock(b, dieBlocks, shown) && !takenOut) r = 10;
            for (u32 i = 0; i < 4; ++i)
                if (takenOut & (1u << i)) m_flash_api_p->SktStateSet(SKT_STATE_ACTIVE, BadBlockMgr::SocketNumChange(i + 1));
        }
    }
    if ((m_parms_p->ResetFlags & (1u << 3)) && ResetDevice()) r = 10;
    SwitchToDie(0, nullptr);
    return r;
}

u32 StdNand::EraseUsingBBM() {
    port::dbgprintf("StdNand::EraseUsingBBM()\n");
    const u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeSet(0);
    BlockProbe probe;
    u32 r = ForEachSelectedBlock(SECTOR_LIST_ERASE, 0, n, m_SectorOffset, [&](u32 block) {
        // A socket without a device block for this one keeps its blocks (a bad
        // block's marks among them), unless the scheme places a page there.
        const u32 sockets = SocketsWithBlock(block, probe);
        DutsRestore restore(*this);
        if (sockets == 0 || !KeepSocketsWithData(*this, sockets, restore)) return 0u;
        return ForEachBlockDie(block, [&](u32* dieBlocks, u32* phys) {
            return EraseBlock(block, dieBlocks, phys) ? 10u : 0u;
        });
    });
    if ((m_parms_p->ResetFlags & (1u << 3)) && ResetDevice()) r = 10;
    return r;
}
