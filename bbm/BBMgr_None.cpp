/*
 * Provides the identity bad block scheme: translation takes no account of recorded bad blocks, so
 * placement depends on the logical number alone. A static initialiser registers the class, and the
 * constructor hands all geometry to the base class.
 */
#include "BBMgr_None.h"

#include <algorithm>

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"None", 0x00, "..\\BBMgr_None.cpp"};
constexpr const char* kFile = "BBMgr_None";
// "Bad Block Marker Offset" 1 moves the mark of 2048-word pages to word 48.
constexpr u32 kMarkerOffset = 48;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_None, kSchemeInfo)

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
    // Must follow the base constructor, which stores the page size and API pointer this call
    // reads.
    MarkerOffsetSettingApply(kMarkerOffset, __LINE__, kFile);
}

BBMgr_None::~BBMgr_None() { port::dbgprintf("BBMgr_None: dtor\n"); }

void BBMgr_None::BlockNumTranslate(u32 log, u32 phys[4]) { phys[0] = phys[1] = phys[2] = phys[3] = log; }
u32 BBMgr_None::NumBlocksProgGet() { return std::min(m_dev_blocks, m_img_blocks); }
u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }
// Answers 0 without looking at the lists, so the base class checks on bad blocks never fail a
// socket here.
u32 BBMgr_None::BadBlocksReadNotify() { return 0; }
