// Scheme "Multiple Partition Uboot": the partitions of Generic Multiple
// Partition, and per socket a flash bad block table in page 0 of the last two
// device blocks (main table and mirror) whose 528-byte sectors each carry
// their own Reed-Solomon code. A socket with a bad block among the last four
// blocks is rejected; in the page-check scan style the scheme finds the bad
// blocks itself.
#pragma once
#include <memory>

#include "base/BBMgr_GenericMPF.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    BBMgr_MPF_Uboot(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 BB_QueryStyle() override;
    u32 BB_InitialHandleBBMark() override;
    u32 BB_MarkQueryPage(int n, int blk, int& page, u16* expected, u16* mask) override;
    u32 BB_MarkAnalyzePageResult(int n, int blk, u16* result) override;
    u32 BB_MarkGetNumPages(int blk) override;
    u32 BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MPF_Uboot() override;

    // Table kinds: m_dev_blocks minus the table block.
    static constexpr int kMainTable = 1;    // "Bbt0" in the last block
    static constexpr int kMirrorTable = 2;  // "1tbB" in the one before

    virtual void GetBlankPage(DATA_MODE_E& mode, u8* data[4]);
    // Every socket's table page of this kind, built afresh (mode 1).
    virtual void GetBBTable(int kind, DATA_MODE_E& mode, u8* data[4]);
    // One page of 0xFF with the kind's pattern at the main area's end and
    // the listed blocks' entries cleared; not yet coded or interleaved.
    virtual void GenerateBBTable(int kind, u8* page, const BadBlkTable* list, int count);
    // Each sector's code into the spare area, then the page interleaved.
    virtual void InsertECCInPage(u8* page);
    // Sector s's 519 covered bytes: its 512 main bytes and spare bytes 16s to 16s + 6.
    virtual void PopulateSubPageBuffer(int s, const u8* page, u8* covered);
    // Bytes 7 to 15 of a sector's spare image to its spare bytes 16s + 7 to 16s + 15.
    virtual void CopyECCToPageBuffer(int s, u8* page, const u8* spare16);
    // Main area then spare area turned into sectors of 512 main and 16 spare bytes.
    virtual void RearrangePageBuffer(u8* page);

private:
    u32 PageBytes() const { return m_page_sz_bytes; }
    u32 MainBytes() const { return m_mainarea_sz_bytes; }
    // Sectors of 528 bytes the page holds whole.
    u32 Sectors() const;
    u32 TableBlock(int kind) const { return m_dev_blocks - u32(kind); }

    std::unique_ptr<u8[]> m_blank_page;        // module heap, all 0xFF, shared by the sockets
    std::unique_ptr<u8[]> m_table_page[4];     // module heap, one per DUT index
    std::unique_ptr<u16[]> m_expected;         // page-check expected words
    std::unique_ptr<u16[]> m_compare_mask;     // page-check masks, a set bit is not compared
    std::unique_ptr<u8[]> m_bad_block_info;    // BadBlockInfo layout, one byte per device block
};
