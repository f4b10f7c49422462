// 16-bit Hamming-style code of 256 bytes, as the JX boot loader checks its
// bad block table pages: column parities in bits 0-2 and 12-13, the byte
// index parities in bits 3-10, bit 15 an overall check.
#pragma once
#include "AlgTypes.h"

constexpr u32 kEcc1Bytes = 256;

// The code of data[0..255]; all-0x00 and all-0xFF data give 0.
u16 NAND_m_Ecc1Calculate(const u8* data);
