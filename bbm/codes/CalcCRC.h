// CRC-16 of the bad block list and status pages: polynomial 0x8005, most
// significant bit first, not reflected, start value 0x4F4E, no final XOR.
#pragma once
#include "AlgTypes.h"

u16 CalcCRC(const u8* data, u32 length);
