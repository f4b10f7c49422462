// Scheme 0x42 "Skip with Partition style": up to 28 partitions given in
// pages, bad blocks skipped inside each, only the partitions' data left on
// the program list, and the 64-entry mark table of the mark settings.
#include "console.h"
#include "partition/SmpPartitionScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Partition style", 0x42, "..\\BBMgr_Skip_Partition.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Partition";
}  // namespace

class BBMgr_SkipMPF : public SmpMarkedPartitionScheme {
public:
    BBMgr_SkipMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                  FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                  u32 dev_user_max, u32 bb_mark_offset)
        : SmpMarkedPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                   dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                   bb_mark_offset, kSmpMaxSlots, kFile) {}
    ~BBMgr_SkipMPF() override { port::dbgprintf("BBMgr_SkipMPF: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        InitializeMarkedPartitions();
    }
};

BB_REGISTER_SCHEME(BBMgr_SkipMPF, kSchemeInfo)
