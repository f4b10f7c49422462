#include "BBMgr_QualcommMPF.h"

#include "SpecialBBMarkBuilder.h"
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
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() {
    port::dbgprintf("BBMgr_QualcommMPF: dtor\n");
    Release(m_api_p);
}

PartitionContext BBMgr_QualcommMPF::Context() { return {*this, m_api_p, m_dev_blocks, kFile}; }

void BBMgr_QualcommMPF::Initialize() {
    BadBlockMgr::Initialize();
    const PartitionContext ctx = Context();
    const PartitionSettingNames& names = QmpPartitionNames();
    NameSlots(names);
    ReadPartitionTable(ctx, Table(), names);
    CheckPartitionOrder(ctx, Table(), names);
    DeselectPartitionGaps(ctx, Table(), m_part_gap);
    AllocatePartitionMaps(ctx, m_blk_map);
    if (!m_special_bbmark)
        m_special_bbmark =
            BuildSettingsMarkTable(m_api_p, kFile, m_spare_sz * m_dev_word_size, m_dev_width, m_page_size);
}

void BBMgr_QualcommMPF::BlockNumTranslate(u32 log, u32 phys[4]) { TranslateByMaps(m_blk_map, m_dev_blocks, log, phys); }

u32 BBMgr_QualcommMPF::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_QualcommMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
    return 0;
}

u32 BBMgr_QualcommMPF::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    return result != 0 ? result : MapBlocks();
}

u32 BBMgr_QualcommMPF::MapBlocks() {
    return BuildPartitionMaps(Context(), Table(), m_blk_map, PartBad().data(),
                              "Not enough blocks in partition %d on SKT %d \n");
}

u32 BBMgr_QualcommMPF::HasSpecialBBmark() { return 1; }
u16* BBMgr_QualcommMPF::GetSpecialBBmark() { return m_special_bbmark; }
