// Scheme "Multi-Partition w NFC an BBT": the partitions of Generic Multiple
// Partition with the mark table of NFC MPF, and per socket one flash bad
// block table sector ("Bbt0", Reed-Solomon coded) written over page 0 of
// every block of the last partition. Initial bad blocks are filled with zeros.
#pragma once
#include "base/QmpPartitionScheme.h"

class BBMgr_NFC_GMPF_LinBBT : public QmpPartitionScheme {
public:
    BBMgr_NFC_GMPF_LinBBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                          u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                          u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    // Every socket's map entry; one at or past the device stops with 40.
    void BlockNumTranslate(u32 log, u32 phys[4], u32 start) override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 FillBadBlocksWithZeros() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_NFC_GMPF_LinBBT() override;

    // First block that carries the table in page 0; the device's block count
    // when only the first slot's partition is the last one.
    u32 TableStart() const { return m_table_start; }

private:
    void BuildTablePage(int dut);
    u32 MapBlocks();

    u16* m_nfc_bbmark;  // module heap, 64 entries
    u32 m_table_start = 0;
    u8* m_table_page[4] = {};   // host heap, one page per DUT index
    u8* m_symbol_work[4] = {};  // host heap, the code's symbols of a page
};
