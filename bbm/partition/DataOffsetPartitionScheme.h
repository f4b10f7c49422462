// The multi-partition layout of images that begin whole blocks before the
// device's block 0: the job names its partition count and the data offset;
// logical block L belongs to device block L - D (D the offset in blocks), so
// partition k's data are logical blocks Start + D to Start + D + Length - 1,
// placed from device block Start on with bad blocks skipped. The partition
// table lives in arrays of the partition count on the module's heap, named
// from 0 ("QMP Partition 0 Start"). Schemes of this layout add their map
// build and name how "BB Mark position" counts.
#pragma once
#include <memory>

#include "base/PartitionMapScheme.h"

class DataOffsetPartitionScheme : public PartitionMapScheme {
public:
    // How "BB Mark position" counts on a 16-bit bus.
    enum class MarkPositionUnit { Bytes, BusWords };

    // The 13 values of BB_SCHEME_PARAMS and the mark offset, then the unit
    // named in the scheme's errors and how its mark position counts.
    DataOffsetPartitionScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                              u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                              u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file,
                              MarkPositionUnit markPosition);

    // Partition count and offset, the table, list 1, the maps, the mark
    // table (once).
    void Initialize() override;
    // The base checks, then (when they pass and Initialize made the maps)
    // the scheme's map build.
    u32 BadBlocksReadNotify() override;

    bool IsPartitionUsed(u32 k) const { return k < m_max_parts && m_part_start[k] != kUnusedPartition; }

protected:
    // The maps of every socket from its current bad block list; 1 when the
    // host answered that no socket is left.
    virtual u32 MapBlocks() = 0;
    PartitionContext Context() { return {*this, m_api_p, m_dev_blocks, Unit()}; }
    QmpPartitionTable Table() { return {m_part_start, m_part_end, m_part_length, m_part_size, m_max_parts}; }
    const char* NotEnoughFormat() const { return "Not enough blocks in partition %d on DUT%d \n"; }

    u32* m_part_start = nullptr;   // m_max_parts entries each, in m_part_arrays
    u32* m_part_end = nullptr;
    u32* m_part_length = nullptr;
    u32* m_part_size = nullptr;
    u32* m_part_bad[4] = {};
    u32 m_max_parts = 0;
    u32 m_data_offset = 0;       // bus words
    u32 m_data_offset_blks = 0;  // D

private:
    void AllocatePartitionArrays(u32 slots);
    void ReadSlot(u32 k);
    void SelectDataBlocks();
    void MarkTableOnce();

    std::unique_ptr<u32[]> m_part_arrays;  // module heap: the eight arrays
    MarkPositionUnit m_mark_position;
};
