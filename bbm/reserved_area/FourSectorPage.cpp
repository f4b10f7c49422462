#include "reserved_area/FourSectorPage.h"

#include <cstring>

#include "BadBlockMgr.h"
#include "reserved_area/GbbmErrors.h"

namespace gbbm {

bool HoldsFourSectors(const PageLayout& layout) {
    return layout.main_bytes >= kSectorsPerLargePage * kSectorBytes &&
           layout.spare_bytes >= kSectorsPerLargePage * kSpareGroupBytes;
}

void RequireFourSectorPage(FlashProgAPI* api, const char* file, u32 page_size, const PageLayout& layout) {
    if (!HoldsFourSectors(layout)) RaiseNotDefinedSpareArea(api, file, page_size);
}

bool ComposeFourSectors(u8* out, const PageLayout& layout, const u8* base, const FourSectors& sectors) {
    if (!HoldsFourSectors(layout)) return false;
    if (base == nullptr)
        std::memset(out, 0xFF, layout.PageBytes());
    else if (base != out)
        std::memcpy(out, base, layout.PageBytes());

    for (u32 s = 0; s < kSectorsPerLargePage; ++s) {
        const SectorSource& src = sectors[s];
        u8* sector = out + s * kSectorBytes;
        u8* group = SpareGroup(out, layout, s);
        switch (src.from) {
            case SectorSource::From::kKeep: break;
            case SectorSource::From::kBlank:
                std::memset(sector, 0xFF, kSectorBytes);
                std::memset(group, 0xFF, kSpareGroupBytes);
                break;
            case SectorSource::From::kSector:
                std::memcpy(sector, src.page + src.sector * kSectorBytes, kSectorBytes);
                std::memcpy(group, src.page + layout.main_bytes + src.group * kSpareGroupBytes, kSpareGroupBytes);
                break;
            case SectorSource::From::kSignature:
                std::memset(sector, 0xFF, kSectorBytes);
                std::memcpy(sector, src.page, 4);
                std::memcpy(group, src.page + layout.main_bytes, kSpareGroupBytes);
                break;
        }
    }
    return true;
}

void WriteInvertedSectorEcc(u8* out, const PageLayout& layout, const FourSectors& sectors) {
    if (!HoldsFourSectors(layout)) return;
    for (u32 s = 0; s < kSectorsPerLargePage; ++s) {
        const SectorSource::From from = sectors[s].from;
        if (from == SectorSource::From::kBlank || from == SectorSource::From::kKeep) continue;
        EccGen3(out + s * kSectorBytes, true);
        std::memcpy(SpareGroup(out, layout, s) + 8, ecc_gen, 3);
    }
}

bool ComposeHeader(u8* out, const PageLayout& layout, const u8* header) {
    const SectorSource h = SectorSource::Of(header);
    return ComposeFourSectors(out, layout, nullptr, {h, h, SectorSource::Blank(), SectorSource::Blank()});
}

bool ComposeHeaderOverImage(u8* out, const PageLayout& layout, const u8* header, const u8* image) {
    const SectorSource h = SectorSource::Of(header);
    return ComposeFourSectors(out, layout, image, {h, h, SectorSource::Keep(), SectorSource::Keep()});
}

bool ComposeMap(u8* out, const PageLayout& layout, const u8* map) {
    const SectorSource m = SectorSource::Of(map);
    const SectorSource sig = SectorSource::SignatureOf(map);
    return ComposeFourSectors(out, layout, nullptr, {m, m, sig, sig});
}

bool ComposeDoubled(u8* out, const PageLayout& layout, const u8* x) {
    if (layout.main_bytes < 2 * kSectorBytes) return false;
    if (out != x) std::memcpy(out, x, layout.PageBytes());
    std::memcpy(out + kSectorBytes, x, kSectorBytes);
    return true;
}

}  // namespace gbbm
