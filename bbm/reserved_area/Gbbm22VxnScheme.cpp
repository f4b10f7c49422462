#include "reserved_area/Gbbm22VxnScheme.h"

#include <cstring>

#include "reserved_area/GbbmSpare.h"
#include "reserved_area/PcbHeader.h"

using namespace gbbm;

Gbbm22VxnScheme::Gbbm22VxnScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                                 u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                                 u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset,
                                 const char* file)
    : Gbbm22Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                   die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, file, kKinds,
                   KindStore::kWorkSpace) {}

void Gbbm22VxnScheme::InitializePartInfo() {
    m_partition_entries = m_partitions.ReadCountedList(*this, m_api_p, m_file);
}

void Gbbm22VxnScheme::BuildOwnKind(int dut, u8 kind, u8* page) {
    if (kind == kKindUpcbPartnerHeader)
        BuildPcbHeader(page, kUnlockedPcbTag, m_control[dut].first_upcb_blk);
    else if (kind == kKindEulq)
        m_eulq.BuildPage(page);
}

void Gbbm22VxnScheme::ClearOwnKinds(int dut) { std::memset(Kind(dut, kKindEulq), 0xFF, PageBytes()); }

void Gbbm22VxnScheme::LargeSpareWrite(u8*, u8* spare, u8 kind) {
    SetSpareAreaValuesLargeDW(spare, kind, kKindEulq, m_api_p, m_file);
}

FourSectors Gbbm22VxnScheme::LargeSectors(u32 d, u32 page, int dut) {
    using S = SectorSource;
    const bool locked = d == 4;
    if (page == 1) {
        const u8* map = Kind(dut, locked ? kKindLockedMap : kKindUnlockedMap);
        return {S::Of(map, 0), S::Of(map, 0), S::Of(map, 1), S::Of(map, 1)};
    }
    auto twice = [](const u8* a, const S& b) { return FourSectors{S::Of(a), S::Of(a), b, b}; };
    if (locked) return twice(Kind(dut, kKindLockedHeader), S::Of(Kind(dut, kKindBlank)));
    const S eulq = S::Of(Kind(dut, kKindEulq));
    if (d == 3) return twice(Kind(dut, kKindUpcbPartnerHeader), eulq);
    // The EULQ page goes with the UPCB header on 2048-word pages only.
    return twice(Kind(dut, kKindUnlockedHeader), m_page_size == 2048 ? eulq : S::Blank());
}

void Gbbm22VxnScheme::LargeControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    // The UPCB partner carries pages on 2048-word pages only; the LPCB
    // partner never does.
    const bool carries = d == 2 || d == 4 || (d == 3 && m_page_size == 2048);
    if (page >= 2 || !carries) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    const PageLayout layout = Layout();
    ServeComposites(mode, data, [&](u8* out, int i) {
        const FourSectors sectors = LargeSectors(d, page, i);
        ComposeFourSectors(out, layout, nullptr, sectors);
        WriteInvertedSectorEcc(out, layout, sectors);
    });
}
