// Scheme 0x95 "Skip with Partition style": up to 16 partitions given in
// pages, bad blocks skipped inside each; partition 0's tail and the blocks
// outside the partitions keep the host's selection.
#include "console.h"
#include "partition/SmpPartitionScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Partition style", 0x95, "..\\BBMgr_Skip_Partition_NO_OMAP_boot.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Partition_NO_OMAP_boot";
constexpr u32 kSlots = 16;
}  // namespace

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionScheme {
public:
    BBMgr_SkipMPF_No_OMAP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                          u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                          u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kSlots, kFile) {}
    ~BBMgr_SkipMPF_No_OMAP() override { port::dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        ReadPartitions();
        CheckPartitions();
        DeselectTails(1);
        UpdateAndAllocateMaps();
    }

protected:
    // Partition 0's tail stays on the program list: a block of it whose walk
    // left the partition, or (below the next partition's data) reached them,
    // would land on the next partition's blocks. Entries that a later
    // partition's walk gave are that partition's.
    u32 MapBlocks() override {
        const u32 result = SmpPartitionScheme::MapBlocks();
        if (m_part_num == 0) return result;
        const u64 next = NextDataStart(Table(), 0);
        for (u32* map : m_blk_map)
            for (u64 log = m_part_start[0]; log <= m_part_end[0] && log < m_dev_blocks; ++log) {
                const bool outside = map[log] > m_part_end[0] || (log < next && map[log] >= next);
                if (map[log] != kNoBlock && outside && WalkedLast(0, log)) map[log] = kNoBlock;
            }
        return result;
    }
};

BB_REGISTER_SCHEME(BBMgr_SkipMPF_No_OMAP, kSchemeInfo)
