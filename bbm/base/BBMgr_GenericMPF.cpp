#include "BBMgr_GenericMPF.h"

#include "SpecialBBMarkBuilder.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Generic Multiple Partition", 0x74, "..\\BBMgr_GenericMPF.cpp"};
constexpr const char* kFile = "BBMgr_GenericMPF";
// Spare words 0 and 5 compared, the end code after them; two entries spare.
constexpr u32 kMarkEntries = 9;
constexpr u32 kMarkEnd = 6;
constexpr u32 kSmallPageWords = 512;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_GenericMPF, kSchemeInfo)

BBMgr_GenericMPF::BBMgr_GenericMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                   u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                   u32 bb_mark_offset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile,
                         "Not enough blocks in partition %d on DUT%d \n") {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { port::dbgprintf("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();
    const PartitionContext ctx = Context();
    const PartitionSettingNames& names = QmpPartitionNames();
    NameSlots(names);
    ReadPartitionTable(ctx, Table(), names);
    SelectPartitionData(ctx, Table(), names);
    AllocatePartitionMaps(ctx, m_blk_map);
    if (m_special_bbmark) return;
    const u16 code = MarkAndCode(m_api_p, kFile, m_dev_width);
    u16* table = AllocMarkTable(m_api_p, kFile, kMarkEntries);
    LayMarkTable(m_api_p, kFile, table, kMarkEntries, kMarkEnd, {0, 5}, code);
    m_special_bbmark = table;
}

u32 BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= kSmallPageWords ? 1 : 0; }
