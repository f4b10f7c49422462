// Scheme "Datalight FlashFX Pro 3.0": the reserve N x 24 >> 10 at the device
// end; the BMP pair in the first two free reserved blocks from the top and
// the replacements taken downward from the device end around them.
#pragma once
#include "vendor/FlashFxBmpScheme.h"

class BBMgrDatalight_v3 : public FlashFxBmpScheme {
public:
    BBMgrDatalight_v3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : FlashFxBmpScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                           die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                           "BBMgr_Datalight_v3") {}
    ~BBMgrDatalight_v3() override;

    u32 BMPBufferGenerate() override;
    // Fills socket dut's map (RBA bad blocks, the BMP pair, the
    // replacements, taken from the device end when fromEnd is set, else
    // below the pair) and answers the upper block of the pair.
    u32 BlockMapGenerate(int dut, FlashFxWorkMap& map, bool fromEnd);
};
