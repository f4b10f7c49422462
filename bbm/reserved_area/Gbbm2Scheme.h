// The GBBM2 schemes with three control blocks per socket: UPCB#1 (the
// "ULOCKPCH" header and the UBMP map), UPCB#2 and the LPCB (the "LOCKPCHD"
// header, image data and the LBMP map), addressed as logical blocks D, D + 1
// and D + 2. The page kinds 0-4 are built per socket at power-up; small
// pages are served from them, large pages as four-sector composites by each
// scheme.
#pragma once
#include "reserved_area/GbbmScheme.h"

class Gbbm2Scheme : public GbbmScheme {
public:
    static const char* const m_OS_startblk_str;  // "OS: Start block"
    static const char* const m_OS_numblks_str;   // "OS: Number of blocks"
    static constexpr u32 kKinds = 5;

    Gbbm2Scheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 dev_user_max, u32 bb_mark_offset, const char* file, u32 extra_pages);

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Control blocks, replacements and the page kinds of every socket; 1
    // when no socket is left.
    virtual u32 PCBBufferGenerate();

protected:
    // Whether the scheme serves large pages of this many main words.
    bool ServesLargePages(u32 main_words) const override = 0;
    // Whether small pages get the small-page spare (else all 0xFF).
    virtual bool SmallSpareWritten() const = 0;
    // Settings of the scheme's own, read after the OS settings.
    virtual void ReadOwnSettings() {}
    // Control block d's page on large pages.
    virtual void LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& info) = 0;

private:
    void SelectControlBlocks();
    void BuildSocketPages(int dut, PageStyle style);
    void SmallControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

    const u32 m_extra_pages;
};
