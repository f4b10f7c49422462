#include "ZonedSkip.h"

#include <cstdio>

void ZonedSkip::Initialize() {
    if (m_zones == 0)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(),
                            "Device does not contain the correct number of blocks for this method");
    BadBlockMgr::Initialize();
}

void ZonedSkip::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u32 lead = LeadBlocks();
    const u32 zone = log < lead ? 0 : (log - lead) / kZoneLogicalBlocks;
    const u64 first = zone == 0 ? log : u64{log} + u64{kZoneSpareBlocks} * zone - lead;
    if (first >= m_dev_blocks) {
        // Never translated: the skip only moves further on.
        phys[0] = phys[1] = phys[2] = phys[3] = u32(first);
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, Unit(), nullptr);
        return;
    }
    SkipTranslateAll(u32(first), phys, zone * kZoneBlocks, __LINE__, Unit());
}

u32 ZonedSkip::NumBlocksProgGet() {
    const u32 blocks = m_dev_blocks - kZoneSpareBlocks * m_zones + LeadBlocks();
    return m_img_blocks < blocks ? m_img_blocks : blocks;
}

u32 ZonedSkip::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    const u32 limit = ZoneBadLimit();
    for (int i = 0; i < 4; ++i) {
        for (u32 zone = 0; zone < m_zones; ++zone) {
            const u32 lo = zone * kZoneBlocks;
            u32 n = 0;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_list[i][k].bad_blk;
                if (b >= lo && b < lo + kZoneBlocks) ++n;
            }
            if (n <= limit) continue;
            char line[96];
            std::snprintf(line, sizeof line, "Too many bad blocks in DUT%d (Zone %d: %d blks)", i + 1, int(zone),
                          int(n));
            m_api_p->EvtLogWrite(line);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            break;
        }
    }
    return result;
}
