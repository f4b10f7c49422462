// The MX31 NAND controller's spare-area ECC of a 512 + 16-byte sector: a
// 24-bit Hamming code of the 512 data bytes in spare bytes 6 to 8 and a
// 10-bit code of spare bytes 0 to 2 in spare bytes 9 and 10. Every parity is
// stored inverted, so erased (and all-zero) data carry an all-ones code.
#pragma once
#include "AlgTypes.h"

constexpr u32 kMx31DataBytes = 512;
constexpr u32 kMx31SpareBytes = 16;
constexpr u32 kMx31SectorBytes = kMx31DataBytes + kMx31SpareBytes;
constexpr u32 kMx31DataCodeAt = kMx31DataBytes + 6;   // 3 bytes, low byte first
constexpr u32 kMx31SpareCodeAt = kMx31DataBytes + 9;  // 2 bytes, low byte first

// A byte's column parities CP0..CP5 in bits 0..5 and the XOR of its eight
// bits in bit 6.
u8 parity_code(u8 byte);

// Bits 0..15 LP2..LP17, bits 16..21 CP0..CP5, bit 22 LP0, bit 23 LP1.
u32 make_ecc_512byte(const u8* data);
// The same code of 256 16-bit words, word m holding byte 2m in its low half
// and byte 2m + 1 in its high half.
u32 make_ecc_256word(const u16* words);
// Of 3 bytes: bit 0 LP2, bit 1 LP3, bits 2..7 CP0..CP5, bit 8 LP0, bit 9 LP1.
u16 make_ecc_3byte(const u8* bytes);

// Spare bytes 6 to 8 of a 528-byte sector := the code of its data bytes.
void Mx31DataCodePut(u8* sector);
// Both codes into a 528-byte sector (spare bytes 6 to 10).
void Mx31SpareEcc(u8* sector);
