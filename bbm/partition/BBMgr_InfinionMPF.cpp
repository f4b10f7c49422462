// Scheme "Infinion Multiple Partitions style": the Qualcomm Multiple
// Partition layout with partitions read from "IMP Partition <n> ..." and a
// fixed mark table that the engine uses only on pages above 512 bus words.
#include "base/QmpPartitionScheme.h"
#include "base/SpecialBBMarkBuilder.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Infinion Multiple Partitions style", 0x88, "..\\BBMgr_InfinionMPF.cpp"};
constexpr const char* kFile = "BBMgr_InfinionMPF";
constexpr u32 kMarkEntries = 55;
constexpr u32 kSmallPageWords = 512;

const PartitionSettingNames& ImpPartitionNames() {
    static const PartitionSettingNames names("IMP Partition ", 1, kQmpSlots);
    return names;
}
}  // namespace

class BBMgr_InfinionMPF : public QmpPartitionScheme {
public:
    BBMgr_InfinionMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}
    ~BBMgr_InfinionMPF() override { port::dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

    // The setting names stay the table's own; the name arrays are not filled.
    void Initialize() override {
        InitializeOrderedPartitions(ImpPartitionNames());
        if (m_special_bbmark) return;
        // Spare bytes 0, 52 and 53 on an 8-bit bus, spare words 0, 26 and 27
        // on a 16-bit bus (the end code at 28, the rest left unused).
        if (m_dev_width == 8)
            m_special_bbmark = BuildFixedMarkTable(m_api_p, kFile, kMarkEntries, 54, {0, 52, 53}, m_dev_width);
        else
            m_special_bbmark = BuildFixedMarkTable(m_api_p, kFile, kMarkEntries, 28, {0, 26, 27}, m_dev_width);
    }

    u32 HasSpecialBBmark() override { return m_page_size > kSmallPageWords ? 1 : 0; }
};

BB_REGISTER_SCHEME(BBMgr_InfinionMPF, kSchemeInfo)
