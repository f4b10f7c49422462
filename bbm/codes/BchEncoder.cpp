#include "codes/BchEncoder.h"

#include <cstring>
#include <utility>

#include "byte_order.h"

namespace {
constexpr std::array<u8, 256> MakeBitReversal() {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned r = 0;
        for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
        t[v] = u8(r);
    }
    return t;
}
constexpr std::array<u8, 256> kReversed = MakeBitReversal();

unsigned WordsFor(unsigned degree) { return degree <= 64 ? 1 : degree <= 128 ? 2 : 4; }

template <unsigned W>
inline void ShiftUp(std::array<u64, 4>& reg, unsigned bits) {
    for (unsigned i = 0; i + 1 < W; ++i) reg[i] = (reg[i] << bits) | (reg[i + 1] >> (64 - bits));
    reg[W - 1] <<= bits;
}
template <unsigned W>
inline void XorRow(std::array<u64, 4>& reg, const u64* row) {
    for (unsigned i = 0; i < W; ++i) reg[i] ^= row[i];
}
}  // namespace

BchGenerator BchGenerator::FromDigits(std::string_view digits) {
    BchGenerator g;
    for (std::size_t j = 0; j < digits.size() && j <= kMaxDegree; ++j) g.m_coeff[j] = digits[j] == '1';
    g.Settle();
    return g;
}

BchGenerator BchGenerator::FromValue(u64 value) {
    BchGenerator g;
    for (unsigned k = 0; k < 64; ++k) g.m_coeff[k] = (value >> k) & 1u;
    g.Settle();
    return g;
}

void BchGenerator::Settle() {
    m_degree = 0;
    for (unsigned k = 0; k <= kMaxDegree; ++k)
        if (m_coeff[k]) m_degree = k;
}

BchEncoder::BchEncoder(const BchGenerator& generator, BchMessageForm message, BchParityForm parity)
    : m_degree(generator.Degree()), m_words(WordsFor(m_degree)), m_message(message), m_parity(parity) {
    for (unsigned b = 0; b < 256; ++b) {
        u8 v = message.bits == BchBitOrder::LsbFirst ? kReversed[b] : u8(b);
        m_in_map[b] = message.inverted ? u8(~v) : v;
    }

    // g's coefficients below x^d, left-aligned as the remainder is held.
    std::array<u64, 4> low{};
    for (unsigned k = 0; k < m_degree; ++k) {
        if (!generator.Coefficient(k)) continue;
        const unsigned fromTop = m_degree - 1 - k;
        low[fromTop / 64] |= u64{1} << (63 - fromTop % 64);
    }

    m_tables.assign(std::size_t(kSlices) * 256 * m_words, 0);
    auto row = [&](unsigned slice, unsigned v) { return &m_tables[(std::size_t(slice) * 256 + v) * m_words]; };
    for (unsigned v = 0; v < 256; ++v) {
        // v entering an empty register, bit by bit.
        std::array<u64, 4> reg{};
        reg[0] = u64(v) << 56;
        for (int bit = 0; bit < 8; ++bit) {
            const bool top = reg[0] >> 63;
            for (unsigned i = 0; i + 1 < m_words; ++i) reg[i] = (reg[i] << 1) | (reg[i + 1] >> 63);
            reg[m_words - 1] <<= 1;
            if (top)
                for (unsigned i = 0; i < m_words; ++i) reg[i] ^= low[i];
        }
        std::memcpy(row(0, v), reg.data(), m_words * sizeof(u64));
    }
    // Each further table is the previous one followed by eight zero bits.
    for (unsigned s = 1; s < kSlices; ++s)
        for (unsigned v = 0; v < 256; ++v) {
            std::array<u64, 4> reg{};
            std::memcpy(reg.data(), row(s - 1, v), m_words * sizeof(u64));
            const unsigned top = unsigned(reg[0] >> 56);
            for (unsigned i = 0; i + 1 < m_words; ++i) reg[i] = (reg[i] << 8) | (reg[i + 1] >> 56);
            reg[m_words - 1] <<= 8;
            const u64* t0 = row(0, top);
            for (unsigned i = 0; i < m_words; ++i) reg[i] ^= t0[i];
            std::memcpy(row(s, v), reg.data(), m_words * sizeof(u64));
        }
}

