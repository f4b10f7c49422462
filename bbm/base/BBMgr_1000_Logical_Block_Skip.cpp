// Scheme "1000 Logical Block Skip": logical block 0 in front of zone 0's 1000
// blocks, a socket with more than 22 bad blocks in a zone rejected, and the
// mark moved to word 53 by "Bad Block Marker Offset" 1.
#include "ZonedSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"1000 Logical Block Skip", 0x15, "..\\BBMgr_1000_Logical_Block_Skip.cpp"};
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip";
constexpr u32 kMarkerOffset = 53;
constexpr u32 kZoneBadLimit = 22;
}  // namespace

class BBMgr_1000_Logical_Block_Skip : public ZonedSkip {
public:
    BBMgr_1000_Logical_Block_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                  u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                                  u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : ZonedSkip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                    die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        m_zones = u16(WholeZones());
        MarkerOffsetSettingApply(kMarkerOffset, __LINE__, kFile);
    }
    ~BBMgr_1000_Logical_Block_Skip() override { port::dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    u32 LeadBlocks() const override { return 1; }
    u32 ZoneBadLimit() const override { return kZoneBadLimit; }
};

BB_REGISTER_SCHEME(BBMgr_1000_Logical_Block_Skip, kSchemeInfo)
