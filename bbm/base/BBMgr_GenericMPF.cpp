#include "BBMgr_GenericMPF.h"

#include "SpecialBBMarkBuilder.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Generic Multiple Partition", 0x74, "..\\BBMgr_GenericMPF.cpp"};
constexpr const char* kFile = "BBMgr_GenericMPF";
constexpr u32 kSmallPageWords = 512;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_GenericMPF, kSchemeInfo)

BBMgr_GenericMPF::BBMgr_GenericMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                   u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                   u32 bb_mark_offset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile,
                         "Not enough blocks in partition %d on DUT%d \n") {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { port::dbgprintf("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize() {
    InitializeSelectedPartitions();
    if (!m_special_bbmark) m_special_bbmark = BuildWords0And5MarkTable(m_api_p, kFile, m_dev_width);
}

u32 BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= kSmallPageWords ? 1 : 0; }
