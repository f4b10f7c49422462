#include "reserved_area/Gbbm2Scheme.h"

#include <cstring>

#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/GbbmErrors.h"
#include "reserved_area/GbbmSpare.h"
#include "reserved_area/PairSwap.h"
#include "reserved_area/PcbHeader.h"

using namespace gbbm;

const char* const Gbbm2Scheme::m_OS_startblk_str = "OS: Start block";
const char* const Gbbm2Scheme::m_OS_numblks_str = "OS: Number of blocks";

Gbbm2Scheme::Gbbm2Scheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                         u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file,
                         u32 extra_pages)
    : GbbmScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                 die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, ControlBlockSet::kThree, file),
      m_extra_pages(extra_pages) {}

void Gbbm2Scheme::Initialize() {
    ReadBadBlockRoom();
    BadBlockMgr::Initialize();
    PagesAllocate(kKinds, m_extra_pages);
    ReadRbaAndUbaSettings();
    // Required by the job, though the schemes make no use of them.
    u32 unused = 0;
    SFValueGetPrivate(m_OS_startblk_str, &unused, __LINE__, m_file);
    SFValueGetPrivate(m_OS_numblks_str, &unused, __LINE__, m_file);
    ReadOwnSettings();
    LogUnlockedStart();
    CheckAreasAndCountDataBlocks();
    SelectControlBlocks();
}

void Gbbm2Scheme::SelectControlBlocks() {
    // Whatever the host selected, the engine erases and programs them.
    for (u32 b = NumBlocksReadGet(); b < NumBlocksProgGet(); ++b) {
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
        m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, b, 1);
    }
    m_api_p->SectorSelectionUpdate();
}

u32 Gbbm2Scheme::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    return PCBBufferGenerate();
}

u32 Gbbm2Scheme::PCBBufferGenerate() {
    if (u32 r = CalculateReplacementBlks()) return r;
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        std::memset(Kind(i, kKindUnlockedMap), 0xFF, PageBytes());
        std::memset(Kind(i, kKindLockedMap), 0xFF, PageBytes());
        const u32 n = m_bad_blk_listed[i];
        if (n > kMapSectorEntries) {
            result |= RejectSocket("Map table is too small for %d blocks on DUT%d \n", n, i);
            continue;
        }
        BuildSocketPages(i, StyleOfPages());
    }
    return result;
}

void Gbbm2Scheme::BuildSocketPages(int dut, PageStyle style) {
    const RbaLayout areas = Areas();
    const PageLayout layout = Layout();
    const ControlBlocks& c = m_control[dut];
    for (u8 kind = kKindUnlockedHeader; kind <= kKindLockedMap; ++kind) {
        u8* page = Kind(dut, kind);
        u8* spare = page + layout.main_bytes;
        std::memset(page, 0xFF, PageBytes());
        switch (kind) {
            case kKindUnlockedHeader: BuildPcbHeader(page, kUnlockedPcbTag, c.second_upcb_blk); break;
            case kKindLockedHeader: BuildPcbHeader(page, kLockedPcbTag, c.first_lpcb_blk); break;
            case kKindUnlockedMap:
                BuildBadBlockMapPage(page, layout, m_bad_blk_list[dut], m_bad_blk_listed[dut], areas.UnlockedArea(),
                                     m_usRBAStartNo);
                break;
            case kKindLockedMap:
                BuildBadBlockMapPage(page, layout, m_bad_blk_list[dut], m_bad_blk_listed[dut], areas.LockedArea(),
                                     m_usRBAStartNo);
                break;
            default: break;  // the blank PCB page
        }
        if (style == PageStyle::kLarge)
            SetSpareAreaValuesLargeDW(spare, kind, kKindLockedMap, m_api_p, m_file);
        else if (SmallSpareWritten())
            SetSpareAreaValues(page, spare, kind, areas);
        SwapPairsForBus(m_api_p, m_dev_word_size, page, PageBytes());
    }
}

u32 Gbbm2Scheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 d = ControlBlockOfRequest(blk, page);
    if (d == kDataBlock) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (StyleOfPages() == PageStyle::kSmall)
        SmallControlPageGet(d, blk, page, mode, data, info);
    else
        LargeControlPageGet(d, blk, page, mode, data, info);
    return 0;
}

void Gbbm2Scheme::SmallControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& info) {
    const bool header = page < 2, blank = page == 2 || page == 3;
    switch (d) {
        case 0:  // UPCB#1
            if (blank) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
            return ServeKind(header ? kKindUnlockedHeader : kKindUnlockedMap, mode, data);
        case 2:  // LPCB: image data between the header and the map
            if (blank) {
                BadBlockMgr::PageDataGet(blk, page, mode, data, info);
                return;
            }
            return ServeKind(header ? kKindLockedHeader : kKindLockedMap, mode, data);
        default: return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);  // UPCB#2
    }
}
