// Scheme "Qualcomm Multiple Partition style": up to 16 partitions from the
// job settings, bad blocks skipped inside each partition on its own; the
// host's program list keeps only each partition's data blocks.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "QmpPartitionMembers.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm, protected QmpPartitionMembers {
public:
    BBMgr_QualcommMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_QualcommMPF() override;

    using QmpPartitionMembers::IsPartitionUsed;

protected:
    // The maps of every socket from its current bad block list.
    u32 MapBlocks();
    PartitionContext Context();
};
