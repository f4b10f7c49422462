// Systematic encoder of a binary cyclic (BCH) code: the parity is the
// remainder of m(x) * x^d divided by the generator g(x) of degree d.
//
// One encoder serves every sector code of the schemes; a code is a generator
// plus the form in which its message bits are read and its parity bits are
// stored. Division runs four message bytes per step through four 256-row
// tables (row v of table k is v(x) * x^(d + 8k) mod g(x)), with the remainder
// held left-aligned in up to four 64-bit words; degrees 32 to 256 are served.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>
#include <vector>

#include "AlgTypes.h"

// Generator polynomial over GF(2).
class BchGenerator {
public:
    static constexpr unsigned kMaxDegree = 256;

    // Character j is the coefficient of x^j ('1' or '0').
    static BchGenerator FromDigits(std::string_view digits);
    // Bit k of value is the coefficient of x^k.
    static BchGenerator FromValue(u64 value);

    unsigned Degree() const { return m_degree; }
    bool Coefficient(unsigned k) const { return k <= kMaxDegree && m_coeff[k]; }

private:
    void Settle();
    std::bitset<kMaxDegree + 1> m_coeff;
    unsigned m_degree = 0;
};

// Order in which message bytes enter the division.
enum class BchByteOrder : u8 {
    InOrder,       // byte 0 first
    SwappedPairs,  // bytes 1, 0, 3, 2, ...: 16-bit little-endian words, high byte first
};

// Bit order inside a byte: of a message byte, the first bit to enter (the
// higher power); of a parity byte, where the field's first bit goes.
enum class BchBitOrder : u8 {
    MsbFirst,  // bit 7 first
    LsbFirst,  // bit 0 first
};

struct BchMessageForm {
    BchByteOrder bytes = BchByteOrder::InOrder;
    BchBitOrder bits = BchBitOrder::MsbFirst;
    bool inverted = false;  // every message bit inverted before division
};

// The parity field is a string of 8 x bytes bits: the remainder's d
// coefficients, from x^(d-1) down to x^0 (or from x^0 up when lowestFirst),
// each inverted when asked, then filler bits up to the field's length; bit
// string position 8i + j goes to byte i, bit 7 - j (MsbFirst) or bit j
// (LsbFirst); with swappedPairs, bytes 2k and 2k + 1 are then exchanged.
struct BchParityForm {
    u32 bytes = 0;  // field length, at least ceil(d / 8)
    bool inverted = false;
    bool fillerOnes = false;
    bool lowestFirst = false;
    BchBitOrder bits = BchBitOrder::MsbFirst;
    bool swappedPairs = false;
};

class BchEncoder;

// One division in progress: message bytes may arrive in pieces and in
// different byte orders (a sector's data and then its spare bytes).
class BchDivision {
public:
    explicit BchDivision(const BchEncoder& code) : m_code(code) {}
    // Bytes in the code's message byte order.
    void Feed(const u8* bytes, std::size_t count);
    // Bytes in the given order; a last unpaired byte of SwappedPairs enters alone.
    void Feed(const u8* bytes, std::size_t count, BchByteOrder order);
    // Writes the parity field (the code's ParityBytes()) into out.
    void Parity(u8* out) const;

private:
    const BchEncoder& m_code;
    std::array<u64, 4> m_reg{};  // remainder, x^(d-1) at bit 63 of word 0
};

class BchEncoder {
public:
    // Degree of g from 32 to 256; parity.bytes at least ceil(degree / 8).
    BchEncoder(const BchGenerator& generator, BchMessageForm message, BchParityForm parity);

    unsigned Degree() const { return m_degree; }
    u32 ParityBytes() const { return m_parity.bytes; }
    const BchMessageForm& MessageForm() const { return m_message; }

    // The parity of count message bytes into parity (ParityBytes() bytes).
    void Encode(const u8* message, std::size_t count, u8* parity) const;

private:
    friend class BchDivision;
    static constexpr unsigned kSlices = 4;  // message bytes per table step

    // Words of the remainder register in use (1, 2 or 4).
    unsigned Words() const { return m_words; }
    const u64* Row(unsigned slice, unsigned v) const { return &m_tables[(slice * 256 + v) * m_words]; }
    void Divide(std::array<u64, 4>& reg, const u8* bytes, std::size_t count, BchByteOrder order) const;
    template <unsigned W>
    void DivideWords(std::array<u64, 4>& reg, const u8* bytes, std::size_t count, bool swapped) const;
    void PutParity(const std::array<u64, 4>& reg, u8* out) const;

    unsigned m_degree;
    unsigned m_words;
    BchMessageForm m_message;
    BchParityForm m_parity;
    std::array<u8, 256> m_in_map;  // message byte as it enters: bit order and inversion applied
    std::vector<u64> m_tables;     // kSlices x 256 rows of m_words words
};
