// Scheme "Skip Brisvold": the plain skip from block 0, and in page 15 of each
// socket's first good block a page listing the socket's bad blocks between
// two magic words, with a 32-bit CRC of the main area in the spare area. A
// socket with three or more bad blocks among blocks 0 to 3 is refused. The
// layout is that of an 8-bit bus; on a wider bus it still counts the main
// area in bus words as if they were bytes.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Skip_Brisvold : public BadBlockMgr {
public:
    BBMgr_Skip_Brisvold(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                        u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_Skip_Brisvold() override;

    static constexpr u32 kListPage = 15;
    u32 ListCount(int dut) const { return m_list_count[dut]; }

private:
    u32 ListMainBytes() const { return m_page_size; }  // the layout's main area
    u32 ListEntriesFit() const;
    void ListPageBuild(int dut);
    void BuffersFree();

    u8* m_bad_hi[4] = {};
    u8* m_bad_lo[4] = {};
    u8* m_bad_list[4] = {};  // 16-bit block numbers, big-endian
    u32 m_magic_head = 0;
    u32 m_magic_tail = 0;
    u8* m_list_page[4] = {};
    u32 m_list_count[4] = {};
};
