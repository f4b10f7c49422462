// The sector codes that the XSR control pages carry in their large-page
// spare: packings of the 24 line and column parities of a 512-byte sector
// (and of its overall parity), every bit stored inverted.
#pragma once
#include "AlgTypes.h"

// Four bytes: the inverted EccGen3 layout (LP7..LP0, LP15..LP8,
// CP5..CP0 LP17 LP16), then 0xF0 for an even sector, 0xA0 for an odd one.
void GetEccWithParity(const u8* sector, u8 ecc[4]);

// Three bytes, laid out by the bus word size (1 or 2 bytes):
//   8-bit:  LP11..LP4, CP1 CP0 LP17..LP12, LP3..LP0 CP5..CP2;
//   16-bit: LP13..LP6, CP3..CP0 LP17..LP14, LP5..LP0 CP5 CP4.
void GetEccForBus(const u8* sector, u8 ecc[3], u32 word_size);
