// The 32-bit CRC that protects the Brisvold bad block list page: polynomial
// 0x04C11DB7, most significant bit first, the first four bytes inverted as
// the start value, each later byte shifted in below the register, the result
// inverted. Over n bytes it equals the CRC-32/BZIP2 of the first n - 4 bytes
// XORed with the last four read big-endian.
#pragma once
#include "AlgTypes.h"

// CRC of data[0..length-1]; length is at least 4.
u32 calc_crc(const u8* data, u32 length);
