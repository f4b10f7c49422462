#include "base/BBMgr_KvtTopBlocks.h"

#include <cstdint>
#include <cstring>

BBMgr_KvtTopBlocks::BBMgr_KvtTopBlocks(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset, u32 kvt_pages, u32 sector_spare)
    : BBMgr_SkipMapped(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_kvt(sector_spare),
      m_kvt_pages(kvt_pages),
      m_kvt_bytes(kvt_pages * m_page_total_bytes),
      m_work(nullptr),
      m_rec_kind{},
      m_rec_block{} {}

int BBMgr_KvtTopBlocks::KvtLoad(u16 line, const char* file) {
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    if (!space || size / 5 < m_kvt_bytes)
        m_api_p->ErrorThrow(ERR_WORKSPACE, line, file, "Work Space not large enough, check Database !!!");
    u8* area = static_cast<u8*>(space);
    // A short image leaves 0xFF, never bytes of an earlier job.
    std::memset(area, 0xFF, m_kvt_bytes);
    const u64 offset = u64{m_dev_blocks - kTopBlocks} * m_block_bytes;
    if (m_dev_blocks >= kTopBlocks && offset <= 0xFFFFFFFFu) {
        ImagePageInfo info;
        info.pBuf = area;
        info.pLast = area + m_kvt_bytes - 1;
        m_api_p->ImageBufGet(u32(offset), info, m_kvt_bytes);
    }
    m_work = area;
    for (u32 r = 0; r < KvtBootStructure::kRecords; ++r) {
        m_rec_kind[r] = m_kvt.RecordKind(area, r);
        m_rec_block[r] = m_kvt.RecordBlock(area, r);
    }
    return KvtBootStructure::SignatureMismatch(area);
}

void BBMgr_KvtTopBlocks::NewDevicesNotify() {
    BBMgr_SkipMapped::NewDevicesNotify();
    if (!m_work) return;
    for (int i = 0; i < 4; ++i) std::memcpy(KvtCopy(i), m_work, m_kvt_bytes);
}

u32 BBMgr_KvtTopBlocks::TopBlockFrom(int dut, u32 log) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = list ? m_bad_blk_listed[dut] : 0;
    // Each pass moves t down past the bad blocks of the range just left.
    std::int64_t t = log, hi = std::int64_t{m_dev_blocks} - 1;
    for (;;) {
        u32 n = 0;
        for (u32 k = 0; k < listed; ++k) {
            const std::int64_t b = list[k].bad_blk;
            if (b >= t && b <= hi) ++n;
        }
        if (n == 0) break;
        hi = t - 1;
        t -= n;
    }
    return t < 0 ? kUnmapped : u32(t);
}

void BBMgr_KvtTopBlocks::MapsBuildWithTop() {
    MapsBuild();
    if (m_dev_blocks < kTopBlocks) return;
    for (u32 log = m_dev_blocks; log-- > m_dev_blocks - kTopBlocks;)
        for (int i = 0; i < 4; ++i) m_blk_map[i][log] = TopBlockFrom(i, log);
}

void BBMgr_KvtTopBlocks::KvtPatch(int dut) {
    u8* copy = KvtCopy(dut);
    const std::int64_t firstAfterData = std::int64_t{m_dev_blocks} - m_blk_bad_max - kTopBlocks;
    m_kvt.Store(copy, KvtBootStructure::kBlockAt, firstAfterData < 0 ? kUnmapped : MapEntry(dut, u32(firstAfterData)));
    m_kvt.Store(copy, KvtBootStructure::kBadCountAt, m_bad_blk_listed[dut]);
    for (u32 r = 0; r < KvtBootStructure::kRecords; ++r) {
        if (m_rec_kind[r] == KvtBootStructure::kEmptyRecord || m_rec_block[r] >= m_dev_blocks) continue;
        m_kvt.RecordBlockSet(copy, r, m_blk_map[dut][m_rec_block[r]]);
    }
}

bool BBMgr_KvtTopBlocks::KvtPageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    if (!m_work || !IsTopBlock(blk) || page >= m_kvt_pages) return false;
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i)
        data[i] = MapEntry(i, blk) == kUnmapped ? nullptr : KvtCopy(i) + page * m_page_total_bytes;
    return true;
}
