// Blank check: every page the job will program is erased on every socket.
#include <cstring>
#include <optional>

#include "BadBlockMgr.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

namespace {
// Compares erased pages with all ones, either word by word over the gang bus (BlankCheck_Std) or
// page by page through the compare engine (BlankCheck_SM). Both hand BlankCheckBlocks a lambda
// that checks one block and answers 0 to go on or 3 to stop. Before that lambda runs,
// DisturbSelect narrows the active sockets, and a DutsRestore scoped to the block undoes this.
// Mismatches go to MisCompare, whose zero answer ends the check.
enum class Disturb { Skip, Check };

// The dummy window through which the scheme says which sockets get page 0 of a block.
struct DisturbWindow {
    HostBuffer buf;
    // info holds a raw pointer got from buf, so the two are kept together and end together.
    ImagePageInfo info;
    DisturbWindow(FlashProgAPI* api, u32 pageBytes) : buf(api, 2 * pageBytes) {}
};
}  // namespace

// Blank-checks a block only on the sockets it is checked on (SocketsWithBlock)
// and, with the disturb selection, that will get data in it; the sockets taken
// out come back through restore.
static Disturb DisturbSelect(StdNand& e, BadBlockMgr* scheme, DisturbWindow* dw, BlockProbe& probe, u32 block,
                             u32 blockBytes, DutsRestore& restore) {
    u32 sockets = e.SocketsWithBlock(block, probe);
    if (dw && sockets) {
        dw->info.imgOffset = block * blockBytes;
        dw->info.firstBlock = block;
        DATA_MODE_E mode = DATA_MODE_IMAGE;
        u8* data[4] = {};
        scheme->PageDataGet(block, 0, mode, data, dw->info);
        // Outside image mode CheckDutlife drops sockets whose data pointer is null: with data for
        // sockets 0 and 2 and all four active it gives 0x5, so sockets 0xF becomes 0x5.
        sockets &= e.CheckDutlife(mode, data);
    }
    if (sockets == 0) return Disturb::Skip;
    return KeepSocketsWithData(e, sockets, restore) ? Disturb::Check : Disturb::Skip;
}

// Opens the dummy window when the scheme asks for the disturb selection; false = no memory for it.
static bool OpenDisturbWindow(std::optional<DisturbWindow>& dw, BadBlockMgr* scheme, FlashProgAPI* api,
                              u32 pagesPerBlock, u32 pageBytes) {
    // dw stays empty here, which the callers turn into a null window and DisturbSelect takes as no
    // narrowing.
    if (!scheme->BBMDisturbBlankCheck()) return true;
    dw.emplace(api, pageBytes);
    if (!dw->buf) return false;
    dw->info.pBuf = dw->buf.get();
    dw->info.pLast = dw->buf.get() + pagesPerBlock * pageBytes;
    dw->info.numBlocks = 1;
    dw->info.hostFields[0] = dw->info.hostFields[1] = 0xFFFFFFFFu;
    return true;
}

u32 StdNand::BlankCheck() {
    SwitchToDie(0, nullptr);
    u32 r = StdPath() ? BlankCheck_Std() : BlankCheck_SM();
    if (r == 0 && m_otp_info_p) r = BlankCheckOTP();
    if (r == 0 && ResetDevice()) r = 3;
    return r;
}

// The block loop of both paths: the scheme's program range, the host's
// selection, the disturb selection, then check(block, dieBlocks) per die.
template <class Window, class PageCheck>
u32 StdNand::BlankCheckBlocks(Window* dw, u32 offset, PageCheck check) {
    // Shared by the blocks of one run, so SocketsWithBlock allocates the probe buffer at most
    // once.
    BlockProbe probe;
    return ForEachSelectedBlock(SECTOR_LIST_PROGRAM, 0, m_bb_mgr_p->NumBlocksProgGet(), offset, [&](u32 block) -> u32 {
        DutsRestore restore(*this);
        if (DisturbSelect(*this, m_bb_mgr_p, dw, probe, block, m_PagesPerBlock * m_PageBytes, restore) ==
            Disturb::Skip)
            return 0;
        return ForEachBlockDie(block, [&](u32* dieBlocks, u32*) { return check(block, dieBlocks); });
    });
}

