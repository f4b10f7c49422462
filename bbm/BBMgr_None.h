// Scheme "None": image block n goes to block n on every socket.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
               FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
               u32 dev_user_max, u32 bb_mark_offset);

    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};
