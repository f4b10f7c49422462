// The code and check byte that protect a 512-byte sector of the Dorvanel
// boot structures.
#pragma once
#include "AlgTypes.h"

struct DorvanelSectorCode {
    u32 ecc;  // E: CP1 CP3 CP5 LP0..LP8 from bit 0, CP0 CP2 CP4 LP0'..LP8' from bit 16
    u8 crc;   // K: low byte of the reflected CRC-16 (0x1021), start 0xFFFF, no final XOR
};

DorvanelSectorCode GenerateECCandCRC_512(const u8* sector);
