// The spare areas of the GBBM control pages, as built (before any 16-bit
// pair swap).
#pragma once
#include "ProgAPI.h"
#include "reserved_area/GbbmLayout.h"

namespace gbbm {

// The page address that the small-page spare of kinds 0, 2 and 3 carries:
// RBA start x pages (kind 0), (device blocks - 1) x pages (kind 2),
// RBA start x pages + 2 (kind 3).
u32 SmallSparePageAddress(u8 special_block, const RbaLayout& areas);

// Small page: `EccGen3` of the first 512 main bytes (not inverted, left in
// ecc_gen), then from spare byte 0: the 3-byte page address for kinds 0, 2
// and 3; FE FF FF; the three ECC bytes; 00 00; five FF. Kind 1 leaves the
// spare alone; a kind above 4 is written like kind 4.
void SetSpareAreaValues(const u8* main, u8* spare, u8 special_block, const RbaLayout& areas);

// Large page: spare bytes 0-7 FF FF FF FF FF FE FF FF for kinds 0 to
// kind_max (4, or 6 in the GBBM v2.2 schemes). Another kind prints
// "special_block = <kind>" and raises 552 "Not a special block." after bytes
// 0-1.
void SetSpareAreaValuesLargeDW(u8* spare, u8 special_block, u8 kind_max, FlashProgAPI* api, const char* file);

// Small page on a 16-bit bus (v2.2 and XSR schemes): bytes 0-20 0xFF except
// byte 5 = FE, and byte 21 = FE; no ECC.
void SetSpareArea16BitSmall(u8* spare);

}  // namespace gbbm
