// Scheme 0xd7 "Skip with Partition V21 style": the partitions of 0x42, and a
// special range of logical blocks that a partition holding it whole maps in
// pairs of blocks, a pair with a bad block passed over whole.
#include "console.h"
#include "partition/SmpPartitionScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Partition V21 style", 0xd7, "..\\BBMgr_Skip_Partition_V21.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Partition_V21";
constexpr u32 kDefaultRangeStart = 509;
constexpr u32 kDefaultRangeEnd = 3708;
}  // namespace

class BBMgr_SkipMPF_V21 : public SmpMarkedPartitionScheme {
public:
    BBMgr_SkipMPF_V21(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : SmpMarkedPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                   dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                   bb_mark_offset, kSmpMaxSlots, kFile) {}
    ~BBMgr_SkipMPF_V21() override { port::dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        m_swp_start = kDefaultRangeStart;
        m_swp_end = kDefaultRangeEnd;
        m_api_p->SFValueGet("SWP: Special Range Start Block", &m_swp_start);
        m_api_p->SFValueGet("SWP: Special Range End Block", &m_swp_end);
        if ((m_swp_end - m_swp_start + 1) % 2 != 0)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "The special Range must have even number of blocks!");
        m_pairs = {m_swp_start, m_swp_end};
        InitializeMarkedPartitions();
    }

private:
    u32 m_swp_start = kDefaultRangeStart;
    u32 m_swp_end = kDefaultRangeEnd;
};

BB_REGISTER_SCHEME(BBMgr_SkipMPF_V21, kSchemeInfo)
