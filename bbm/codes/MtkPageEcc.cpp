#include "codes/MtkPageEcc.h"

#include "codes/HammingParities.h"

namespace {
constexpr u32 kMask11 = 0x7FF;

// Bits 0, 2, 4, ... of v gathered into bits 0, 1, 2, ...
constexpr u32 EvenBits(u32 v) {
    v &= 0x55555555u;
    v = (v | v >> 1) & 0x33333333u;
    v = (v | v >> 2) & 0x0F0F0F0Fu;
    v = (v | v >> 4) & 0x00FF00FFu;
    return (v | v >> 8) & 0x0000FFFFu;
}

// The shared layout has the line parities (address bits 3..11) in its low
// 18 bits and the column parities (address bits 0..2) above them.
constexpr u32 AddressOrder(u32 gathered) { return (gathered >> 9) | (gathered & 0x1FF) << 3; }

// Bits of a byte whose index bit 0, 1, 2 is set: the column parities of a
// byte and the line parities of eight byte parities alike.
constexpr u8 kIndexOdd[3] = {0xAA, 0xCC, 0xF0};
}  // namespace

MtkParities MtkBlockParities(const u8* block, u32 bytes) {
    const u32 bits = HammingBlockParities(block, bytes);
    return {AddressOrder(EvenBits(bits)), AddressOrder(EvenBits(bits >> 1))};
}

void GetECCVal(const unsigned char* data, unsigned char* ecc) {
    const MtkParities p = MtkBlockParities(data, 512);
    ecc[0] = u8(p.even);
    ecc[1] = u8(p.even >> 8);
    ecc[2] = u8(p.odd);
    ecc[3] = u8(p.odd >> 8);
}

void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data) {
    const MtkParities p = MtkBlockParities(data, 256);
    const u32 value = (~p.even & kMask11) << 12 | (~p.odd & kMask11);
    ecc[0] = u8(value >> 16);
    ecc[1] = u8(value >> 8);
    ecc[2] = u8(value);
}

void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data) {
    // Eight bytes: the columns from the XOR of the bytes, the lines from the
    // eight byte parities taken as one byte.
    u8 columns = 0, lines = 0;
    for (u32 i = 0; i < 8; ++i) {
        columns ^= data[i];
        lines |= u8(XORTable[data[i]] << i);
    }
    u32 even = 0, odd = 0;
    for (u32 k = 0; k < 3; ++k) {
        odd |= u32(XORTable[columns & kIndexOdd[k]]) << k | u32(XORTable[lines & kIndexOdd[k]]) << (k + 3);
        even |= u32(XORTable[columns & u8(~kIndexOdd[k])]) << k | u32(XORTable[lines & u8(~kIndexOdd[k])]) << (k + 3);
    }
    even |= u32(XORTable[lines]) << 6;  // address bit 6: clear everywhere
    ecc[0] = u8(~even & 0x7F);
    ecc[1] = u8(~odd & 0x7F);
}
