// The MTK platform's page codes, built from the even and odd parities of the
// bit addresses of a block. Bit j of byte i has the address 8i + j; P0(k) is
// the XOR of the bits whose address has bit k clear, P1(k) of those with it
// set.
#pragma once
#include <array>

#include "AlgTypes.h"

// P0(k) in bit k of even, P1(k) in bit k of odd, not inverted.
struct MtkParities {
    u32 even;
    u32 odd;
};

// Of a 512-byte block (bits 0..11) or a 256-byte block (bits 0..10; bit 11
// of even holds the block's total parity, as for a block padded with zeros).
MtkParities MtkBlockParities(const u8* block, u32 bytes);

// Entry v: the parity (0 or 1) of the eight bits of v.
inline constexpr std::array<u8, 256> XORTable = [] {
    std::array<u8, 256> t{};
    for (unsigned v = 1; v < 256; ++v) t[v] = u8(t[v >> 1] ^ (v & 1));
    return t;
}();

// 4 bytes per 512: E bits 0..7, E bits 8..11, O bits 0..7, O bits 8..11.
void GetECCVal(const unsigned char* data, unsigned char* ecc);
// 3 bytes per 256, inverted parities: the 24-bit value E << 12 | O, most
// significant byte first.
void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);
// 2 bytes per 8, inverted parities over address bits 0..6 (bit 6 is clear in
// every address): E, then O.
void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);
