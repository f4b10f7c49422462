// Scheme "Qualcomm Multiple Partition style": up to 16 partitions from the
// job settings, bad blocks skipped inside each partition on its own; the
// host's program list keeps only each partition's data blocks.
#pragma once
#include "QmpPartitionScheme.h"

class BBMgr_QualcommMPF : public QmpPartitionScheme {
public:
    BBMgr_QualcommMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    ~BBMgr_QualcommMPF() override;
};
