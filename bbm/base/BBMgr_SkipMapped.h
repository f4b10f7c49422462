// Common part of the skip-style schemes that keep one logical -> physical map
// per socket and write their own table pages into logical blocks N - 2 and
// N - 1: the map (plain skip rule for blocks below N - maximum bad, all ones
// above), the page answer for unmapped blocks, and the rejection of a socket
// on which an image block would share a block with a table page.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_SkipMapped : public BBMgr_Skip {
public:
    static constexpr u32 kUnmapped = 0xFFFFFFFFu;

    BBMgr_SkipMapped(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                     FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                     u32 dev_user_max, u32 bb_mark_offset);

    using BBMgr_Skip::BlockNumTranslate;
    // phys[i] = entry log of socket i's map.
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_SkipMapped() override;

protected:
    u32 m_main_bytes;
    u32 m_spare_bytes;
    u32 m_page_total_bytes;
    u32 m_block_bytes;
    u32* m_blk_map[4];
    u32 m_xlat[4];

    // A socket's map entry for a block, or kUnmapped beyond the map.
    u32 MapEntry(int dut, u32 log) const;
    // The physical block the engine addresses for a logical one on a socket
    // (an unmapped block stays at its own number).
    u32 AddressedBlock(int dut, u32 log) const;
    // One u32 per device block for each socket still without a map; a
    // failed allocation is error 553 naming the map.
    void MapsAllocate(u16 line, const char* file);
    // All ones, then logical 0 .. N - maximum bad - 1 by the plain skip rule.
    void MapsBuild();
    // The image page, taken from each socket whose block is unmapped: per
    // socket buffers when only some are, all null when all are.
    u32 MappedPageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);
    // Rejects (event log, DutFail READ) each socket in use on which a logical
    // block selected for programming lands on the block that receives
    // logical N - 2 or N - 1. Answers 1 when no socket is left.
    u32 RejectTableBlockSharing();
};
