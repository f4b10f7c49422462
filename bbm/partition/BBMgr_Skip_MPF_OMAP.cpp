// Scheme 0xd9, shown under the name of the Qualcomm Multiple Partition style:
// that layout with a mark table whose length follows the main area.
#include "base/QmpPartitionScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm Multiple Partition style", 0xd9, "..\\BBMgr_Skip_MPF_OMAP.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MPF_OMAP";

// Entries by main-area bytes; other main areas take one per spare byte.
u32 OmapMarkEntries(u32 mainBytes, u32 spareBytes) {
    switch (mainBytes) {
    case 512: return 16;
    case 2048: return 64;
    case 4096: return 224;
    default: return spareBytes;
    }
}
}  // namespace

class BBMgr_Skip_MPF_OMAP : public QmpPartitionScheme {
public:
    BBMgr_Skip_MPF_OMAP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                        u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on SKT %d \n") {}
    ~BBMgr_Skip_MPF_OMAP() override { port::dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }

    void Initialize() override {
        NameSlots(QmpPartitionNames());
        InitializeOrderedPartitions(QmpPartitionNames());
        SettingsMarkTableOnce(OmapMarkEntries(m_page_size * m_dev_word_size, m_spare_sz * m_dev_word_size));
    }
};

BB_REGISTER_SCHEME(BBMgr_Skip_MPF_OMAP, kSchemeInfo)
