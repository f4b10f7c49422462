// The part every multi-partition scheme with per-socket maps shares, whatever
// its table: the maps and the mark table (host heap) with the answers that
// come from them alone. A scheme adds its table, its Initialize and its map
// build.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "MpfPartitionMap.h"

class PartitionMapScheme : public BBMgr_Qualcomm {
public:
    // The 13 values of BB_SCHEME_PARAMS and the mark offset, then the unit
    // named in the scheme's errors.
    PartitionMapScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file);

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    // The base page answer, but no data for a socket that has no block there.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    // Frees the maps and the mark table; prints nothing of its own.
    ~PartitionMapScheme() override;

protected:
    const char* Unit() const { return m_unit; }

    u16* m_special_bbmark = nullptr;  // host heap
    u32* m_blk_map[4] = {};           // host heap

private:
    const char* m_unit;
};
