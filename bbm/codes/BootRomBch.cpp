// The generator is built as its definition reads, in log form over the
// roots; the division is the shared table-driven binary encoder.
#include "codes/BootRomBch.h"

#include <algorithm>

#include "console.h"

namespace {
constexpr u32 kPoly = 0x8003;

constexpr std::array<s32, 32768> MakeExp() {
    std::array<s32, 32768> t{};
    u32 v = 1;
    for (s32 i = 0; i < BCH::kFieldOrder; ++i) {
        t[i] = s32(v);
        v <<= 1;
        if (v & 0x8000) v ^= kPoly;
    }
    t[BCH::kFieldOrder] = 0;
    return t;
}

constexpr std::array<s32, BCH::kRoots> MakeRoots() {
    std::array<s32, BCH::kRoots> roots{};
    int n = 0;
    for (s32 odd = 1; odd < 32; odd += 2)
        for (s32 e = odd, k = 0; k < 15; ++k, e = (2 * e) % BCH::kFieldOrder) roots[n++] = e;
    std::sort(roots.begin(), roots.end());
    return roots;
}

// Message bytes enter bit 0 first; r[8j + k] is bit 7 - k of parity byte j.
constexpr BchMessageForm kMessage{BchByteOrder::InOrder, BchBitOrder::LsbFirst, false};
constexpr BchParityForm kParity{kBootRomEccBytes, false, false, true, BchBitOrder::MsbFirst, false};
}  // namespace

constinit const std::array<s32, 32768> BCH::exp2IntConversionTable = MakeExp();
constinit const std::array<s32, BCH::kRoots> BCH::root = MakeRoots();

BCH::BCH() {
    for (s32 i = 0; i <= kFieldOrder; ++i) m_log[exp2IntConversionTable[i]] = i;

    std::fill(std::begin(m_g), std::end(m_g), kZero);
    m_g[0] = 0;
    s32 product[kParityBits + 1];
    for (int n = 0; n < kRoots; ++n) {
        const s32 factor[2] = {root[n], 0};
        polyMult(m_g, n, factor, 1, product);
        std::copy(product, product + n + 2, m_g);
    }
    for (s32& c : m_g) {
        if (c == 0)
            c = 1;
        else if (c == kZero)
            c = 0;
        else
            port::dbgprintf("BCH constructor error!\n");
    }

    char digits[kParityBits + 1];
    for (int k = 0; k <= kParityBits; ++k) digits[k] = m_g[k] == 1 ? '1' : '0';
    m_code.emplace(BchGenerator::FromDigits({digits, sizeof digits}), kMessage, kParity);
}

s32 BCH::add(s32 a, s32 b) const { return m_log[exp2IntConversionTable[a] ^ exp2IntConversionTable[b]]; }

s32 BCH::multiply(s32 a, s32 b) {
    if (a == kZero || b == kZero) return kZero;
    return (a + b) % kFieldOrder;
}

void BCH::polyMult(const s32* a, int degree_a, const s32* b, int degree_b, s32* product) const {
    std::fill(product, product + degree_a + degree_b + 1, kZero);
    for (int i = 0; i <= degree_a; ++i)
        for (int j = 0; j <= degree_b; ++j) product[i + j] = add(product[i + j], multiply(a[i], b[j]));
}

void BCH::findRemainderGF2(const u8* data, u32 bytes, u8 ecc[kBootRomEccBytes]) const {
    m_code->Encode(data, bytes, ecc);
}

void BCH::encode(const u8* data, u8 ecc[kBootRomEccBytes]) const { findRemainderGF2(data, kBootRomEccDataBytes, ecc); }

void CalBootRomEcc(const u8* data, u8* ecc) {
    static const BCH bch;
    bch.encode(data, ecc);
}

void PlaceBootRomEcc(const u8 ecc[kBootRomEccBytes], u8* spare, u32 bus_width_bits) {
    u8* out = spare + kBootRomEccSpareOffset;
    const u32 pair_swap = bus_width_bits == 16 ? 1 : 0;
    for (u32 m = 0; m < kBootRomEccBytes; ++m) out[m ^ pair_swap] = ecc[kBootRomEccBytes - 1 - m];
}
