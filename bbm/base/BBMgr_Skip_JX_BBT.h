// Scheme "Skip_JX_BBT": the plain skip map, and per socket two copies of a
// bad block table (a header page and a table page each, every page with a
// 16-bit code per eighth of its main area) in the two highest good blocks,
// as logical blocks N - 1 (copy 1) and N - 2 (copy 2).
#pragma once
#include "BBMgr_SkipMapped.h"

class BBMgr_JX_BBT : public BBMgr_SkipMapped {
public:
    static constexpr u32 kPagesPerSocket = 4;  // header and table page of each copy

    BBMgr_JX_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                 FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                 u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_JX_BBT() override;

    // Page k (0 header 1, 1 table 1, 2 header 2, 3 table 2) of socket dut in the work space.
    u8* WorkPage(int dut, u32 k) const {
        return m_workspace + (size_t(dut) * kPagesPerSocket + k) * m_page_total_bytes;
    }

private:
    void PagesReset();
    // Logical N - 1 and N - 2 to the socket's highest and second highest
    // blocks that are not listed bad.
    void TableBlocksMap();
    void TablesWrite(int dut);

    u8* m_workspace;
};
