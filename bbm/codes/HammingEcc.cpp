// 3-byte single-error-correcting Hamming code of a 512-byte sector.
#include "BadBlockMgr.h"

#include "codes/HammingParities.h"

u8 ecc_gen[3];

namespace {
// Byte 2: CP5..CP0 then LP17 LP16.
inline u8 Byte2(u32 bits) { return u8(((bits >> 18) & 0x3F) << 2 | ((bits >> 16) & 0x3)); }
}  // namespace

void EccGen3(const u8* sector, bool invert) {
    const u32 bits = HammingSectorParities(sector);
    const u8 mask = invert ? 0xFF : 0x00;
    ecc_gen[0] = u8(bits) ^ mask;
    ecc_gen[1] = u8(bits >> 8) ^ mask;
    ecc_gen[2] = Byte2(bits) ^ mask;
}

void make_ecc_512(const u8* sector) {
    const u32 bits = HammingSectorParities(sector);
    const u8 low = u8(bits);
    // Byte 0 as LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1: the two lowest pairs swapped.
    ecc_gen[0] = u8((low & 0xF0) | ((low & 0x05) << 1) | ((low & 0x0A) >> 1));
    ecc_gen[1] = u8(bits >> 8);
    ecc_gen[2] = Byte2(bits);
}
