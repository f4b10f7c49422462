// The division runs a byte per step: the register's top byte plus the next
// data byte picks one of 256 precomputed remainders. The data bytes' bit 0 is
// their highest power, so each enters bit-reversed.
#include "codes/BootRomBch.h"

#include <algorithm>

#include "console.h"

namespace {
constexpr u32 kPoly = 0x8003;
constexpr int kTopShift = 240 - 192 - 8;  // top byte's place in the top word
constexpr u64 kTopMask = (u64{1} << 48) - 1;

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

constexpr std::array<u8, 256> MakeReversed() {
    std::array<u8, 256> t{};
    for (int v = 0; v < 256; ++v) {
        u8 r = 0;
        for (int b = 0; b < 8; ++b) r |= u8(((v >> b) & 1) << (7 - b));
        t[v] = r;
    }
    return t;
}
constexpr std::array<u8, 256> kReversed = MakeReversed();

inline void ShiftInByte(BCH::Remainder& r) {
    r[3] = ((r[3] << 8) | (r[2] >> 56)) & kTopMask;
    r[2] = (r[2] << 8) | (r[1] >> 56);
    r[1] = (r[1] << 8) | (r[0] >> 56);
    r[0] <<= 8;
}

inline u8 RegisterByte(const BCH::Remainder& r, int j) { return u8(r[j / 8] >> (8 * (j % 8))); }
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

    Remainder g_low{};
    for (int k = 0; k < kParityBits; ++k)
        if (m_g[k] == 1) g_low[k / 64] |= u64{1} << (k % 64);
    for (int v = 0; v < 256; ++v) {
        Remainder r{};
        for (int bit = 7; bit >= 0; --bit) {
            const bool feedback = ((r[3] >> 47) & 1) ^ ((v >> bit) & 1);
            r[3] = ((r[3] << 1) | (r[2] >> 63)) & kTopMask;
            r[2] = (r[2] << 1) | (r[1] >> 63);
            r[1] = (r[1] << 1) | (r[0] >> 63);
            r[0] <<= 1;
            if (feedback)
                for (int w = 0; w < kRegisterWords; ++w) r[w] ^= g_low[w];
        }
        m_rows[v] = r;
    }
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

BCH::Remainder BCH::findRemainderGF2(const u8* data, u32 bytes) const {
    Remainder r{};
    for (u32 i = 0; i < bytes; ++i) {
        const u8 top = u8(r[3] >> kTopShift);
        ShiftInByte(r);
        const Remainder& row = m_rows[top ^ kReversed[data[i]]];
        for (int w = 0; w < kRegisterWords; ++w) r[w] ^= row[w];
    }
    return r;
}

void BCH::encode(const u8* data, u8 ecc[kBootRomEccBytes]) const {
    const Remainder r = findRemainderGF2(data, kBootRomEccDataBytes);
    for (u32 j = 0; j < kBootRomEccBytes; ++j) ecc[j] = kReversed[RegisterByte(r, int(j))];
}

void CalBootRomEcc(const u8* data, u8* ecc) {
    static const BCH bch;
    bch.encode(data, ecc);
}

void PlaceBootRomEcc(const u8 ecc[kBootRomEccBytes], u8* spare, u32 bus_width_bits) {
    u8* out = spare + kBootRomEccSpareOffset;
    const u32 pair_swap = bus_width_bits == 16 ? 1 : 0;
    for (u32 m = 0; m < kBootRomEccBytes; ++m) out[m ^ pair_swap] = ecc[kBootRomEccBytes - 1 - m];
}
