// The page codes of the ICERA boot layout: the boot header checksum, the
// 14-bit code of a 528-byte fragment and the 52-bit BCH parity (4 bit errors
// per fragment) of the 4-bit variant. Fragments are taken in device byte
// order; multi-byte results are stored little-endian by their callers.
#pragma once
#include "AlgTypes.h"

// ~s of the 32-bit sum s of (b1 << 16 | b0 << 8 | b2) over each 4-byte group
// b0 b1 b2 b3, folded once as (s & 0xFFFF) | (s >> 16) when it reaches 0x10000.
u32 CalculateChecksumI4(const u8* data, u32 length);

// The 14-bit code of length bytes: the bytes' XOR coded in four bits, then
// the XOR of the indexes of all bytes with an odd number of ones from bit 4.
u32 mphalnand_ECCCalculate(const u8* data, u32 length);

// The 52-bit parity of length bytes over GF(2^13), generator of a, a^3, a^5
// and a^7: byte 0 bit 0 enters first (the highest power), parity bit k is the
// coefficient of x^(51 - k). parity[0] = bits 0..31, parity[1] = bits 32..51.
void IceraBchParity(const u8* data, u32 length, u32 parity[2]);
