// Scheme "GBBM v2.2 for VXN Image Format": six control blocks per socket in
// the reserved block area, the XSR partition table in the LPCB and, on
// 2048-word pages, the EULQ page in both UPCB blocks.
#include "console.h"
#include "reserved_area/Gbbm22VxnScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"GBBM v2.2 for VXN Image Format", 0x5f, "..\\BBMgr_GBBM22_VXNImageFormat.cpp"};
constexpr const char* kFile = "BBMgr_GBBM22_VXNImageFormat";
}  // namespace

class BBMgr_GBBM22_VXNImageFormat : public Gbbm22VxnScheme {
public:
    BBMgr_GBBM22_VXNImageFormat(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                                u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : Gbbm22VxnScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                          die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile) {
        port::dbgprintf("BBMgr_GBBM22_VXNImageFormat::ctor\n");
    }
    ~BBMgr_GBBM22_VXNImageFormat() override { port::dbgprintf("BBMgr_GBBM22_VXNImageFormat: dtor\n"); }
};

BB_REGISTER_SCHEME(BBMgr_GBBM22_VXNImageFormat, kSchemeInfo)
