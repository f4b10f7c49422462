// Checks of the image data before programming: free pages that need not be
// sent, and bad block marks that the image must not carry.
#include <algorithm>
#include <cstdio>

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "EventLog.h"
#include "stdnand.h"
#include "stdnand_steps.h"

// Examines image pages before they go to the device. CheckBlockFreePages records which pages hold
// only 0xFF and where a block's erased tail begins, in arrays that ReadSkipSettings allocates and
// presets. Separately, ImageMarkCheck picks the pages where a bad block mark would sit and passes
// them to CheckImageBadBlkmark with the table chosen by ImageMarkTable. With a table, TableSaysBad
// decides; without one, a single spare position is tested. A mark found in the image is logged and
// raised as a runtime error.
static bool AllErased(const u8* p, u32 bytes) {
    return std::all_of(p, p + bytes, [](u8 b) { return b == 0xFF; });
}

u32 StdNand::CheckBlockFreePages(ImagePageInfo& info, u32 block) {
    // Blocks are analysed once, on the first pass in ascending order; later
    // passes reuse the result (the mark moves on by one per block seen again).
    if (m_FreePagesAnalysedTo >= 0 && block < static_cast<u32>(m_FreePagesAnalysedTo)) {
        ++m_FreePagesAnalysedTo;
        return 1;
    }
    m_FreePagesAnalysedTo = static_cast<s32>(block);
    if (!(m_bSkipFreePages || m_bSkipLastFreeSpace) || !m_pPageFreeStatus || block >= m_ImgBlocks) return 1;
    const u32 base = block * m_PagesPerBlock;
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        StdNandPage pg;
        pg.words = m_bb_mgr_p->NumWordsProgPerPageGet(block, p);
        m_bb_mgr_p->PageDataGet(block, p, pg.mode, pg.data, info);
        // Only image pages can be marked free; a page in another mode, or one without data, keeps
        // its 0 bit. With 64 pages per block, page 3 of block 2 is page 131, which is bit 3 of
        // byte 16.
        if (pg.mode == DATA_MODE_IMAGE && pg.data[0] && AllErased(pg.data[0], pg.words * WordBytes()))
            m_pPageFreeStatus[(base + p) / 8] |= static_cast<u8>(1u << ((base + p) % 8));
    }
    if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage) {
        // Walks back from the last page and overwrites the entry at each free page, so the first
        // page of the tail remains. With 64 pages and 60 to 63 free it stores 63, 62, 61, 60 and
        // stops at 59. If the last page holds data, the entry keeps its preset 0xFFFF.
        for (u32 p = m_PagesPerBlock; p-- > 0;) {
            if (!(m_pPageFreeStatus[(base + p) / 8] & (1u << ((base + p) % 8)))) break;
            store_be16(m_pBlockLastFreeSpaceBgnPage + 2 * block, static_cast<u16>(p));
        }
    }
    return 1;
}

// Null tells CheckImageBadBlkmark to test the single mark offset instead. A table supplied by the
// scheme wins over the 16-bit small page default.
const u16* StdNand::ImageMarkTable(u32 words) {
    if (m_bb_mgr_p->HasSpecialBBmark()) return m_bb_mgr_p->GetSpecialBBmark();
    if (m_DataWidth == 16 && words < 1024) return default_BBmark_16bitsmallpage;
    return nullptr;
}

void StdNand::ImageMarkCheck(u32 block, u32 page, const StdNandPage& pg) {
    if (!m_bCheckImageBBMark || m_bImageProgrammed) return;
    const u32 marks = GetBBMarkPages(static_cast<int>(block));
    for (u32 n = 0; n < marks; ++n)
        if (GetRealBBMarkPage(static_cast<int>(block), static_cast<int>(n)) == page) {
            CheckImageBadBlkmark(pg.words, pg.data, pg.mode, block, page, ImageMarkTable(pg.words));
            return;
        }
}

