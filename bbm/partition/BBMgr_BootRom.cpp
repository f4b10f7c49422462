#include "partition/BBMgr_BootRom.h"

#include <cstdio>

#include "codes/BootRomBch.h"
#include "codes/NrRelocTable.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Boot Rom", 0xe1, "..\\BBMgr_BootRom.cpp"};
constexpr const char* kFile = "BBMgr_BootRom";
constexpr u32 kSpareBytes = 64;
// The parity covers the first 2080 bytes of the page: a main area of at
// least 2048 bytes keeps it inside the page.
constexpr u32 kMinMainBytes = 2048;
constexpr const char* kRangeR = "the value of 'RBA area: Number of blocks' is over range!";
constexpr const char* kRangeS = "the value of 'RBA area: Start block' is over range!";
}  // namespace

BB_REGISTER_SCHEME(BBMgr_BootRom, kSchemeInfo)

BBMgr_BootRom::BBMgr_BootRom(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                             u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                             u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_rba_size(dev_blocks * 2 / 100),
      m_rba_end(dev_blocks),
      m_rba_start(dev_blocks - dev_blocks * 2 / 100),
      m_ecc_on(1),
      m_rsv_from_top(1) {}

BBMgr_BootRom::~BBMgr_BootRom() {
    BuffersFree();
    port::dbgprintf("BBMgr_BootRom: dtor\n");
}

void BBMgr_BootRom::BuffersFree() {
    for (int i = 0; i < 4; ++i) {
        if (m_repl_blk[i]) m_api_p->MemFree(m_repl_blk[i]);
        if (m_table_page[i]) m_api_p->MemFree(m_table_page[i]);
        m_repl_blk[i] = nullptr;
        m_table_page[i] = nullptr;
        m_relocated[i] = false;
    }
}

void BBMgr_BootRom::Initialize() {
    port::dbgprintf("BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n", int(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_sz * m_dev_word_size != kSpareBytes || m_mainarea_sz_bytes < kMinMainBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Only Large page devices supportted by this BBM now");

    // Every check comes before the lists change or a buffer is taken.
    u32 reserved = 0;
    if (!m_api_p->SFValueGet(m_spec_func_RBA_size, &reserved))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Missed Special Feature 'RBA area: Number of blocks'");
    // The table must end before the parity at spare byte 32.
    if (reserved > m_dev_blocks ||
        NrRelocTable::RegionBytes(reserved) > u64{m_mainarea_sz_bytes} + kBootRomEccSpareOffset)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kRangeR);
    port::dbgprintf("Number of Reserved blocks=#%d\n", int(reserved));

    u32 direction = 1;
    m_api_p->SFValueGet("Reserved block direction", &direction);
    // Blocks the area shares with programmed logical blocks would receive
    // two blocks' data, so the area starts no lower than the top R blocks.
    const u32 top = m_dev_blocks - reserved;
    u32 start = top;
    if (m_api_p->SFValueGet(m_spec_func_RBA_start, &start) && start < top)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kRangeS);

    m_rba_size = reserved;
    m_rsv_from_top = direction == 1 ? 1 : 0;
    m_rba_start = start;
    m_rba_end = m_dev_blocks;  // a start at or above the top R blocks leaves the end at the device's

    for (u32 b = top; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();

    BuffersFree();
    for (int i = 0; i < 4; ++i) {
        // At least one word: a host may answer no memory for zero bytes.
        m_repl_blk[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * (reserved ? reserved : 1)));
        m_table_page[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_repl_blk[i] || !m_table_page[i])
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "No Enough memory allocated\n");
    }
}

u32 BBMgr_BootRom::Replacement(int dut, u32 bad) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    const u32 rank = NrRelocTable::Rank(list, listed, bad);
    return m_rsv_from_top ? NrRelocTable::NthUnlistedDown(list, listed, m_rba_end, rank)
                          : NrRelocTable::NthUnlistedUp(list, listed, m_rba_start, rank);
}

u32 BBMgr_BootRom::BadBlocksReadNotify() {
    for (bool& r : m_relocated) r = false;
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    char text[96];
    for (int i = 0; i < 4; ++i) {
        const u32 listed = m_bad_blk_listed[i];
        if (listed > m_rba_size) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), int(SocketNumChange(i + 1)), int(m_rba_size));
            m_api_p->EvtLogWrite(text);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            continue;
        }
        if (!m_repl_blk[i] || !m_table_page[i]) continue;
        for (u32 k = 0; k < listed; ++k) m_repl_blk[i][k] = Replacement(i, m_bad_blk_list[i][k].bad_blk);
        if (!NrRelocTable::Write(m_table_page[i], m_page_sz_bytes, m_dev_word_size, m_bad_blk_list[i], m_repl_blk[i],
                                 listed, m_rba_end - m_rba_size))
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Not Supportted A\n");
        m_relocated[i] = true;
    }
    return result;
}

void BBMgr_BootRom::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void BBMgr_BootRom::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    bool beyond = false;
    for (int i = 0; i < 4; ++i) {
        phys[i] = log;
        if (m_relocated[i])
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k)
                if (m_bad_blk_list[i][k].bad_blk == log) {
                    phys[i] = m_repl_blk[i][k];
                    break;
                }
        beyond |= phys[i] >= m_dev_blocks;
    }
    if (beyond) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
}

u32 BBMgr_BootRom::NumBlocksProgGet() {
    const u32 usable = m_dev_blocks - m_rba_size;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 BBMgr_BootRom::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_BootRom::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (blk != 0 || page != m_pages_per_blk - 1) return 0;
    const u8* image = data[0];
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) {
        u8* table = m_table_page[i];
        NrRelocTable::ImageBytesCopy(table, image, m_page_sz_bytes, m_rba_size);
        if (m_ecc_on) {
            u8 ecc[kBootRomEccBytes];
            CalBootRomEcc(table, ecc);
            PlaceBootRomEcc(ecc, table + m_mainarea_sz_bytes, m_dev_width);
        }
        data[i] = table;
    }
    return 0;
}

// The image page itself: reads compare against the window, not the table.
u32 BBMgr_BootRom::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
}
