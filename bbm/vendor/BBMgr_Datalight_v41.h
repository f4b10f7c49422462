// Scheme "Datalight FlashFX Pro 4.1": FlashFX Pro 3.0 with two copies of a
// 3-byte page ECC per 512-byte chunk and a block status byte in the spare
// area of each BMP page. Also created by the composite schemes that hand it
// part of the device.
#pragma once
#include "vendor/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);
    ~BBMgrDatalight_v41() override;

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    // The status byte and the ECC copies of the chunks into one BMP page.
    void SpareCodesWrite(u8* page);

    u16 m_ECC1Offset = 12;
    u16 m_ECC2Offset = 8;
    u16 m_BlockStatusPos = 7;
    u8 m_HardwareECC = 0;
    u8 m_HeaderECC = 1;
};
