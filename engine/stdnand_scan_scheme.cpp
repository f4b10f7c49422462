// Bad block discovery in the styles a scheme drives: check pages per block
// (PAGECHECK) or the pages of its own on-flash table (TABLE).
#include "EventLog.h"
#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "BadBlockMgr.h"
#include "byte_order.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"

namespace {

const char* const kAddSetShortFailed =
    "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n";
const char* const kAddSetShortFailedCheck =
    "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n";
const char* const kBusyFailed = "BusyWait(m_read_timeout, READ, addr) != 0\n";
const char* const kAddSetTableFailed =
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, m_read_timeout) != 0\n";
const char* const kAddSetCheckFailed =
    "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpageindex, m_read_timeout) != 0\n";

}  // namespace

// Opens one page for word-by-word reading and returns true once GangRead may start; both scans go
// through here. BlkAddSet answers non-zero on failure, so the test is inverted. Either bit of 0x11
// in BusFlags selects the command sequence that needs a confirm cycle and an explicit wait; with
// neither bit set, the page is ready as soon as BlkAddSet succeeds.
bool StdNand::SchemePageRead(u32 block, u32* dieBlocks, u32 page, const char* largeFailed,
                             const char* smallFailed) {
    if (!(m_parms_p->BusFlags & 0x11)) {
        if (!BlkAddSet(0x00, true, block, dieBlocks, page, m_read_timeout, false)) return true;
        port::dbgprintf("%s", smallFailed);
        return false;
    }
    if (BlkAddSet(0x00, false, block, dieBlocks, page, m_read_timeout, false)) {
        port::dbgprintf("%s", largeFailed);
        return false;
    }
    // 0x30 is the NAND read confirm: the chip starts moving the page from the array to its
    // register only now, so the busy wait has to follow it.
    CmdCycle(0x30);
    if (BusyWait(static_cast<int>(m_read_timeout), READ, static_cast<int>(DeviceAddrCompute(block, page)), true)) {
        port::dbgprintf("%s", kBusyFailed);
        return false;
    }
    // A lone 0x00 puts a NAND chip back into data output after a status read, without a new
    // address; data cycles must not start before it.
    CmdCycle(0x00);
    port::IdlePass(10);
    return true;
}

// Reads the scheme's on-flash table page by page, keeping each socket's copy apart because the
// tables may differ. It returns nothing: any failure or a refusal by the scheme just ends the
// loop, and ScanBySchemeStyle learns the outcome from BB_GetBadBlockInfo.
void StdNand::ScanTable() {
    const u32 bytes = m_PageSize * 2;
    HostBuffer b0(m_flash_api_p, bytes), b1(m_flash_api_p, bytes), b2(m_flash_api_p, bytes),
        b3(m_flash_api_p, bytes);
    if (!b0 || !b1 || !b2 || !b3) Throw(ERR_RUNTIME, __LINE__, "No enough memory allocated\n");
    // Two views of the same four buffers: the read loop stores through the byte view, the scheme
    // gets the word view.
    u16* bufs[4] = {b0.as<u16>(), b1.as<u16>(), b2.as<u16>(), b3.as<u16>()};
    u8* bytesOf[4] = {b0.as<u8>(), b1.as<u8>(), b2.as<u8>(), b3.as<u8>()};
    const u32 limit = m_PagesPerBlock * m_DevBlocks;
    // The page count is asked again on every pass, so it may change as the scheme analyses pages.
    // The limit, every page of the device (64 pages in 2048 blocks give 131072), bounds the loop
    // whatever the scheme answers.
    for (u32 n = 0; n < m_bb_mgr_p->BB_TableGetNumPages() && n < limit; ++n) {
        int block = 0, page = 0;
        if (!m_bb_mgr_p->BB_TableQueryPage(static_cast<int>(n), block, page)) break;
        u32 dieBlocks[4], dieIdx[4];
        BlockNumTranslate(static_cast<u32>(block), nullptr, dieBlocks, dieIdx);
        SwitchToDie(dieIdx[0], nullptr);
        if (!SafetyIdCheck(static_cast<u32>(block), nullptr)) break;
        // Selected again so that the page read does not depend on which die the ID check leaves
        // selected.
        SwitchToDie(dieIdx[0], nullptr);
        if (!SchemePageRead(static_cast<u32>(block), dieBlocks, static_cast<u32>(page), kAddSetShortFailed,
                            kAddSetTableFailed))
            break;
        for (u32 w = 0; w < m_PageSize; ++w) {
            m_nand_api_p->SetDataPins(0xFFFF, true);
            // One GangRead clocks a word out of all sockets at once; each socket's own word is
            // then taken from its data register. A word 0x12AB at w = 3 lands as 0x12 in byte 6
            // and 0xAB in byte 7.
            GangRead();
            // Held as the target's memory holds a word: big-endian bytes.
            for (int i = 0; i < 4; ++i) store_be16(bytesOf[i] + 2 * w, port::Read16(m_DutDataReg[i]));
        }
        if (!m_bb_mgr_p->BB_TableAnalyzeResult(static_cast<int>(n), bufs)) break;
    }
}

