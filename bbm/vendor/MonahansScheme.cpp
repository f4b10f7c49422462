/*
 * Relocates bad blocks into a reserved area and stores the relocation table in the last page of
 * block 0. Initialize fixes the size and end of that area and allocates a replacement list and a
 * table page per socket. BadBlocksReadNotify fills both from the bad block lists and sets
 * m_relocated, after which BlockNumTranslate redirects listed blocks and PageDataGet hands out the
 * table pages. The sector helpers at the end write codes and filler into a page's spare area.
 */
#include "vendor/MonahansScheme.h"

#include <cstdio>
#include <cstring>

#include "codes/MonahansSectorCodes.h"
#include "codes/NrRelocTable.h"
#include "console.h"

namespace {
constexpr u32 kSpareBytes = 64;
constexpr u32 kSectorBytes = 512;
constexpr u32 kCodeSpareOffset = 40;
// Pages of block 0 below the table page that the force-fill setting leaves
// erased.
constexpr u32 kForcedPages = 23;
constexpr const char* kReservedSetting = "MON: Number of Reserved blocks";
constexpr const char* kNextSetting = "MON: Next Block of Reserved Area";
constexpr const char* kForceSetting = "MON: Force filling FF to reserved bad block tables";
}  // namespace

MonahansScheme::MonahansScheme(const char* name, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                               u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                               u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_name(name),
      m_reserved_blks(16),
      m_reserved_next(dev_blocks),
      m_force_ff(0) {}

MonahansScheme::~MonahansScheme() {
    BuffersFree();
    port::dbgprintf("%s: dtor\n", m_name);
}

// Serves the destructor and a repeated Initialize. m_relocated has to fall together with the
// lists, because BlockNumTranslate reads m_repl_blk wherever the flag is set.
void MonahansScheme::BuffersFree() {
    for (int i = 0; i < 4; ++i) {
        if (m_repl_blk[i]) m_api_p->MemFree(m_repl_blk[i]);
        if (m_table_page[i]) m_api_p->MemFree(m_table_page[i]);
        m_repl_blk[i] = nullptr;
        m_table_page[i] = nullptr;
        m_relocated[i] = false;
    }
}

void MonahansScheme::Initialize() {
    port::dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", m_name, int(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_sz * m_dev_word_size != kSpareBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name, "Only Large page devices supportted by this BBM now");

    u32 reserved = 16;
    if (!m_api_p->SFValueGet(kReservedSetting, &reserved))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name, "Missed Special Feature 'MON: Number of Reserved blocks'");
    // A larger value would wrap the subtractions from m_dev_blocks, here in the selection loop and
    // in NumBlocksProgGet.
    if (reserved > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name,
                            "the value of 'MON: Number of Reserved blocks' is over range!");
    if (NrRelocTable::RegionBytes(reserved) >= m_mainarea_sz_bytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name, "No Enough space for the BB table\n");
    // Must be stored before the check of the next block below, which calls NumBlocksProgGet and so
    // depends on it.
    m_reserved_blks = reserved;
    port::dbgprintf("Number of Reserved blocks=#%d\n", int(reserved));

    m_update_ecc = 0;
    u32 spare = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare) && spare != 0) {
        m_update_ecc = 1;
        port::dbgprintf("Need to Update ECC field\n");
    }
    VariantSettingsRead();
    u32 force = 0;
    // Only the value 1 switches the setting on; anything else leaves m_force_ff as it stood.
    if (m_api_p->SFValueGet(kForceSetting, &force) && force == 1) m_force_ff = 1;

    // Replacements come from T - R .. T - 1: an area reaching below the
    // programmed blocks would give one block two blocks' data.
    u32 next = m_reserved_next;
    // Testing next < reserved first keeps the subtraction from wrapping. With 16 reserved and 1008
    // programmed blocks, 1024 is the lowest value accepted; with 500 programmed blocks it is 516.
    if (m_api_p->SFValueGet(kNextSetting, &next) && (next < reserved || next - reserved < NumBlocksProgGet()))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name,
                            "the value of 'MON: Next Block of Reserved Area' is over range!");
    m_reserved_next = next;

    // With 1024 blocks and 16 reserved, blocks 1008 to 1023 leave the program list.
    for (u32 b = m_dev_blocks - reserved; b < m_dev_blocks; ++b)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();

    BuffersFree();
    for (int i = 0; i < 4; ++i) {
        // At least one word: a host may answer no memory for zero bytes.
        m_repl_blk[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * (reserved ? reserved : 1)));
        m_table_page[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_repl_blk[i] || !m_table_page[i])
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_name, "No Enough memory allocated\n");
        std::memset(m_table_page[i], 0xFF, m_page_sz_bytes);
    }
}

// Depends on nothing but the socket's list, the block's rank in it and m_reserved_next, so an
// added bad block can move the replacements of others. The list must be complete before this is
// called.
u32 MonahansScheme::Replacement(int dut, u32 bad) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    return NrRelocTable::NthUnlistedDown(list, listed, m_reserved_next, NrRelocTable::Rank(list, listed, bad));
}

