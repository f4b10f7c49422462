#include "codes/XsrSectorEcc.h"

#include "codes/HammingParities.h"

namespace {
// Bit positions in HammingSectorParities' answer.
constexpr u32 kLineBits = 0;
constexpr u32 kColumnBits = 18;

inline u32 Field(u32 bits, u32 first, u32 count) { return (bits >> first) & ((1u << count) - 1); }
}  // namespace

void GetEccWithParity(const u8* sector, u8 ecc[4]) {
    const u32 bits = ~HammingSectorParities(sector);
    ecc[0] = u8(Field(bits, kLineBits, 8));
    ecc[1] = u8(Field(bits, kLineBits + 8, 8));
    ecc[2] = u8(Field(bits, kColumnBits, 6) << 2 | Field(bits, kLineBits + 16, 2));
    // LP0 ^ LP1 (inverted or not) is the parity of every bit of the sector;
    // bits 6 and 4 carry it inverted.
    const u32 odd = Field(bits, 0, 1) ^ Field(bits, 1, 1);
    ecc[3] = odd ? 0xA0 : 0xF0;
}

void GetEccForBus(const u8* sector, u8 ecc[3], u32 word_size) {
    const u32 bits = ~HammingSectorParities(sector);
    if (word_size == 2) {
        ecc[0] = u8(Field(bits, kLineBits + 6, 8));
        ecc[1] = u8(Field(bits, kColumnBits, 4) << 4 | Field(bits, kLineBits + 14, 4));
        ecc[2] = u8(Field(bits, kLineBits, 6) << 2 | Field(bits, kColumnBits + 4, 2));
        return;
    }
    ecc[0] = u8(Field(bits, kLineBits + 4, 8));
    ecc[1] = u8(Field(bits, kColumnBits, 2) << 6 | Field(bits, kLineBits + 12, 6));
    ecc[2] = u8(Field(bits, kLineBits, 4) << 4 | Field(bits, kColumnBits + 2, 4));
}
