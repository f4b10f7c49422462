// The 24-bit software Hamming code of the BCM5892 boot code over a run of
// bytes (index bits 0-8 count), E2 << 16 | E1 << 8 | E0, from zero:
// E0 bits 0-2 the column parities of data bits 1,3,5,7 / 2,3,6,7 / 4-7,
// E0 bits 3-7 and E1 bits 0-3 index bits 0-8 of the odd-weight bytes, E1
// bits 4-6 the column parities of bits 0,2,4,6 / 0,1,4,5 / 0-3, E1 bit 7 and
// E2 the complements of index bits 0 and 1-8 of the odd-weight bytes.
#pragma once
#include "AlgTypes.h"

u32 NANDCalcSwEcc(const u8* data, u32 count);
