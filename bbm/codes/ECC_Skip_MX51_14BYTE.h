// The 14-byte BCH code (t = 8 over GF(2^13)) of the first 524 bytes of an
// MX51 controller sector (512 data bytes and 12 spare bytes); the caller
// stores the 14 bytes after the 524.
#pragma once
#include "AlgTypes.h"

constexpr u32 kMx51CoveredBytes = 524;
constexpr u32 kMx51EccBytes = 14;
constexpr u32 kMx51SectorBytes = kMx51CoveredBytes + kMx51EccBytes;

// 524 bytes in, 14 bytes out; 524 bytes of 0xFF give fourteen 0xFF.
void ECC_Skip_MX51_14BYTE(const u8* data, u8* ecc);
