// The 8-byte BCH code (t = 4 over GF(2^13)) of a 512 + 8-byte sector, as the
// i.MX51 boot ROM reads a flash bad block table page.
#pragma once
#include "AlgTypes.h"

class BchEncoder;

constexpr u32 kIMX51SectorBytes = 520;
constexpr u32 kIMX51EccBytes = 8;

// The encoder's configuration, for callers that feed the sector in pieces.
const BchEncoder& IMX51SectorCode();
// 520 bytes in, 8 bytes out; an erased sector gives eight 0xFF.
void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc);