u32 StdNand::BlankCheck_Std() {
    port::dbgprintf("StdNand::BlankCheck_Std()\n");
    std::optional<DisturbWindow> dw;
    if (!OpenDisturbWindow(dw, m_bb_mgr_p, m_flash_api_p, m_PagesPerBlock, m_PageBytes))
        Throw(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    SwitchToDie(0, nullptr);
    // With a single die SwitchToDie returns before it touches CE, so CE is put to 0 here.
    CeSet(0);
    return BlankCheckBlocks(dw ? &*dw : nullptr, m_SectorOffset, [&](u32 block, u32* dieBlocks) -> u32 {
        for (u32 p = 0; p < m_PagesPerBlock; ++p) {
            if (PageReadSetup(block, dieBlocks, p, false)) return 3;
            // This has to follow PageReadSetup, whose busy wait loads the same compare registers
            // with the ready bit. On an 8-bit bus the mask is 0xFF00, which leaves the upper byte
            // out of the compare.
            CompareSet(0xFFFF, m_DefBBMarkCompMask);
            const u32 address = DeviceAddrCompute(block, p);
            for (u32 w = 0; w < m_PageSize; ++w) {
                const u16 m = GangRead();
                // m carries the mismatching sockets as bits, and the address reported is that of
                // the failing word.
                if (m && !MisCompare(BLANK_CHECK, static_cast<u8>(m), address + w, 0xFFFF)) return 3;
            }
        }
        return 0;
    });
}

u32 StdNand::BlankCheck_SM() {
    port::dbgprintf("StdNand::BlankCheck_SM()\n");
    std::optional<DisturbWindow> dw;
    if (!OpenDisturbWindow(dw, m_bb_mgr_p, m_flash_api_p, m_PagesPerBlock, m_PageBytes))
        Throw(ERR_RUNTIME, __LINE__, "No Enough Memory!");
    // A step of 0 counts as 1; 64 pages with step 4 give 16, so p runs from 0 to 15.
    const u32 pages = m_PagesPerBlock / (m_VerifyStep ? m_VerifyStep : 1);
    if (pages != m_PagesPerBlock)
        port::dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", pages);
    u32 r = 0;
    if (ResetDevice()) r = 3;
    else if (m_flash_api_p->SysEvtPoll()) r = 1;
    if (r == 0) {
        CeSet(0);
        m_nand_api_p->SM_Clear();
        m_nand_api_p->SM_SetSwitchMask();
        port::Write16(m_compare_mask_addr, m_DefBBMarkCompMask);
        {
            // The pattern is loaded once for the whole run, and the inner scope ends the host
            // buffer before the block loop starts.
            HostBuffer erased(m_flash_api_p, m_PageBytes + 10);
            if (!erased) Throw(ERR_RUNTIME, __LINE__, "No enough memory for the blank check page");
            std::memset(erased.get(), 0xFF, m_PageBytes + 10);
            m_nand_api_p->CopyData2BRAM(erased.get(), false, m_PageBytes);
        }
        r = BlankCheckBlocks(dw ? &*dw : nullptr, 0, [&](u32 block, u32* dieBlocks) -> u32 {
            for (u32 p = 0; p < pages; ++p) {
                u32 cycles[5];
                GenerateDevAddr(dieBlocks, p, cycles);
                m_nand_api_p->SM_SetNandAddr(cycles, false);
                m_nand_api_p->SM_DataCompareBuff8(m_PageSize, false, true);
                const u8 res = m_nand_api_p->SM_VerData_GetResult();
                if (!res) continue;
                port::dbgprintf("BlankCheck fail, blk %d, page %d\n", block, p);
                if (!MisCompare(BLANK_CHECK, DutMaskOfResult(res), DeviceAddrCompute(block, p), 0xFFFF)) return 3;
            }
            return 0;
        });
    }
    // Runs after a failed set-up too. A failing reset below replaces whatever code r held with 3.
    m_nand_api_p->SM_ResetSwitchMask();
    if (ResetDevice()) r = 3;
    return r;
}
