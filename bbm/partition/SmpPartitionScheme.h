// The common part of the page-addressed partition skip schemes: up to a slot
// count of partitions read from the "SMP Partition" settings in pages and
// turned into blocks, the program-list edits they share, the per-socket
// partition maps and the operations every such scheme answers alike. A
// scheme adds its Initialize (which steps) and its destructor line.
#pragma once
#include <cstdint>

#include "BBMgr_Skip.h"
#include "base/MpfPartitionMap.h"

constexpr u32 kSmpMaxSlots = 28;

class SmpPartitionScheme : public BBMgr_Skip {
public:
    // The 13 values of BB_SCHEME_PARAMS and the mark offset, then the slot
    // count and the unit named in the scheme's errors.
    SmpPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, u32 slots, const char* file);

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    // The base page answer, but no data for a socket that has no block there.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base checks, then (when they pass) the maps.
    u32 BadBlocksReadNotify() override;
    // Frees the maps; prints nothing of its own.
    ~SmpPartitionScheme() override;

protected:
    PartitionContext Context() { return {*this, m_api_p, m_dev_blocks, m_unit}; }
    QmpPartitionTable Table() { return {m_part_start, m_part_end, m_part_length, m_part_size, m_part_num}; }

    // "SMP Partition Number" and each partition's Start, End and Length, in
    // pages, as blocks. A number above the slot count (or below minimum)
    // stops with 553 before a partition is read.
    void ReadPartitions(u32 minimum = 0);
    // Every partition fits (End not below Start, Length within Size), else
    // 553 naming it; then the tails. Runs before any list edit.
    void CheckPartitions();
    // Takes each partition's tail after its data off list 1, from the last
    // partition down to partition first.
    void DeselectTails(u32 first);
    // Takes every block outside the partitions off list 1.
    void DeselectOutsidePartitions();
    // Blocks [from, to) off list 1, highest first, but for any partition's
    // data: a table may let one partition's range run into the next one's.
    void DeselectKeepingData(std::int64_t from, std::int64_t to);
    // Block b is one of the data blocks of a partition from slot first on.
    bool IsPartitionData(u64 b, u32 first = 0) const;
    // No partition after slot j holds logical block log in its range, so
    // slot j's walk gave its map entries.
    bool WalkedLast(u32 j, u64 log) const;
    // One SectorSelectionUpdate, then the maps of every socket that has none.
    void UpdateAndAllocateMaps();
    // The maps of every socket from its current bad block list; a walk that
    // bad blocks push onto the next partition's data reports its socket as
    // a short partition.
    virtual u32 MapBlocks();

    u32 m_part_start[kSmpMaxSlots] = {};
    u32 m_part_end[kSmpMaxSlots] = {};
    u32 m_part_length[kSmpMaxSlots] = {};
    u32 m_part_size[kSmpMaxSlots] = {};
    u32 m_part_bad[4][kSmpMaxSlots] = {};
    u32 m_part_num = 0;
    u32 m_part_tail[kSmpMaxSlots] = {};
    u32* m_blk_map[4] = {};  // host heap
    const char* m_part_num_name;
    const char* m_part_start_name[kSmpMaxSlots] = {};
    const char* m_part_end_name[kSmpMaxSlots] = {};
    const char* m_part_length_name[kSmpMaxSlots] = {};
    PairRange m_pairs;  // logical blocks the walk maps two at a time

private:
    u32 m_slots;
    const char* m_unit;
};

// The schemes with the 64-entry mark table of the mark settings.
class SmpMarkedPartitionScheme : public SmpPartitionScheme {
public:
    using SmpPartitionScheme::SmpPartitionScheme;
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~SmpMarkedPartitionScheme() override;

protected:
    // After the base Initialize: the partitions read and checked, tails and the blocks outside the
    // partitions off list 1, the maps allocated and the mark table made once.
    void InitializeMarkedPartitions();

    u16* m_special_bbmark = nullptr;  // host heap
};
