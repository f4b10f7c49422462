// Scheme "Skip_iMX51_2Kpage": the plain skip map over the whole device,
// list 1 edited by up to 16 partitions given in bytes, and per socket two
// flash bad block table pages with their 8-byte BCH code: the main table
// ("Bbt0") in page 0 of the last block, the mirror ("1tbB") in page 0 of the
// block before it, whatever those blocks' state.
#pragma once
#include "BBMgr_SkipMapped.h"

class BBMgr_Skip_iMX51_2Kpage : public BBMgr_SkipMapped {
public:
    static constexpr u32 kMaxPartitions = 16;
    static constexpr u32 kTableBlocks = 2048;  // what the 512 table bytes describe

    BBMgr_Skip_iMX51_2Kpage(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                            u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                            u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_Skip_iMX51_2Kpage() override;

    // Socket dut's table pages in the table buffer (null before Initialize).
    const u8* MirrorPage(int dut) const { return m_bbt_buf ? m_bbt_buf + dut * 2 * m_page_total_bytes : nullptr; }
    const u8* MainPage(int dut) const { return m_bbt_buf ? MirrorPage(dut) + m_page_total_bytes : nullptr; }

private:
    u8* PageOf(int dut, bool mirror) { return m_bbt_buf + (dut * 2 + (mirror ? 0 : 1)) * m_page_total_bytes; }
    void ReadPartitions();
    void EditProgramList();
    void TablePagesReset();
    // Pattern, version and code of a page whose table bytes are in place.
    void TablePageSeal(u8* page, bool mirror);

    u8* m_bbt_buf;
    u32 m_part_start[kMaxPartitions];
    u32 m_part_end[kMaxPartitions];
    u32 m_part_length[kMaxPartitions];
    u32 m_part_size[kMaxPartitions];
    u32 m_part_count;
    const char* m_part_count_name;
    const char* m_part_length_name[kMaxPartitions];
    const char* m_part_start_name[kMaxPartitions];
    const char* m_part_end_name[kMaxPartitions];
};