// Walks every block of every die and lets the scheme judge its check pages. Unlike the table scan
// it keeps no copy per socket: the hardware compares each word with the scheme's expected value
// under its mask, and only the compare results are stored, one u16 per word.
void StdNand::ScanPageCheck() {
    const u32 bytes = m_PageSize * 2;
    HostBuffer data(m_flash_api_p, bytes);
    if (!data) Throw(ERR_RUNTIME, __LINE__, "NO enough memory for pcompdata\n");
    HostBuffer mask(m_flash_api_p, bytes);
    if (!mask) Throw(ERR_RUNTIME, __LINE__, "NO enough memory for pcompmask\n");
    HostBuffer result(m_flash_api_p, bytes);
    if (!result) Throw(ERR_RUNTIME, __LINE__, "NO enough memory for pcompresult\n");
    u16* expected = data.as<u16>();
    u16* masks = mask.as<u16>();
    u16* results = result.as<u16>();
    u32 hitCounter = 0;
    bool stop = false;
    for (u32 d = 0; d < DieCount() && !stop; ++d) {
        SwitchToDie(d, nullptr);
        const NandDieInfo& die = m_die_info_p[d];
        // LastBlock is inclusive, hence <=; the test against m_DevBlocks cuts off a die record
        // that reaches past the device.
        for (u32 b = die.FirstBlock; b <= die.LastBlock && b < m_DevBlocks && !stop; ++b) {
            // The ID check gets the running hit count by pointer, so hits found on earlier pages
            // carry over from block to block and die to die.
            if (!SafetyIdCheck(b, &hitCounter, (m_parms_p->BusFlags & (1u << 17)) != 0)) {
                stop = true;
                break;
            }
            u32 dieBlocks[4];
            BlockNumTranslate(b, nullptr, dieBlocks, nullptr);
            const int blk = static_cast<int>(b);
            for (u32 n = 0; n < m_PagesPerBlock && n < m_bb_mgr_p->BB_MarkGetNumPages(blk); ++n) {
                int page = 0;
                // Fills in the page number together with the expected words and masks, so it has
                // to run before the page is opened and compared.
                m_bb_mgr_p->BB_MarkQueryPage(static_cast<int>(n), blk, page, expected, masks);
                if (!SchemePageRead(b, dieBlocks, static_cast<u32>(page), kAddSetShortFailedCheck,
                                    kAddSetCheckFailed))
                    break;
                for (u32 w = 0; w < m_PageSize; ++w) {
                    // Expected value and mask must be in place before the read, since GangRead
                    // returns the result of comparing against them.
                    CompareSet(expected[w], masks[w]);
                    m_nand_api_p->SetDataPins(0xFFFF, true);
                    results[w] = GangRead();
                }
                const u32 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(static_cast<int>(n), blk, results);
                // The low byte of r marks a hit, the bits from 8 up name sockets. With sockets 0xF
                // active, r = 0x0001 adds one hit and goes on, while r = 0x0201 adds one hit and
                // ends the whole scan; socket bits of inactive sockets are ignored.
                if (r & 0xFF) ++hitCounter;
                if ((r >> 8) & theLM_Phapi.ActiveDUTMaskGet()) {
                    stop = true;
                    break;
                }
            }
        }
    }
}

// Runs the scan the mark style asks for and turns its result into one of three answers: done (info
// filled by the scheme), stopped, or default, which leaves the scan to the caller. Styles other
// than TABLE and PAGECHECK return default before the device is touched.
StdNand::ScanOutcome StdNand::ScanBySchemeStyle(u8* info) {
    if (m_BBMarkStyle != BBMARK_TABLE && m_BBMarkStyle != BBMARK_PAGECHECK) return kScanDefault;
    CeSet(0);
    if (m_BBMarkStyle == BBMARK_TABLE) ScanTable();
    else ScanPageCheck();
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    // Checked before the scheme is asked, because the scan itself can take sockets out; with none
    // left there is nothing to report on.
    if (!active) {
        port::dbgprintf("No active sockets left!\n");
        return kScanStopped;
    }
    if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
        port::dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        return kScanDone;
    }
    // From 2 upwards, a scheme without a usable answer is not fatal: the device is reset and the
    // caller falls back to the default scan, unless the reset fails. Below 2, all sockets still
    // active are failed with BB_CHECK.
    if (m_BBDetection >= 2) {
        EventLog(m_flash_api_p, "Use BBMARK_DEFAULT BB mark style As error met\n");
        return ResetDevice() ? kScanStopped : kScanDefault;
    }
    EventLog(m_flash_api_p, "BB mark style As error met\n");
    MisCompare(BB_CHECK, static_cast<u8>(active), 0, 0);
    return kScanStopped;
}
