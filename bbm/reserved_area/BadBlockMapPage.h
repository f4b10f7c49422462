// The bad-block map page (UBMP, LBMP): per 512-byte sector the signature
// FE FC 01 00 and up to 127 entries {bad block, replacement - RBA start},
// both u16 little-endian; the entries end where the 0xFF fill begins.
#pragma once
#include "BadBlockMgr.h"
#include "reserved_area/GbbmLayout.h"

namespace gbbm {

inline constexpr u32 kMapSectorEntries = 127;
inline constexpr u8 kMapSignature[4] = {0xFE, 0xFC, 0x01, 0x00};

// Listed bad blocks inside area among the first positions list positions.
u32 MapEntriesInArea(const BadBlkTable* list, u32 listed, BlockRange area, u32 positions);

// Fills the whole page with 0xFF and builds a map of `sectors` sectors: only
// the first 127 x sectors list positions are looked at, and the entries of
// the area go, in list order, 127 to a sector. Sectors beyond the main area
// are not written (neither signature nor entries). Answers the entries
// written.
u32 BuildBadBlockMapPage(u8* page, const PageLayout& layout, const BadBlkTable* list, u32 listed, BlockRange area,
                         u32 rba_start, u32 sectors = 1);

}  // namespace gbbm
