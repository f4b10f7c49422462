#include "QmpPartitionScheme.h"

#include "SpecialBBMarkBuilder.h"

QmpPartitionScheme::QmpPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset, const char* file, const char* notEnoughFormat)
    : PartitionMapScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, file),
      m_not_enough_format(notEnoughFormat) {}

void QmpPartitionScheme::NameSlots(const PartitionSettingNames& names) {
    for (u32 k = 0; k < kQmpSlots; ++k) {
        m_part_start_name[k] = names.Start(k);
        m_part_end_name[k] = names.End(k);
        m_part_length_name[k] = names.Length(k);
    }
}

void QmpPartitionScheme::InitializeOrderedPartitions(const PartitionSettingNames& names, GapWalkOptions gaps) {
    BadBlockMgr::Initialize();
    const PartitionContext ctx = Context();
    ReadPartitionTable(ctx, Table(), names);
    PartitionTableRead();
    CheckPartitionOrder(ctx, Table(), names);
    DeselectPartitionGaps(ctx, Table(), m_part_gap, gaps);
    AllocatePartitionMaps(ctx, m_blk_map);
}

void QmpPartitionScheme::InitializeSelectedPartitions(const char* mapFailText) {
    BadBlockMgr::Initialize();
    const PartitionContext ctx = Context();
    const PartitionSettingNames& names = QmpPartitionNames();
    NameSlots(names);
    ReadPartitionTable(ctx, Table(), names);
    SelectPartitionData(ctx, Table(), names);
    AllocatePartitionMaps(ctx, m_blk_map, mapFailText);
}

void QmpPartitionScheme::SettingsMarkTableOnce(u32 entries) {
    if (!m_special_bbmark)
        m_special_bbmark = BuildSettingsMarkTable(m_api_p, Unit(), entries, m_dev_width, m_page_size);
}

u32 QmpPartitionScheme::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    return result != 0 ? result : MapBlocks();
}

u32 QmpPartitionScheme::MapBlocks(const PartitionWalk& walk) {
    u32* partBad[4] = {m_part_bad[0], m_part_bad[1], m_part_bad[2], m_part_bad[3]};
    // Every such scheme keeps each slot's data on list 1, and a table may give
    // a slot an End inside the next slot's range.
    PartitionWalk bounded = walk;
    bounded.boundByNextPartition = true;
    return BuildPartitionMaps(Context(), Table(), m_blk_map, partBad, m_not_enough_format, bounded);
}

