// Scheme "QMP with BRCM ECC": the Qualcomm Multiple Partition style under its
// own ID, with trace lines of its own; it writes image data only.
#include "base/BBMgr_QualcommMPF.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"QMP with BRCM ECC", 0xe7, "..\\BBMgr_QMPBRCMECC.cpp"};
}  // namespace

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_BRCM_ECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_QualcommMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                            dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                            bb_mark_offset) {
        port::dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    ~BBMgr_QMP_BRCM_ECC() override { port::dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

    void Initialize() override {
        port::dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
    }
};

BB_REGISTER_SCHEME(BBMgr_QMP_BRCM_ECC, kSchemeInfo)
