#include "BBMgr_SkipMapped.h"

#include <cstdio>
#include <cstring>

BBMgr_SkipMapped::BBMgr_SkipMapped(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                   u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                   u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                 die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_main_bytes(m_mainarea_sz_bytes),
      m_spare_bytes(m_spare_sz_bytes),
      m_page_total_bytes(m_main_bytes + m_spare_bytes),
      m_block_bytes(m_pages_per_blk * m_page_total_bytes),
      m_blk_map{},
      m_xlat{} {}

BBMgr_SkipMapped::~BBMgr_SkipMapped() {
    for (u32*& map : m_blk_map) {
        if (map) m_api_p->MemFree(map);
        map = nullptr;
    }
}

u32 BBMgr_SkipMapped::NumBlocksProgGet() { return m_dev_blocks; }
u32 BBMgr_SkipMapped::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_SkipMapped::MapEntry(int dut, u32 log) const {
    return m_blk_map[dut] && log < m_dev_blocks ? m_blk_map[dut][log] : kUnmapped;
}

u32 BBMgr_SkipMapped::AddressedBlock(int dut, u32 log) const {
    const u32 p = MapEntry(dut, log);
    return p == kUnmapped ? log : p;
}

void BBMgr_SkipMapped::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) phys[i] = MapEntry(i, log);
}

void BBMgr_SkipMapped::MapsAllocate(u16 line, const char* file) {
    for (u32*& map : m_blk_map) {
        if (map) continue;
        map = static_cast<u32*>(m_api_p->MemAlloc(4 * m_dev_blocks));
        if (!map) m_api_p->ErrorThrow(ERR_RUNTIME, line, file, "Memory allocation failed: block map");
    }
}

void BBMgr_SkipMapped::MapsBuild() {
    for (u32* map : m_blk_map) std::memset(map, 0xFF, 4 * size_t(m_dev_blocks));
    const u32 mapped = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    for (u32 b = 0; b < mapped; ++b) {
        BBMgr_Skip::BlockNumTranslate(b, m_xlat, 0);
        for (int i = 0; i < 4; ++i) m_blk_map[i][b] = m_xlat[i];
    }
}

u32 BBMgr_SkipMapped::MappedPageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 r = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    int unmapped = 0;
    for (int i = 0; i < 4; ++i)
        if (MapEntry(i, blk) == kUnmapped) {
            data[i] = nullptr;
            ++unmapped;
        }
    // The engine sends one image pointer to every socket; sockets that differ
    // need the per-socket form.
    if (unmapped == 4) {
        mode = DATA_MODE_IMAGE;
    } else if (unmapped != 0) {
        mode = DATA_MODE_BUFFERS;
    }
    return r;
}

u32 BBMgr_SkipMapped::RejectTableBlockSharing() {
    if (m_dev_blocks < 2) return 0;
    const u32 active = theLM_Phapi.ActiveDUTMaskGet();
    const u32 firstTable = m_dev_blocks - 2;
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !m_blk_map[i]) continue;
        const u32 tables[2] = {AddressedBlock(i, firstTable), AddressedBlock(i, firstTable + 1)};
        for (u32 b = 0; b < firstTable; ++b) {
            const u32 p = m_blk_map[i][b];
            if (p != tables[0] && p != tables[1]) continue;
            if (!m_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, b)) continue;
            char text[96];
            std::snprintf(text, sizeof text, "Image block %u lands on table block %u on Skt%u", unsigned(b),
                          unsigned(p), unsigned(SocketNumChange(u32(i) + 1)));
            m_api_p->EvtLogWrite(text);
            if (m_api_p->DutFail(READ, u8(1u << i), p << 12, 1) == 0) return 1;
            break;
        }
    }
    return 0;
}
