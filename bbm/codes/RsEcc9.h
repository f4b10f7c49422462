// Reed-Solomon code over GF(2^9) (x^9 + x^4 + 1) with 8 parity symbols: the
// 9 ECC bytes of a 528-byte table sector, covering its bytes 0 to 518 (512
// main bytes and spare bytes 0 to 6). Encode only.
#pragma once
#include <array>

#include "AlgTypes.h"

constexpr u32 kRsEcc9CoveredBytes = 519;
constexpr u32 kRsEcc9Bytes = 9;
constexpr u32 kRsEcc9SectorBytes = 528;

// alpha^i for i = 0 to 510, entry 511 = 1.
extern const std::array<u32, 512> dec2gf;
// The logarithm: entry alpha^i = i for i = 1 to 510, entry 1 = 511, entry 0 = 0.
extern const std::array<u32, 512> gf2dec;

// Parity symbols r0 to r7 of the 519 covered bytes, before the output inversion.
void RsEcc9Parity(const u8* covered, unsigned int r[8]);
// The 9 ECC bytes of the 519 covered bytes as stored (inverted).
void RsEcc9(const u8* covered, u8 ecc[kRsEcc9Bytes]);

// Covered bytes in, ECC to bytes 7 to 15 of a 16-byte spare image; bytes 0 to 6 stay. Returns 0.
int calc_ecc(const unsigned char* covered, unsigned char* spare16);
// Packs parity symbols r0 to r(2t-1) into 9t/4 bytes and, when store is 0,
// writes them inverted at byte 519 onward of a 528-byte sector. Returns 0.
int calc_spare(char store, int t, unsigned int* r, unsigned char* sector);
// The same, always storing.
int calc_spare(int t, unsigned int* r, unsigned char* sector);
