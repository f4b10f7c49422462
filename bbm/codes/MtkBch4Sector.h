// The BCH code (t = 4 over GF(2^13), x^13 + x^4 + x^3 + x + 1) of one
// 528-byte sector of the MTK IM-file pages: 512 main bytes and 8 spare bytes
// covered, 52 parity bits in bytes 520..526; byte 527 and the top half of
// byte 526 keep their values.
#pragma once
#include "AlgTypes.h"

constexpr u32 kMtkBchSectorBytes = 528;
constexpr u32 kMtkBchDataBytes = 520;
constexpr u32 kMtkBchParityAt = 520;

// The parity of sector bytes 0..519, in place.
void make_ecc_512_4bit_v31(u8* sector);
