#include "reserved_area/Gbbm22Scheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/GbbmSpare.h"
#include "reserved_area/PairSwap.h"
#include "reserved_area/PcbHeader.h"
#include "reserved_area/XsrPartitionPage.h"

using namespace gbbm;

namespace {
constexpr const char* kMapTooSmall = "Map table is too small for %d blocks on DUT%d \n";
}  // namespace

Gbbm22Scheme::Gbbm22Scheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file,
                           u32 kinds, KindStore store)
    : GbbmScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                 die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, ControlBlockSet::kSix, file),
      m_kinds(kinds),
      m_store(store) {}

void Gbbm22Scheme::Initialize() {
    InitializePartInfo();
    ReadBadBlockRoom();
    BadBlockMgr::Initialize();
    u8* kind_pages = m_store == KindStore::kWorkSpace ? KindPagesFromWorkSpace() : nullptr;
    PagesAllocate(m_kinds, 0, kind_pages);
    ReadRbaAndUbaSettings();
    LogUnlockedStart();
    ReadOwnSettings();
    CheckAreasAndCountDataBlocks();
    SelectControlBlocks();
}

u8* Gbbm22Scheme::KindPagesFromWorkSpace() {
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    const u64 needed = u64{4} * m_kinds * m_page_sz_bytes;
    // The kind pages are built at power-up and served all job long: a smaller
    // work space would have them run past it.
    if (space == nullptr || size < needed) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Work space of %u bytes is too small: the control pages need %llu bytes",
                      unsigned(space ? size : 0), static_cast<unsigned long long>(needed));
        m_api_p->ErrorThrow(ERR_WORKSPACE, __LINE__, m_file, msg);
        return nullptr;
    }
    return static_cast<u8*>(space);
}

void Gbbm22Scheme::SelectControlBlocks() {
    auto select = [&](u32 b) {
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
        m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, b, 1);
    };
    const u32 R = m_usRBAStartNo, D = m_DataBlkAmount, count = ControlBlockCount();
    for (u32 d = 0; d < count; ++d) select(R + d);
    // The engine programs the control blocks as logical blocks D .. D + 5;
    // they are R .. R + 5 only when the image starts at block 0 and spans
    // the device.
    for (u32 d = 0; d < count; ++d)
        if (D + d < R || D + d >= R + count) select(D + d);
    m_api_p->SectorSelectionUpdate();
}

void Gbbm22Scheme::ControlBlocksChosen(int dut) {
    port::dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", dut,
                    int(m_control[dut].first_upcb_blk), dut, int(m_control[dut].first_lpcb_blk));
}

u32 Gbbm22Scheme::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    return PCBBufferGenerate();
}

u32 Gbbm22Scheme::PCBBufferGenerate() {
    FillPartitionTable();
    if (u32 r = CalculateReplacementBlks()) return r;
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        for (u8 kind : {kKindBlank, kKindUnlockedMap, kKindLockedMap}) std::memset(Kind(i, kind), 0xFF, PageBytes());
        ClearOwnKinds(i);
        const u32 n = m_bad_blk_listed[i];
        if (n > MapTableLimit()) {
            result |= RejectSocket(kMapTooSmall, n, i);
            continue;
        }
        const PageStyle style = StyleOfPages();
        if (MapOutgrowsServedPages(i, style)) {
            result |= RejectSocket(kMapTooSmall, n, i);
            continue;
        }
        BuildSocketPages(i, style);
    }
    return result;
}

bool Gbbm22Scheme::MapOutgrowsServedPages(int dut, PageStyle style) const {
    const u32 served = std::min(MapSectors(), style == PageStyle::kSmall ? 1u : 2u);
    const RbaLayout areas = Areas();
    for (BlockRange area : {areas.UnlockedArea(), areas.LockedArea()})
        if (MapEntriesInArea(m_bad_blk_list[dut], m_bad_blk_listed[dut], area, kMapSectorEntries * MapSectors()) >
            kMapSectorEntries * served)
            return true;
    return false;
}

