// The members that every 16-slot multi-partition scheme carries: its
// partition table, the per-socket bad block counts and maps, its mark table
// and the setting names it read the table by. A scheme takes them as a
// second (protected) base and frees them in its destructor with Release.
#pragma once
#include <array>

#include "MpfPartitionMap.h"

struct QmpPartitionMembers {
    u32 m_part_start[kQmpSlots] = {};
    u32 m_part_end[kQmpSlots] = {};
    u32 m_part_length[kQmpSlots] = {};
    u32 m_part_size[kQmpSlots] = {};
    u32 m_part_bad[4][kQmpSlots] = {};
    u16* m_special_bbmark = nullptr;
    u32 m_part_gap[kQmpSlots] = {};
    u32* m_blk_map[4] = {};
    const char* m_part_length_name[kQmpSlots] = {};
    const char* m_part_start_name[kQmpSlots] = {};
    const char* m_part_end_name[kQmpSlots] = {};

    bool IsPartitionUsed(u32 k) const { return m_part_start[k] != kUnusedPartition; }
    QmpPartitionTable Table() { return {m_part_start, m_part_end, m_part_length, m_part_size, kQmpSlots}; }
    std::array<u32*, 4> PartBad() { return {m_part_bad[0], m_part_bad[1], m_part_bad[2], m_part_bad[3]}; }
    // Points the three name arrays at the names the table is read by.
    void NameSlots(const PartitionSettingNames& names);
    // Frees the maps and the mark table (host heap).
    void Release(FlashProgAPI* api);
};