u32 MonahansScheme::BadBlocksReadNotify() {
    // Cleared first, so that a socket rejected below, or a failure of the base call, leaves no
    // stale relocation in use.
    for (bool& r : m_relocated) r = false;
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    char text[96];
    for (int i = 0; i < 4; ++i) {
        const u32 listed = m_bad_blk_listed[i];
        // This also guards the loop below: m_repl_blk has room for m_reserved_blks entries, and a
        // longer list would write past its end.
        if (listed > m_reserved_blks) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), int(SocketNumChange(i + 1)), int(m_reserved_blks));
            m_api_p->EvtLogWrite(text);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            continue;
        }
        if (!m_repl_blk[i] || !m_table_page[i]) continue;
        for (u32 k = 0; k < listed; ++k) m_repl_blk[i][k] = Replacement(i, m_bad_blk_list[i][k].bad_blk);
        if (!NrRelocTable::Write(m_table_page[i], m_page_sz_bytes, m_dev_word_size, m_bad_blk_list[i], m_repl_blk[i],
                                 listed, m_reserved_next - m_reserved_blks))
            port::dbgprintf("Not Supportted A\n");
        m_relocated[i] = true;
    }
    return result;
}

void MonahansScheme::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void MonahansScheme::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    bool beyond = false;
    for (int i = 0; i < 4; ++i) {
        phys[i] = log;
        // A socket without a valid relocation maps one to one, as does a block that is not listed.
        // Replacement k belongs to list entry k, so both arrays must keep the same order.
        if (m_relocated[i])
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
                if (m_bad_blk_list[i][k].bad_blk == log) {
                    phys[i] = m_repl_blk[i][k];
                    break;
                }
        // Collected over all sockets and raised once after phys is complete. It covers a logical
        // block past the device as well as a replacement from a reserved area set to end above it.
        beyond |= phys[i] >= m_dev_blocks;
    }
    if (beyond) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_name, nullptr);
}

// The reserve is never programmed as image: 1024 image blocks on a 1024-block device with 16
// reserved give 1008, while a 500-block image stays at 500.
u32 MonahansScheme::NumBlocksProgGet() {
    const u32 usable = m_dev_blocks - m_reserved_blks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 MonahansScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 MonahansScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_name, nullptr);
        return 0;
    }
    ImagePageDataGet(blk, page, mode, data, info, m_name);
    if (blk != 0) return 0;
    const u32 table = m_pages_per_blk - 1;
    // Blocks of fewer pages than the reserved tables span keep the table page
    // and leave every page below it to the setting.
    const u32 forced_first = table > kForcedPages ? table - kForcedPages : 0;
    if (page == table) {
        // Kept apart because the first round replaces data[0] with a table page.
        const u8* image = data[0];
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) {
            u8* t = m_table_page[i];
            NrRelocTable::ImageBytesCopy(t, image, m_page_sz_bytes, m_reserved_blks);
            // Comes after the image bytes are merged, so that the spare is written for the page's
            // final content.
            if (m_update_ecc) TableSpareWrite(t);
            data[i] = t;
        }
    } else if (page >= forced_first && m_force_ff) {
        // Null data on all sockets leaves these pages erased, whatever the image holds there.
        data[0] = data[1] = data[2] = data[3] = nullptr;
    }
    return 0;
}

// The image page itself: reads compare against the window, not the table.
u32 MonahansScheme::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
}

void MonahansScheme::MonahansCode(const u8* sector, u8* code, u32 word_size) {
    ECC_Monahans_6BYTE(sector, code, word_size);
}

// Puts one code per 512-byte sector into the spare, one behind another from offset 40, and stops
// before a code that would cross the spare's end. Word sizes other than 1 and 2 leave the page
// untouched.
void MonahansScheme::SectorCodesWrite(u8* page, SectorCodeFn code, bool exchange) const {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) return;
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < m_mainarea_sz_bytes / kSectorBytes; ++k) {
        const u32 at = kCodeSpareOffset + kMonahansCodeBytes * k;
        if (at + kMonahansCodeBytes > m_spare_sz_bytes) break;
        u8 c[kMonahansCodeBytes];
        code(page + kSectorBytes * k, c, m_dev_word_size);
        // With exchange set, b ^ 1 swaps the bytes of each pair, giving the order 1, 0, 3, 2 and
        // so on; this needs an even code length.
        for (u32 b = 0; b < kMonahansCodeBytes; ++b) spare[at + b] = c[exchange ? b ^ 1u : b];
    }
}

// Fills the upper 8 bytes of each sector's 16-byte spare slot, for sector 2 bytes 40 to 47. That
// overlaps the codes of SectorCodesWrite, so a fill made after it would erase them.
void MonahansScheme::SectorSparesFill(u8* page) const {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) return;
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < m_mainarea_sz_bytes / kSectorBytes && 16 * k + 16 <= m_spare_sz_bytes; ++k)
        std::memset(spare + 16 * k + 8, 0xFF, 8);
}
