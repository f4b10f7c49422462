// Scheme "Belvane Multiple Partition style": the Qualcomm Multiple Partition
// layout with a 64-entry mark table.
#include "BelvaneStyleScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Belvane Multiple Partition style", 0xbe, "..\\BBMgr_BelvaneMPF.cpp"};
constexpr const char* kFile = "BBMgr_BelvaneMPF";
}  // namespace

class BBMgr_BelvaneMPF : public BelvaneStyleScheme {
public:
    BBMgr_BelvaneMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BelvaneStyleScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}
    ~BBMgr_BelvaneMPF() override { port::dbgprintf("BBMgr_BelvaneMPF: dtor\n"); }
};

BB_REGISTER_SCHEME(BBMgr_BelvaneMPF, kSchemeInfo)
