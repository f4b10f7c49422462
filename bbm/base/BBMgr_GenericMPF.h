// Scheme "Generic Multiple Partition": the partitions of the Qualcomm
// Multiple Partition style, each slot standing for itself (free slots may lie
// between used ones); the host's program list gets exactly the data blocks of
// each partition; a short fixed mark table for small-page devices.
#pragma once
#include "QmpPartitionScheme.h"

class BBMgr_GenericMPF : public QmpPartitionScheme {
public:
    BBMgr_GenericMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    u32 HasSpecialBBmark() override;
    ~BBMgr_GenericMPF() override;
};
