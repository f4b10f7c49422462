#include "DataOffsetPartitionScheme.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/SpecialBBMarkBuilder.h"

namespace {
constexpr u32 kArraysPerSlot = 8;  // Start, End, Length, Size, four sockets' counts
constexpr u32 kMarkEntries = 64;
constexpr u32 kSmallPageWords = 512;
constexpr u32 kSmallPageMarkWord = 5;
}  // namespace

DataOffsetPartitionScheme::DataOffsetPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                     u32 blk_bad_max, u32 page_size, u32 spare_sz, FlashProgAPI* api,
                                                     u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                                                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset,
                                                     const char* file, MarkPositionUnit markPosition)
    : PartitionMapScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, file),
      m_mark_position(markPosition) {}

void DataOffsetPartitionScheme::Initialize() {
    BadBlockMgr::Initialize();
    u32 slots = 0;
    SFValueGetPrivate("QMP Max Partitions", &slots, __LINE__, Unit());
    if (slots == 0) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), "Image Error: Number of Partitions set to 0.");
        return;
    }
    SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, Unit());
    AllocatePartitionArrays(slots);

    const u64 blockWords = (u64{m_page_size} + m_spare_sz) * m_pages_per_blk;
    if (blockWords == 0 || m_data_offset % blockWords != 0) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(),
                            "This algorithm only supports data beginning at a block offset.");
        return;
    }
    m_data_offset_blks = u32(m_data_offset / blockWords);
    const u32 below = std::min(m_data_offset_blks, m_dev_blocks);
    for (u32 b = 0; b < below; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);

    for (u32 k = 0; k < m_max_parts; ++k) ReadSlot(k);
    SelectDataBlocks();
    AllocatePartitionMaps(Context(), m_blk_map);
    MarkTableOnce();
}

// Every Initialize takes fresh arrays; the last one's are released first.
void DataOffsetPartitionScheme::AllocatePartitionArrays(u32 slots) {
    m_part_arrays.reset();
    m_max_parts = 0;
    m_part_start = m_part_end = m_part_length = m_part_size = nullptr;
    for (u32*& counts : m_part_bad) counts = nullptr;
    m_part_arrays.reset(new (std::nothrow) u32[size_t{kArraysPerSlot} * slots]());
    if (!m_part_arrays) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "Not enough memory for the table of %u partitions", slots);
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), msg);
        return;
    }
    u32* at = m_part_arrays.get();
    for (u32** array : {&m_part_start, &m_part_end, &m_part_length, &m_part_size, &m_part_bad[0], &m_part_bad[1],
                        &m_part_bad[2], &m_part_bad[3]}) {
        *array = at;
        at += slots;
    }
    m_max_parts = slots;
}

// Slot k by the names formatted with k itself. A used slot whose data, moved
// up by the offset, would pass its End is refused: its walk would not cover
// them and they would take another partition's blocks or none.
void DataOffsetPartitionScheme::ReadSlot(u32 k) {
    const PartitionContext ctx = Context();
    const PartitionSettingNames names("QMP Partition ", k, 1);
    const QmpPartitionTable slot{&m_part_start[k], &m_part_end[k], &m_part_length[k], &m_part_size[k], 1};
    ReadPartitionSlot(ctx, slot, names, 0);
    if (!slot.IsUsed(0)) return;
    CheckPartitionFit(ctx, slot, names, 0);
    if (u64{m_part_length[k]} + m_data_offset_blks > m_part_size[k]) {
        const std::string msg = names.SlotLabel(0) + " Length plus the data offset exceeds End - Start + 1.";
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), msg.c_str());
    }
}

// List 1 keeps, as the host selected them, the blocks at or above D that hold
// some slot's data, [Start + D, Start + Length + D - 1] in signed 32-bit
// words (a free slot's stored values take part); every other block is
// deselected.
void DataOffsetPartitionScheme::SelectDataBlocks() {
    std::vector<bool> keep(m_dev_blocks, false);
    const std::int64_t lowest = m_data_offset_blks, highest = std::int64_t{m_dev_blocks} - 1;
    for (u32 k = 0; k < m_max_parts; ++k) {
        const std::int64_t first = std::max<std::int64_t>(s32(m_part_start[k] + m_data_offset_blks), lowest);
        const std::int64_t last =
            std::min<std::int64_t>(s32(m_part_start[k] + m_part_length[k] + m_data_offset_blks - 1), highest);
        for (std::int64_t b = first; b <= last; ++b) keep[size_t(b)] = true;
    }
    for (u32 b = 0; b < m_dev_blocks; ++b)
        if (!keep[b]) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();
}

// Word 0 (word 5 on a 512-word 8-bit main area) always, and the entry of
// "BB Mark position"; an entry on the end code or past it stops with 553.
void DataOffsetPartitionScheme::MarkTableOnce() {
    if (m_special_bbmark) return;
    const u32 preset = m_page_size == kSmallPageWords && m_dev_word_size == 1 ? kSmallPageMarkWord : 0;
    u32 position = preset;
    if (!m_api_p->SFValueGet("BB Mark position", &position)) position = preset;
    const bool halve = m_dev_word_size == 2 && m_mark_position == MarkPositionUnit::Bytes;
    const u32 entry = halve ? position / 2 : position;
    m_special_bbmark = BuildFixedMarkTable(m_api_p, Unit(), kMarkEntries, kMarkEntries - 1, {preset, entry},
                                           m_dev_width);
}

u32 DataOffsetPartitionScheme::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    const bool mapped = std::all_of(std::begin(m_blk_map), std::end(m_blk_map), [](u32* m) { return m != nullptr; });
    return mapped && m_part_arrays ? MapBlocks() : 0;
}