namespace {
// Walks a special mark table over one buffer's spare area; true = the image
// carries a mark. entries = the entries walked (the deciding one counted).
bool TableSaysBad(const u16* table, const u8* spare, u32 spareBytes, bool byteBus, u32* entries) {
    bool reachedOr = false;
    *entries = 0;
    // One erased AND position clears the page at once, and one programmed OR position condemns it
    // at once. Running out of entries means a mark only if no OR entry was met.
    for (u32 i = 0; table[i] != BBMK_END; ++i) {
        ++*entries;
        // Entry i stands for spare byte i on an 8-bit bus and for word i otherwise, so entry 5 is
        // read at byte 5 or at byte 10.
        const u32 at = byteBus ? i : 2 * i;
        // Words past the page read as erased.
        const u16 word = at + 1 < spareBytes ? load_be16(spare + at)
                         : at < spareBytes   ? static_cast<u16>((spare[at] << 8) | 0xFF)
                                             : 0xFFFF;
        const u8 byte0 = static_cast<u8>(word >> 8);
        const u8 low = byteBus ? byte0 : static_cast<u8>(word);
        const u16 code = table[i];
        bool erased;
        if (code == BBMK_AND_WORD || code == BBMK_OR_WORD) erased = word == 0xFFFF;
        else if (code == BBMK_AND_LOW || code == BBMK_OR_LOW) erased = low == 0xFF;
        else if (code == BBMK_AND_HIGH || code == BBMK_OR_HIGH) erased = byte0 == 0xFF;
        else continue;
        const bool isOr = code == BBMK_OR_WORD || code == BBMK_OR_LOW || code == BBMK_OR_HIGH;
        if (isOr) reachedOr = true;
        if (!isOr && erased) return false;
        if (isOr && !erased) return true;
    }
    return !reachedOr;
}
}  // namespace

void StdNand::CheckImageBadBlkmark(u32 words, u8* const* data, DATA_MODE_E mode, u32 block, u32 page,
                                   const u16* table) {
    if (m_bImageProgrammed || words <= m_MainSize) return;
    const u32 wb = WordBytes();
    const u32 spareOffset = m_MainSize * wb;
    const u32 spareBytes = (words - m_MainSize) * wb;
    const bool byteBus = m_DataWidth == 8;
    char text[200];
    for (int k = 0; k < 4; ++k) {
        const u8* buf = data[k];
        // In image mode data[0] is the only buffer tested. Otherwise k selects the socket, printed
        // as 4 - k, so k = 0 is shown as socket 4.
        if (mode == DATA_MODE_IMAGE && k > 0) break;
        if (!buf) continue;
        const u8* spare = buf + spareOffset;
        if (table) {
            u32 n = 0;
            if (!TableSaysBad(table, spare, spareBytes, byteBus, &n)) continue;
            if (mode == DATA_MODE_IMAGE)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL i =  %d\n", block,
                              page, n);
            else
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark != NULL i =  %d\n",
                              block, page, 4 - k, n);
            m_flash_api_p->EvtLogWrite(text);
            Throw(ERR_RUNTIME, __LINE__, text);
            return;
        }
        u32 adjusted = 0;
        bool bad;
        if (byteBus) {
            adjusted = m_BadBlkmarkOffset;
            bad = adjusted < spareBytes && spare[adjusted] != 0xFF;
        } else if (m_bUse8BitBadBlockMarking) {
            // With offset 5 the byte tested is 10, or 11 when the host swaps bytes.
            adjusted = 2u * m_BadBlkmarkOffset + (m_flash_api_p->HostOptionGet(HOST_OPT_BYTE_SWAP) ? 1 : 0);
            bad = adjusted < spareBytes && spare[adjusted] != 0xFF;
        } else {
            const u32 at = 2u * m_BadBlkmarkOffset;
            // Bits set in the compare mask are ignored: with mask 0xFF00 the word 0x12FF becomes
            // 0xFFFF and passes, while 0xFF12 does not and counts as a mark.
            bad = at + 1 < spareBytes && (load_be16(spare + at) | m_BBMarkCompMask) != 0xFFFF;
        }
        if (!bad) continue;
        EventLog(m_flash_api_p, "Datafile has invalid bad block mark: blk=%d, page=%d\n", block, page);
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking ? 1 : 0, adjusted, m_BadBlkmarkOffset);
        m_flash_api_p->EvtLogWrite(text);
        Throw(ERR_RUNTIME, __LINE__, text);
        return;
    }
}
