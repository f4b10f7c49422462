#include "PartitionMapScheme.h"

PartitionMapScheme::PartitionMapScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset, const char* file)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_unit(file) {}

PartitionMapScheme::~PartitionMapScheme() {
    FreePartitionMaps(m_api_p, m_blk_map);
    if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}

void PartitionMapScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    TranslateByMaps(m_blk_map, m_dev_blocks, log, phys);
}

u32 PartitionMapScheme::NumBlocksProgGet() { return m_dev_blocks; }

u32 PartitionMapScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
    return 0;
}

u32 PartitionMapScheme::HasSpecialBBmark() { return 1; }
u16* PartitionMapScheme::GetSpecialBBmark() { return m_special_bbmark; }
