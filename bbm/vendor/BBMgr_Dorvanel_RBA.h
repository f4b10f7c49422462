// Scheme "Dorvanel RBA style": every listed bad block of a socket replaced
// by T - r (r its rank in the list, T the top block), replacements that are
// listed themselves followed on, and two structures in block 0 for the
// target's boot code, each sector protected by a code and a check byte: the
// device header in page 0 and the {bad block, replacement} list in page 30
// (512-byte main areas) or 63 (2048-byte main areas). The table mark style
// reads an earlier list back as the socket's bad blocks.
#pragma once
#include "BadBlockMgr.h"

class BBMgrDorvanelRBA : public BadBlockMgr {
public:
    BBMgrDorvanelRBA(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                     FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                     u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 BB_QueryStyle() override;
    u32 BB_InitialHandleBBMark() override;
    u32 BB_TableQueryPage(int n, int& blk, int& page) override;
    u32 BB_TableAnalyzeResult(int n, u16** data) override;
    u32 BB_TableGetNumPages() override;
    u32 BB_GetBadBlockInfo(u8* info) override;
    ~BBMgrDorvanelRBA() override;
    // The third value is not used.
    void BlockNumTranslate(u32 log, u32 phys[4], u32 ignored);

    u32 ReservedBlocks() const { return m_reserved_blks; }
    u32 ReservedNext() const { return m_reserved_next; }
    u32 SwapMode() const { return m_swap_mode; }
    u32 ListOffset() const { return m_list_offset; }

private:
    // The entry page and the byte offset of the list in it; false for a main
    // area that carries no structures.
    bool EntryPlace(u32& page, u32& offset) const;
    void Store32(u8* at, u32 value) const;
    void TableBuild(int dut);
    void SectorProtect(u8* page, u32 sector) const;
    void BuffersFree();

    u32 m_reserved_blks;
    u32 m_reserved_next;
    u32 m_swap_mode;
    u8* m_table_buf[4] = {};
    u32* m_repl_blk[4] = {};
    u32 m_manuf_id = 255;
    u32 m_device_id = 255;
    u32 m_list_offset = 0;
    s32 m_table_read[4];
    u8* m_BadBlockInfo_p = nullptr;
    u8* m_page_buf[4] = {};
    // Sockets whose replacements stand for their current list; the others
    // (rejected, or not rebuilt since the scan) translate one to one.
    bool m_relocated[4] = {};
};
