// The division by g(x) = (x + alpha)...(x + alpha^8) runs one symbol per step:
// the feedback symbol picks a row of its eight products with g's coefficients,
// and the eight-symbol register lives in two 64-bit words of four 16-bit lanes
// (r7..r4 and r3..r0), so a step is one shift and two XORs.
#include "codes/RsEcc9.h"

#include "byte_order.h"

namespace {
constexpr u32 kPoly = 0x211;
constexpr u32 kOrder = 511;
// 519 bytes = 4152 bits: 57 groups of nine bytes (eight symbols each), then
// six bytes holding five whole symbols and the 3-bit symbol 461.
constexpr u32 kWholeGroups = 57;
constexpr u32 kTailBytes = 6;
// Logarithms of g's coefficients for the new r0 .. r7.
constexpr u32 kGenLog[8] = {36, 427, 227, 130, 112, 121, 209, 400};

constexpr std::array<u32, 512> MakeDec2gf() {
    std::array<u32, 512> t{};
    u32 v = 1;
    for (u32 i = 0; i < kOrder; ++i) {
        t[i] = v;
        v <<= 1;
        if (v & 0x200) v ^= kPoly;
    }
    t[kOrder] = 1;
    return t;
}
constexpr std::array<u32, 512> kDec2gf = MakeDec2gf();

constexpr std::array<u32, 512> MakeGf2dec() {
    std::array<u32, 512> t{};
    for (u32 i = 1; i <= kOrder; ++i) t[kDec2gf[i]] = i;  // alpha^511 = 1 takes 511
    return t;
}

struct Row {
    u64 hi;  // r7 r6 r5 r4, r4 in the low lane
    u64 lo;  // r3 r2 r1 r0, r0 in the low lane
};

constexpr std::array<Row, 512> MakeFeedbackRows() {
    const std::array<u32, 512> log = MakeGf2dec();
    std::array<Row, 512> rows{};
    for (u32 fb = 1; fb < 512; ++fb) {
        u64 lane[8] = {};
        for (int k = 0; k < 8; ++k) lane[k] = kDec2gf[(log[fb] + kGenLog[k]) % kOrder];
        rows[fb].lo = lane[0] | lane[1] << 16 | lane[2] << 32 | lane[3] << 48;
        rows[fb].hi = lane[4] | lane[5] << 16 | lane[6] << 32 | lane[7] << 48;
    }
    return rows;
}
constexpr std::array<Row, 512> kRows = MakeFeedbackRows();

struct Register {
    u64 hi = 0;
    u64 lo = 0;
    void Feed(u32 symbol) {
        const Row& row = kRows[symbol ^ u32(hi >> 48)];
        hi = (hi << 16 | lo >> 48) ^ row.hi;
        lo = (lo << 16) ^ row.lo;
    }
};

inline u64 LoadLe64(const u8* p) { return u64{load_le32(p)} | u64{load_le32(p + 4)} << 32; }

// Packs r(n-1) first down to r0, 9 bits each, bit 0 first, into n * 9 / 8 bytes.
void PackSymbols(const unsigned int* r, int n, u8 mask, u8* out) {
    u32 acc = 0;
    int bits = 0;
    int m = 0;
    for (int k = n - 1; k >= 0; --k) {
        acc |= (r[k] & 0x1FF) << bits;
        bits += 9;
        while (bits >= 8) {
            out[m++] = u8(acc) ^ mask;
            acc >>= 8;
            bits -= 8;
        }
    }
}
}  // namespace

constinit const std::array<u32, 512> dec2gf = kDec2gf;
constinit const std::array<u32, 512> gf2dec = MakeGf2dec();

void RsEcc9Parity(const u8* covered, unsigned int r[8]) {
    // The covered bytes enter inverted, as one bit stream, bit 0 of each byte
    // first; nine bytes hold eight symbols.
    Register reg;
    const u8* p = covered;
    for (u32 group = 0; group < kWholeGroups; ++group, p += 9) {
        const u64 bits = ~LoadLe64(p);
        for (int k = 0; k < 7; ++k) reg.Feed(u32(bits >> (9 * k)) & 0x1FF);
        reg.Feed(u32(bits >> 63) | (u32(u8(~p[8])) << 1));
    }
    u64 tail = 0;
    for (u32 i = 0; i < kTailBytes; ++i) tail |= u64(u8(~p[i])) << (8 * i);
    for (int k = 0; k < 6; ++k) reg.Feed(u32(tail >> (9 * k)) & 0x1FF);
    for (int k = 0; k < 4; ++k) {
        r[k] = u32(reg.lo >> (16 * k)) & 0xFFFF;
        r[4 + k] = u32(reg.hi >> (16 * k)) & 0xFFFF;
    }
}

void RsEcc9(const u8* covered, u8 ecc[kRsEcc9Bytes]) {
    unsigned int r[8];
    RsEcc9Parity(covered, r);
    PackSymbols(r, 8, 0xFF, ecc);
}

int calc_ecc(const unsigned char* covered, unsigned char* spare16) {
    RsEcc9(covered, spare16 + 7);
    return 0;
}

int calc_spare(char store, int t, unsigned int* r, unsigned char* sector) {
    if (store == 0) PackSymbols(r, 2 * t, 0xFF, sector + kRsEcc9CoveredBytes);
    return 0;
}

int calc_spare(int t, unsigned int* r, unsigned char* sector) { return calc_spare(char(0), t, r, sector); }
