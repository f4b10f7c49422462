// The 13-byte BCH code (t = 8 over GF(2^13)) of a table sector of the scheme
// "Skip in Partitions with Table": 512 main bytes and 3 spare bytes in, not
// inverted; output byte i, bit j is the remainder's coefficient of x^(8i + j).
#pragma once
#include "AlgTypes.h"

class BchDivision;

constexpr u32 kEcc13BDataBytes = 512;
constexpr u32 kEcc13BSpareBytes = 3;
constexpr u32 kEcc13BBytes = 13;

// The code's message order: data bytes pair by pair exchanged (1, 0, 3, 2, ...) ...
void Swap2BEdian(BchDivision& division, const u8* bytes, u32 count);
// ... then the three spare bytes reversed (2, 1, 0); each byte bit 0 first.
void Swap3BEdian(BchDivision& division, const u8* bytes);

// 515 bytes in (512 main bytes, then 3 spare bytes), 13 bytes out.
void Ecc_13B_BCH(const u8* data, u8* ecc);
// The same code of a sector whose 3 spare bytes lie apart from its main bytes
// (the spare slice of a page), without gathering them first.
void Ecc_13B_BCH(const u8* main, const u8* spare, u8* ecc);
