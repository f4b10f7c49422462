// Scheme "Qualcomm Multiple Partition v2.1": the data-offset partition
// layout; inside each partition the walk starts D blocks below Start, and
// bad blocks below Start never shift it.
#include "DataOffsetPartitionScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm Multiple Partition v2.1", 0x73, "..\\BBMgr_QualcommMPF_21.cpp"};
constexpr const char* kFile = "BBMgr_QualcommMPF_21";
}  // namespace

class BBMgr_QualcommMPF_21 : public DataOffsetPartitionScheme {
public:
    BBMgr_QualcommMPF_21(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                         u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : DataOffsetPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                    dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                    bb_mark_offset, kFile, MarkPositionUnit::Bytes) {}
    ~BBMgr_QualcommMPF_21() override { port::dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

protected:
    u32 MapBlocks() override {
        PartitionWalk walk;
        walk.startBelow = m_data_offset_blks;
        return BuildPartitionMaps(Context(), Table(), m_blk_map, m_part_bad, NotEnoughFormat(), walk);
    }
};

BB_REGISTER_SCHEME(BBMgr_QualcommMPF_21, kSchemeInfo)
