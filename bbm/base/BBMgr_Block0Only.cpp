// Scheme "Block 0 Only": Skip Bad Blocks that leaves only block 0 on the
// host's program list.
#include "BBMgr_Skip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Block 0 Only", 0xd1, "..\\BBMgr_Block0Only.cpp"};
}  // namespace

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                         u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    ~BBMgr_Block0OnlyType() override { port::dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

    // Every block after block 0 is deselected, the last device block too, so
    // that no other block of the image is programmed whatever the host chose.
    void Initialize() override {
        BadBlockMgr::Initialize();
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, 0, 1);
        for (u32 b = 1; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
        m_api_p->SectorSelectionUpdate();
    }
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 BadBlocksReadNotify() override { return BadBlockMgr::BadBlocksReadNotify(); }
};

BB_REGISTER_SCHEME(BBMgr_Block0OnlyType, kSchemeInfo)
