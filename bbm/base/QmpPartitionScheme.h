// The common part of the 16-slot multi-partition schemes: the partition
// table, per-socket bad block counts and maps, the mark table and the
// setting names the table was read by, with the operations every such
// scheme answers the same way. A scheme adds its Initialize (which steps, in
// which form) and names its unit and its short-partition line.
#pragma once
#include <array>

#include "PartitionMapScheme.h"

class QmpPartitionScheme : public PartitionMapScheme {
public:
    // The 13 values of BB_SCHEME_PARAMS and the mark offset, then the unit
    // named in the scheme's errors and the event-log format of a partition
    // with more bad blocks than spare ones (slot index, socket number).
    QmpPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file,
                       const char* notEnoughFormat);

    // The base checks, then (when they pass) the maps.
    u32 BadBlocksReadNotify() override;

    bool IsPartitionUsed(u32 k) const { return m_part_start[k] != kUnusedPartition; }

protected:
    // The maps of every socket from its current bad block list, or from what
    // walk puts in its place.
    u32 MapBlocks(const PartitionWalk& walk = {});
    PartitionContext Context() { return {*this, m_api_p, m_dev_blocks, Unit()}; }
    QmpPartitionTable Table() { return {m_part_start, m_part_end, m_part_length, m_part_size, kQmpSlots}; }
    // Points the three name arrays at the names the table is read by.
    void NameSlots(const PartitionSettingNames& names);
    // Initialize of a table whose used slots run in block order: the base
    // Initialize, the table read by names, its rules checked before any list
    // edit, the slots' gaps deselected from list 1, the maps allocated.
    void InitializeOrderedPartitions(const PartitionSettingNames& names, GapWalkOptions gaps = {});
    // Initialize of a table whose used slots each stand for themselves: the
    // base Initialize, the QMP table read, list 1 holding exactly each used
    // slot's data blocks, the maps allocated (mapFailText: see
    // AllocatePartitionMaps).
    void InitializeSelectedPartitions(const char* mapFailText = nullptr);
    // Called by InitializeOrderedPartitions once the table is read, before
    // its rules are checked or list 1 is edited: a scheme's own per-slot
    // settings.
    virtual void PartitionTableRead() {}
    // The mark table of the mark settings, of entries codes, unless one was
    // made before.
    void SettingsMarkTableOnce(u32 entries);

    u32 m_part_start[kQmpSlots] = {};
    u32 m_part_end[kQmpSlots] = {};
    u32 m_part_length[kQmpSlots] = {};
    u32 m_part_size[kQmpSlots] = {};
    u32 m_part_bad[4][kQmpSlots] = {};
    u32 m_part_gap[kQmpSlots] = {};
    const char* m_part_length_name[kQmpSlots] = {};
    const char* m_part_start_name[kQmpSlots] = {};
    const char* m_part_end_name[kQmpSlots] = {};

private:
    const char* m_not_enough_format;
};
