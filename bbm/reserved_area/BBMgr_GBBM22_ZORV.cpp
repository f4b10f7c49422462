// Scheme "ZORV GBBM v2.2": the VXN image format of GBBM v2.2, with every
// control page built again whenever page 0 of logical block 0 is asked for.
#include "console.h"
#include "reserved_area/Gbbm22VxnScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"ZORV GBBM v2.2", 0x70, "..\\BBMgr_GBBM22_ZORV.cpp"};
constexpr const char* kFile = "BBMgr_GBBM22_ZORV";
}  // namespace

class BBMgr_GBBM22_ZORV : public Gbbm22VxnScheme {
public:
    BBMgr_GBBM22_ZORV(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : Gbbm22VxnScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                          die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile) {
        port::dbgprintf("BBMgr_GBBM22_ZORV::ctor\n");
    }
    ~BBMgr_GBBM22_ZORV() override { port::dbgprintf("BBMgr_GBBM22_ZORV: dtor\n"); }

    // Page 0 of logical block 0 starts every pass over the image: the pages
    // are built again (rejections included) before it is served, whatever
    // the rebuild answers.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (blk == 0 && page == 0) PCBBufferGenerate();
        return Gbbm22VxnScheme::PageDataGet(blk, page, mode, data, info);
    }
};

BB_REGISTER_SCHEME(BBMgr_GBBM22_ZORV, kSchemeInfo)
