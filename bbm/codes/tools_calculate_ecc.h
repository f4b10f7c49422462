// Line and column parity checksum of the Tessmarin4 management page and of
// the address table entries: 128 or 4 bytes give one word, stored big-endian.
#pragma once
#include "AlgTypes.h"

// Bits 21..16: column parities CP5..CP0; bits 13..0: line parities LP13..LP0
// (only as many line pairs as the length has index bits). Not inverted, so
// all-0x00 and all-0xFF inputs give 0. len is a power of two up to 128.
u32 tools_calculate_ecc(const u8* data, u32 len);
