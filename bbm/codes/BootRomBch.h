// Binary BCH code over GF(2^15) (x^15 + x + 1) correcting 16 bits: the 30
// parity bytes of the relocation table page (2048 main bytes and spare bytes
// 0 to 31), and where they go in the spare area. Encode only.
#pragma once
#include <array>
#include <optional>

#include "AlgTypes.h"
#include "codes/BchEncoder.h"

constexpr u32 kBootRomEccDataBytes = 2080;
constexpr u32 kBootRomEccBytes = 30;
constexpr u32 kBootRomEccSpareOffset = 32;  // first spare byte of the placed parity

class BCH {
public:
    static constexpr s32 kFieldOrder = 32767;
    static constexpr s32 kZero = 0x7FFF;  // log form of the zero element
    static constexpr int kParityBits = 240;
    static constexpr int kRoots = 240;

    // alpha^i as a 15-bit integer for i = 0 to 32766; entry 32767 = 0.
    static const std::array<s32, 32768> exp2IntConversionTable;
    // Exponents of g's roots in ascending order: the conjugates of alpha^1 to alpha^32.
    static const std::array<s32, kRoots> root;

    BCH();

    // Parity of the 2080 data bytes.
    void encode(const u8* data, u8 ecc[kBootRomEccBytes]) const;
    // r(x) = x^240 * m(x) mod g(x) of the data polynomial m(x) (byte 0's bit 0
    // the highest power) into 30 bytes, ecc[j] holding r[8j] in its top bit.
    void findRemainderGF2(const u8* data, u32 bytes, u8 ecc[kBootRomEccBytes]) const;
    // Product of two polynomials with coefficients in log form.
    void polyMult(const s32* a, int degree_a, const s32* b, int degree_b, s32* product) const;
    // log(alpha^a + alpha^b).
    s32 add(s32 a, s32 b) const;
    // log(alpha^a * alpha^b).
    static s32 multiply(s32 a, s32 b);

    // Coefficient k (0 or 1) of the generator, k = 0 to 240.
    s32 generator(int k) const { return m_g[k]; }

private:
    s32 m_log[32768];
    s32 m_g[kParityBits + 1];
    std::optional<BchEncoder> m_code;  // the division by g, once g stands
};

// The parity of a table page; the code is built on the first call.
void CalBootRomEcc(const u8* data, u8* ecc);
// Places the 30 parity bytes at spare bytes 32 to 61: reversed on an 8-bit bus,
// reversed with each byte pair exchanged on a 16-bit bus.
void PlaceBootRomEcc(const u8 ecc[kBootRomEccBytes], u8* spare, u32 bus_width_bits);
