// Hamming codes of a 512-byte main-area sector as the Monahans boot code
// checks them in the spare area of the relocation table page.
#pragma once
#include "AlgTypes.h"

inline constexpr u32 kMonahansCodeBytes = 6;

// Two interleaved codes: the 512 bytes as 256 16-bit words (low byte first
// for a word size of 1, high byte first for 2), split into the stream of the
// words' even bits and the stream of their odd bits; the 22 parities of each
// stream, not inverted, take the even and the odd bits of a 48-bit
// little-endian number. All-0x00 and all-0xFF sectors give zero.
void ECC_Monahans_6BYTE(const u8* sector, u8* code, u32 word_size);

// The 3-byte code of 256 bytes, every bit complemented: byte 0 LP7 LP7' ..
// LP4 LP4', byte 1 LP3 LP3' .. LP0 LP0', byte 2 CP5 .. CP0 and two ones.
void Compute256(const u8* data, u8* code);

// Compute256 of each half of the sector with the bytes of every pair
// exchanged, the first half's code in bytes 0-2.
void ECC_Monahans_2_3BByte(const u8* sector, u8* code);
