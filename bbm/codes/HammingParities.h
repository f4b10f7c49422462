// The line and column parities of a 512-byte sector, shared by the sector
// codes that pack them in their own layouts.
#pragma once
#include "AlgTypes.h"

// LP0..LP17 in bits 0..17 and CP0..CP5 in bits 18..23, not inverted.
// LP(2k) is the parity of the bytes whose index has bit k = 0, LP(2k+1) of
// those with bit k = 1; CP(2k) and CP(2k+1) the same over bit positions.
u32 HammingSectorParities(const u8* sector);
