// The two codes of the HCC EFFS information page.
#pragma once
#include "AlgTypes.h"

// 32-bit CRC, least significant bit first: register 1, polynomial 0x84088000,
// no final inversion.
u32 HccInfoCrc(const u8* data, u32 length);

// Bit-position check word: the XOR, over every bit k (8 x byte index + bit
// number) that is 1, of (k + 1) x 0xFFFF modulo 2^32, that is
// (k << 16) | (0xFFFF - k). Defined for at most 8192 bytes.
u32 HccCheckWord(const u8* data, u32 length);
