#include "partition/VeqNoMapScheme.h"

#include <cstdint>

VeqNoMapScheme::VeqNoMapScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                               u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_file(file) {
    for (const auto& row : findNumBootBlocks)
        if (row[0] == m_page_size && row[1] == m_pages_per_blk) {
            m_boot_blocks = row[2];
            m_boot_spare = row[3];
            break;
        }
    if (m_boot_blocks == 0) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, "Device with these parameters is not found in table");
        return;
    }
    for (u32*& map : m_blk_map) map = new u32[m_boot_blocks];
}

VeqNoMapScheme::~VeqNoMapScheme() {
    for (u32*& map : m_blk_map) {
        delete[] map;
        map = nullptr;
    }
}

void VeqNoMapScheme::Initialize() {
    BadBlockMgr::Initialize();
    SettingsRead();
    // Only the blocks below the zone are programmed; the lists are not updated.
    for (u32 b = m_boot_blocks - m_boot_spare; b < m_dev_blocks; ++b)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
}

u32 VeqNoMapScheme::ListedBelow(int dut, u32 end) const {
    u32 n = 0;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
        if (m_bad_blk_list[dut][k].bad_blk < end) ++n;
    return n;
}

u32 VeqNoMapScheme::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    for (int i = 0; i < 4; ++i) {
        const bool rejected = TooManyBadBlocks(i);
        if (rejected && m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
        MapBuild(i, !rejected);
    }
    return result;
}

void VeqNoMapScheme::MapBuild(int dut, bool withReplacements) {
    u32* map = m_blk_map[dut];
    if (!map) return;
    for (u32 j = 0; j < m_boot_blocks; ++j) map[j] = j;
    if (!withReplacements) return;
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    const std::int64_t zone = m_boot_blocks - m_boot_spare;
    for (u32 k = 0; k < listed; ++k) {
        const u32 j = list[k].bad_blk;
        // A block listed twice keeps the replacement of its first entry.
        if (j >= zone || map[j] != j) continue;
        std::int64_t r = std::int64_t{m_boot_blocks} - 1 - k;
        for (u32 e = listed; e-- > 0;)
            if (list[e].bad_blk >= r && list[e].bad_blk < m_boot_blocks) --r;
        if (r < zone) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, "Too many bad blocks in Device");
            return;
        }
        map[j] = u32(r);
    }
}

void VeqNoMapScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= m_boot_blocks) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return;
    }
    for (int i = 0; i < 4; ++i) phys[i] = m_blk_map[i] ? m_blk_map[i][log] : log;
}

u32 VeqNoMapScheme::NumBlocksProgGet() {
    const u32 below = m_boot_blocks - m_boot_spare;
    return m_img_blocks < below ? m_img_blocks : below;
}

u32 VeqNoMapScheme::NumBlocksReadGet() { return NumBlocksProgGet(); }
