#include "partition/SmpPartitionScheme.h"

#include <algorithm>
#include <string>

#include "base/SpecialBBMarkBuilder.h"

namespace {
constexpr u32 kMarkEntries = 64;

const PartitionSettingNames& SmpPartitionNames() {
    static const PartitionSettingNames names("SMP Partition ", 1, kSmpMaxSlots);
    return names;
}
}  // namespace

SmpPartitionScheme::SmpPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset, u32 slots, const char* file)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                 die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_part_num_name("SMP Partition Number"),
      m_slots(slots),
      m_unit(file) {
    for (u32 k = 0; k < m_slots; ++k) {
        m_part_start_name[k] = SmpPartitionNames().Start(k);
        m_part_end_name[k] = SmpPartitionNames().End(k);
        m_part_length_name[k] = SmpPartitionNames().Length(k);
    }
}

SmpPartitionScheme::~SmpPartitionScheme() { FreePartitionMaps(m_api_p, m_blk_map); }

void SmpPartitionScheme::ReadPartitions(u32 minimum) {
    u32 number = 0;
    SFValueGetPrivate(m_part_num_name, &number, __LINE__, m_unit);
    if (number > m_slots || number < minimum) {
        const std::string msg = std::string(m_part_num_name) + " " + std::to_string(number) + " is outside " +
                                std::to_string(minimum) + " to " + std::to_string(m_slots) + ".";
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_unit, msg.c_str());
        return;
    }
    m_part_num = number;
    ReadPartitionTable(Context(), Table(), SmpPartitionNames(), m_pages_per_blk);
}

void SmpPartitionScheme::CheckPartitions() {
    for (u32 j = 0; j < m_part_num; ++j) {
        CheckPartitionFit(Context(), Table(), SmpPartitionNames(), j);
        m_part_tail[j] = m_part_end[j] - (m_part_start[j] + m_part_length[j] - 1);
    }
}

void SmpPartitionScheme::DeselectTails(u32 first) {
    for (u32 j = m_part_num; j-- > first;)
        DeselectKeepingData(std::int64_t{m_part_start[j]} + m_part_length[j], std::int64_t{m_part_end[j]} + 1);
}

void SmpPartitionScheme::DeselectKeepingData(std::int64_t from, std::int64_t to) {
    from = std::max<std::int64_t>(from, 0);
    to = std::min<std::int64_t>(to, m_dev_blocks);
    for (std::int64_t b = to - 1; b >= from; --b)
        if (!IsPartitionData(u64(b))) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
}

bool SmpPartitionScheme::IsPartitionData(u64 b, u32 first) const {
    for (u32 k = first; k < m_part_num; ++k)
        if (b >= m_part_start[k] && b < u64{m_part_start[k]} + m_part_length[k]) return true;
    return false;
}

bool SmpPartitionScheme::WalkedLast(u32 j, u64 log) const {
    for (u32 k = j + 1; k < m_part_num; ++k)
        if (log >= m_part_start[k] && log <= m_part_end[k]) return false;
    return true;
}

void SmpPartitionScheme::DeselectOutsidePartitions() {
    u32 j = 0;
    for (u64 b = 0; b < m_dev_blocks; ++b) {
        if (j >= m_part_num || b < m_part_start[j]) {
            // Ranges out of order send the cursor back over earlier ones.
            if (!IsPartitionData(b)) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
        } else {
            b = m_part_end[j];  // the walk goes on after the partition
            ++j;
        }
    }
}

void SmpPartitionScheme::UpdateAndAllocateMaps() {
    m_api_p->SectorSelectionUpdate();
    AllocatePartitionMaps(Context(), m_blk_map);
}

u32 SmpPartitionScheme::MapBlocks() {
    u32* partBad[4] = {m_part_bad[0], m_part_bad[1], m_part_bad[2], m_part_bad[3]};
    PartitionWalk walk;
    walk.pairs = m_pairs;
    // Every partition's data stay on list 1, and ranges may overlap.
    walk.boundByNextPartition = true;
    return BuildPartitionMaps(Context(), Table(), m_blk_map, partBad, "Not enough blocks in partition %d on DUT%d \n",
                              walk);
}

void SmpPartitionScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    TranslateByMaps(m_blk_map, m_dev_blocks, log, phys);
}

u32 SmpPartitionScheme::NumBlocksProgGet() { return m_dev_blocks; }

u32 SmpPartitionScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
    return 0;
}

u32 SmpPartitionScheme::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    return result != 0 ? result : MapBlocks();
}

void SmpMarkedPartitionScheme::InitializeMarkedPartitions() {
    ReadPartitions();
    CheckPartitions();
    DeselectTails(0);
    DeselectOutsidePartitions();
    UpdateAndAllocateMaps();
    if (!m_special_bbmark)
        m_special_bbmark = BuildSettingsMarkTable(m_api_p, Context().file, kMarkEntries, m_dev_width, m_page_size);
}

u32 SmpMarkedPartitionScheme::HasSpecialBBmark() { return 1; }
u16* SmpMarkedPartitionScheme::GetSpecialBBmark() { return m_special_bbmark; }

SmpMarkedPartitionScheme::~SmpMarkedPartitionScheme() {
    if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}
