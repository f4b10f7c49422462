#include "BBMgr_QualcommMPF.h"

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm Multiple Partition style", 0x1a, "..\\BBMgr_QualcommMPF.cpp"};
constexpr const char* kFile = "BBMgr_QualcommMPF";
}  // namespace

BB_REGISTER_SCHEME(BBMgr_QualcommMPF, kSchemeInfo)

BBMgr_QualcommMPF::BBMgr_QualcommMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                     u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                     u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                     u32 bb_mark_offset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile,
                         "Not enough blocks in partition %d on SKT %d \n") {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { port::dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

void BBMgr_QualcommMPF::Initialize() {
    NameSlots(QmpPartitionNames());
    InitializeOrderedPartitions(QmpPartitionNames());
    SettingsMarkTableOnce(m_spare_sz * m_dev_word_size);
}
