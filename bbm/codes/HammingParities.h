// The line and column parities of a data block, shared by the block codes
// that pack them in their own layouts.
#pragma once
#include "AlgTypes.h"

// LP0..LP17 in bits 0..17 and CP0..CP5 in bits 18..23, not inverted.
// LP(2k) is the parity of the bytes whose index has bit k = 0, LP(2k+1) of
// those with bit k = 1; CP(2k) and CP(2k+1) the same over bit positions.
u32 HammingSectorParities(const u8* sector);

// The same of a block of 256 or 512 bytes (0 for another size), as if it
// were padded with zeros to 512: an index bit the block lacks gets the
// block's total parity in LP(2k) and 0 in LP(2k+1).
u32 HammingBlockParities(const u8* block, u32 bytes);