template <unsigned W>
void BchEncoder::DivideWords(std::array<u64, 4>& reg, const u8* p, std::size_t count, bool swapped) const {
    const u8* map = m_in_map.data();
    // The first byte of a group is the highest power: it meets table 3.
    const unsigned a = swapped ? 1 : 0, b = swapped ? 0 : 1, c = swapped ? 3 : 2, d = swapped ? 2 : 3;
    for (; count >= 4; count -= 4, p += 4) {
        const u32 t = u32(reg[0] >> 32) ^ (u32(map[p[a]]) << 24 | u32(map[p[b]]) << 16 | u32(map[p[c]]) << 8 |
                                           u32(map[p[d]]));
        ShiftUp<W>(reg, 32);
        const u64* r3 = Row(3, t >> 24);
        const u64* r2 = Row(2, (t >> 16) & 0xFF);
        const u64* r1 = Row(1, (t >> 8) & 0xFF);
        const u64* r0 = Row(0, t & 0xFF);
        for (unsigned i = 0; i < W; ++i) reg[i] ^= r3[i] ^ r2[i] ^ r1[i] ^ r0[i];
    }
    auto step = [&](u8 byte) {
        const unsigned t = unsigned(reg[0] >> 56) ^ map[byte];
        ShiftUp<W>(reg, 8);
        XorRow<W>(reg, Row(0, t));
    };
    if (swapped && count >= 2) {
        step(p[1]);
        step(p[0]);
        p += 2;
        count -= 2;
    }
    for (; count > 0; --count) step(*p++);
}

void BchEncoder::Divide(std::array<u64, 4>& reg, const u8* bytes, std::size_t count, BchByteOrder order) const {
    const bool swapped = order == BchByteOrder::SwappedPairs;
    switch (m_words) {
        case 1: DivideWords<1>(reg, bytes, count, swapped); break;
        case 2: DivideWords<2>(reg, bytes, count, swapped); break;
        default: DivideWords<4>(reg, bytes, count, swapped); break;
    }
}

void BchEncoder::PutParity(const std::array<u64, 4>& reg, u8* out) const {
    const u32 remBytes = (m_degree + 7) / 8;
    const unsigned spare = remBytes * 8 - m_degree;  // unused low bits of the last remainder byte
    u8 rem[32];
    for (unsigned i = 0; i < 4; ++i) store_be64(rem + 8 * i, reg[i]);  // words past m_words stay 0

    u8* field = out;
    if (m_parity.lowestFirst) {
        // Reverse the whole bit string, then move it back to the top.
        for (u32 i = 0; i < remBytes; ++i) field[i] = kReversed[rem[remBytes - 1 - i]];
        if (spare != 0) {
            for (u32 i = 0; i + 1 < remBytes; ++i) field[i] = u8(field[i] << spare | field[i + 1] >> (8 - spare));
            field[remBytes - 1] = u8(field[remBytes - 1] << spare);
        }
    } else {
        std::memcpy(field, rem, remBytes);
    }
    if (m_parity.inverted)
        for (u32 i = 0; i < remBytes; ++i) field[i] = u8(~field[i]);
    const u8 fillerMask = u8((1u << spare) - 1);
    field[remBytes - 1] = u8((field[remBytes - 1] & ~fillerMask) | (m_parity.fillerOnes ? fillerMask : 0));
    for (u32 i = remBytes; i < m_parity.bytes; ++i) field[i] = m_parity.fillerOnes ? 0xFF : 0x00;

    if (m_parity.bits == BchBitOrder::LsbFirst)
        for (u32 i = 0; i < m_parity.bytes; ++i) field[i] = kReversed[field[i]];
    if (m_parity.swappedPairs)
        for (u32 i = 0; i + 1 < m_parity.bytes; i += 2) std::swap(field[i], field[i + 1]);
}

void BchEncoder::Encode(const u8* message, std::size_t count, u8* parity) const {
    std::array<u64, 4> reg{};
    Divide(reg, message, count, m_message.bytes);
    PutParity(reg, parity);
}

void BchDivision::Feed(const u8* bytes, std::size_t count) { Feed(bytes, count, m_code.MessageForm().bytes); }

void BchDivision::Feed(const u8* bytes, std::size_t count, BchByteOrder order) {
    m_code.Divide(m_reg, bytes, count, order);
}

void BchDivision::Parity(u8* out) const { m_code.PutParity(m_reg, out); }
