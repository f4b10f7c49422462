// Scheme "Marvell File System": the Qualcomm Multiple Partition layout whose
// list walk leaves the blocks after a sixteenth partition selected and never
// asks the host to update its lists; a fixed mark table of spare words 0 and 5.
#include "base/QmpPartitionScheme.h"
#include "base/SpecialBBMarkBuilder.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Marvell File System", 0x69, "..\\BBMgr_Marvell.cpp"};
constexpr const char* kFile = "BBMgr_Marvell";
}  // namespace

class BBMgr_Marvell : public QmpPartitionScheme {
public:
    BBMgr_Marvell(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                  FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                  u32 dev_user_max, u32 bb_mark_offset)
        : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}
    ~BBMgr_Marvell() override { port::dbgprintf("BBMgr_Marvell: dtor\n"); }

    void Initialize() override {
        NameSlots(QmpPartitionNames());
        InitializeOrderedPartitions(QmpPartitionNames(), {.tailAfterLastSlot = false, .updatePerSlot = false});
        if (!m_special_bbmark) m_special_bbmark = BuildWords0And5MarkTable(m_api_p, kFile, m_dev_width);
    }
};

BB_REGISTER_SCHEME(BBMgr_Marvell, kSchemeInfo)
