// What the two XSR schemes with a guarded partition list share on top of
// the GBBM v2.2 steps: the sets read until the first missing one, the table
// in blocks (read while the pages are built), five kinds in host memory,
// one-sector maps of at most 127 bad blocks, and large pages composed of the
// kinds' first sectors with their own spare groups.
#pragma once
#include "reserved_area/Gbbm22Scheme.h"

class XsrGuardedScheme : public Gbbm22Scheme {
public:
    static constexpr u32 kKinds = 5;
    static constexpr u32 kMapLimit = 127;

    XsrGuardedScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file, GuardedCount count)
        : Gbbm22Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, file, kKinds,
                       KindStore::kHeap),
          m_count(count) {}

    u32 NumBlocksReadGet() override { return m_DataBlkAmount + ControlBlockCount(); }

protected:
    void InitializePartInfo() override { ReadGuardedPartitions(m_count); }
    void FillPartitionTable() override { FillPartitionTableInBlocks(); }
    u32 MapTableLimit() const override { return kMapLimit; }
    u32 MapSectors() const override { return 1; }
    void LargeControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) override {
        ServeOneSectorLargePage(d, page, mode, data, MapTail());
    }
    // The page that follows each map in the map pages (null: its signature).
    virtual const u8* MapTail() { return nullptr; }

private:
    const GuardedCount m_count;
};