void Gbbm22Scheme::BuildSocketPages(int dut, PageStyle style) {
    const RbaLayout areas = Areas();
    const PageLayout layout = Layout();
    const ControlBlocks& c = m_control[dut];
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    for (u8 kind = 0; kind < m_kinds; ++kind) {
        u8* page = Kind(dut, kind);
        std::memset(page, 0xFF, PageBytes());
        switch (kind) {
            case kKindUnlockedHeader: BuildPcbHeader(page, kUnlockedPcbTag, c.second_upcb_blk); break;
            case kKindBlank:
                BuildXsrPartitionPage(page, PartitionTableVersion(), m_partitions.Table(), m_partition_entries);
                break;
            case kKindLockedHeader: BuildPcbHeader(page, kLockedPcbTag, LockedHeaderPartner(c)); break;
            case kKindUnlockedMap:
                BuildBadBlockMapPage(page, layout, list, listed, areas.UnlockedArea(), m_usRBAStartNo, MapSectors());
                break;
            case kKindLockedMap:
                BuildBadBlockMapPage(page, layout, list, listed, areas.LockedArea(), m_usRBAStartNo, MapSectors());
                break;
            default: BuildOwnKind(dut, kind, page); break;
        }
        FinishKindPage(page, kind, style);
    }
}

void Gbbm22Scheme::FinishKindPage(u8* page, u8 kind, PageStyle style) {
    u8* spare = page + m_mainarea_sz_bytes;
    if (style == PageStyle::kLarge)
        LargeSpareWrite(page, spare, kind);
    else if (m_dev_width == 8)
        SetSpareAreaValues(page, spare, kind, Areas());
    else
        SetSpareArea16BitSmall(spare);
    SwapPairsForBus(m_api_p, m_dev_word_size, page, PageBytes());
}

void Gbbm22Scheme::ReadGuardedPartitions(GuardedCount count) {
    const u32 read = m_partitions.ReadGuardedList(*this, m_file);
    m_partition_entries = count == GuardedCount::kFromOne ? m_partitions.CountFromOne(read) : read;
    port::dbgprintf("m_partition_num = %d\n", int(m_partition_entries));
}

void Gbbm22Scheme::FillPartitionTableInBlocks() {
    m_partitions.FillTableInBlocks(*this, m_file, m_partition_entries,
                                   m_pages_per_blk * m_page_size * m_dev_word_size);
}

u32 Gbbm22Scheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 d = ControlBlockOfRequest(blk, page);
    if (d == kDataBlock) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    if (d < 2) {
        ServeShared(Blank(), DATA_MODE_IMAGE, mode, data);  // the two blank blocks
        return 0;
    }
    if (StyleOfPages() == PageStyle::kSmall)
        SmallControlPageGet(d, page, mode, data);
    else
        LargeControlPageGet(d, page, mode, data);
    return 0;
}

void Gbbm22Scheme::SmallControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    // Only the UPCB (d = 2) and the LPCB (d = 4) carry pages; their partners are blank.
    if (d != 2 && d != 4) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    const bool locked = d == 4;
    const u8 header = locked ? kKindLockedHeader : kKindUnlockedHeader;
    const u8 map = locked ? kKindLockedMap : kKindUnlockedMap;
    if (m_dev_width == 8) {
        // Pages 0-1 the header, 2-3 the partition table (LPCB) or blank, then the map.
        if (page < 2) return ServeKind(header, mode, data);
        if (page >= 4) return ServeKind(map, mode, data);
        if (locked) return ServeKind(kKindBlank, mode, data);
        return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    }
    // 16-bit bus: page 0 the header, 1 the partition table (LPCB) or blank,
    // 2-3 the map, each with its first sector doubled; the rest blank.
    if (page >= 4) return ServeShared(Blank(), DATA_MODE_IMAGE, mode, data);
    if (page == 1 && !locked) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    const u8 kind = page == 0 ? header : page == 1 ? u8(kKindBlank) : map;
    const PageLayout layout = Layout();
    ServeComposites(mode, data, [&](u8* out, int i) { ComposeDoubled(out, layout, Kind(i, kind)); });
}

void Gbbm22Scheme::ServeOneSectorLargePage(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4], const u8* map_tail) {
    if ((d != 2 && d != 4) || page >= 2) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    using S = SectorSource;
    const bool locked = d == 4;
    const PageLayout layout = Layout();
    ServeComposites(mode, data, [&](u8* out, int i) {
        FourSectors sectors;
        if (page == 1) {
            const u8* map = Kind(i, locked ? kKindLockedMap : kKindUnlockedMap);
            const S tail = map_tail ? S::Of(map_tail) : S::SignatureOf(map);
            sectors = {S::Of(map), S::Of(map), tail, tail};
        } else if (locked) {
            const S header = S::Of(Kind(i, kKindLockedHeader)), table = S::Of(Kind(i, kKindBlank));
            sectors = {header, header, table, table};
        } else {
            const S header = S::Of(Kind(i, kKindUnlockedHeader));
            sectors = {header, header, S::Blank(), S::Blank()};
        }
        ComposeFourSectors(out, layout, nullptr, sectors);
    });
}
