// Large pages served as four 512-byte sectors: sector s at main bytes
// 512 s .. 512 s + 511 with its 16-byte spare group at spare bytes
// 16 s .. 16 s + 15. A page larger than 2048 + 64 bytes keeps the four
// sectors and groups in main bytes 0-2047 and spare bytes 0-63; its other
// bytes are 0xFF, or the base page's own.
#pragma once
#include <array>

#include "ProgAPI.h"
#include "reserved_area/GbbmLayout.h"

namespace gbbm {

// Where one sector of a composed page and its spare group come from.
struct SectorSource {
    enum class From : u8 {
        kBlank,      // 512 bytes 0xFF, group 0xFF
        kSector,     // sector `sector` of page, with its spare group `group`
        kSignature,  // 0xFF opening with page's first 4 bytes (a map signature); page's group 0
        kKeep,       // the base page's sector and group, unchanged
    };
    From from = From::kBlank;
    const u8* page = nullptr;
    u32 sector = 0;
    u32 group = 0;

    static SectorSource Blank() { return {}; }
    static SectorSource Keep() { return {From::kKeep}; }
    // Sector t of a built page with the page's first spare group.
    static SectorSource Of(const u8* page, u32 t = 0) { return {From::kSector, page, t, 0}; }
    // Sector s of a page with its own group s (an image page).
    static SectorSource Same(const u8* page, u32 s) { return {From::kSector, page, s, s}; }
    static SectorSource SignatureOf(const u8* map_page) { return {From::kSignature, map_page, 0, 0}; }
};
using FourSectors = std::array<SectorSource, kSectorsPerLargePage>;

// True when the page holds four sectors and their groups (main >= 2048,
// spare >= 64 bytes).
bool HoldsFourSectors(const PageLayout& layout);

// Checks a page that a large-page row serves as four sectors: a smaller one
// prints "m_page_size = <main words>" and raises 552 "Not defined spare area.".
void RequireFourSectorPage(FlashProgAPI* api, const char* file, u32 page_size, const PageLayout& layout);

// Starts out as a copy of base (null: all 0xFF), then lays in the four
// sectors and groups. Every source page has the layout of out. Nothing is
// written when the page cannot hold four sectors; answers whether it could.
bool ComposeFourSectors(u8* out, const PageLayout& layout, const u8* base, const FourSectors& sectors);

// For every sector that sectors does not leave blank (or keep), the
// inverted EccGen3 of the sector as it stands in out, in bytes 8-10 of its
// spare group.
void WriteInvertedSectorEcc(u8* out, const PageLayout& layout, const FourSectors& sectors);

// Sector 0 and group 0 of the header page twice, then two blank sectors.
bool ComposeHeader(u8* out, const PageLayout& layout, const u8* header);
// As ComposeHeader over a copy of the image page: its sectors and groups 2-3
// (and any bytes beyond the four sectors) stay.
bool ComposeHeaderOverImage(u8* out, const PageLayout& layout, const u8* header, const u8* image);
// Sector 0 of the map page twice, then two 0xFF sectors opening with its
// signature; the map page's group 0 in all four groups.
bool ComposeMap(u8* out, const PageLayout& layout, const u8* map);

// "X doubled" (512-word pages on a 16-bit bus): the whole page x with main
// bytes 512-1023 replaced by its main bytes 0-511. Nothing is written when
// the main area is below 1024 bytes; answers whether it was not.
bool ComposeDoubled(u8* out, const PageLayout& layout, const u8* x);

// Spare group s of a page buffer.
inline u8* SpareGroup(u8* page, const PageLayout& layout, u32 s) {
    return page + layout.main_bytes + s * kSpareGroupBytes;
}

}  // namespace gbbm
