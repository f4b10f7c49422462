// 3-byte single-error-correcting Hamming code of a 512-byte sector.
//
// Word-wise: the sector is taken as 64 words of 8 bytes. The XOR of all words
// gives the column parities and the line parities of the three byte-address
// bits inside a word; for each of the six higher address bits, the XOR of the
// words whose index has that bit set gives its odd line parity. Every even
// parity is the sector's total parity minus the odd one. XOR works byte by
// byte, so the words are folded as they lie in memory and only the total is
// put into big-endian order, where the byte lanes are known; seven word
// parities are taken per sector.
#include "BadBlockMgr.h"
#include <cstring>

#include "codes/HammingParities.h"

#include "byte_order.h"

u8 ecc_gen[3];

namespace {
constexpr u32 kSectorBytes = 512;
constexpr u32 kWords = kSectorBytes / 8;

// Byte lanes of a big-endian word whose address bit a0, a1, a2 is 1.
constexpr u64 kLaneOdd[3] = {0x00FF00FF00FF00FFull, 0x0000FFFF0000FFFFull, 0x00000000FFFFFFFFull};
// Bits of a byte whose index bit b0, b1, b2 is 1.
constexpr u8 kColumnOdd[3] = {0xAA, 0xCC, 0xF0};

// XOR folding: the baseline instruction set has no population count.
inline u32 Parity(u64 v) {
    v ^= v >> 32;
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 0xF)) & 1u;
}

// Eight sector bytes as one word, in memory order (only XOR and parity are
// taken of it, which do not depend on the order).
inline u64 Chunk(const u8* p) {
    u64 w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Folds words [n, 2n) onto [0, n) and answers the XOR of the upper ones.
template <u32 n>
inline u64 FoldHalf(u64* v) {
    u64 upper = 0;
    for (u32 j = 0; j < n; ++j) {
        upper ^= v[n + j];
        v[j] ^= v[n + j];
    }
    return upper;
}

// Byte 2: CP5..CP0 then LP17 LP16.
inline u8 Byte2(u32 bits) { return u8(((bits >> 18) & 0x3F) << 2 | ((bits >> 16) & 0x3)); }
}  // namespace

u32 HammingSectorParities(const u8* sector) {
    // Halving: the upper half of the words is the set whose top index bit is
    // 1; folding it onto the lower half leaves the same question one bit down.
    u64 v[kWords / 2];
    u64 high[6];  // XOR of the words whose index has bit k set: address bit a(k+3)
    high[5] = 0;
    for (u32 j = 0; j < kWords / 2; ++j) {
        const u64 upper = Chunk(sector + 8 * (j + kWords / 2));
        high[5] ^= upper;
        v[j] = Chunk(sector + 8 * j) ^ upper;
    }
    high[4] = FoldHalf<16>(v);
    high[3] = FoldHalf<8>(v);
    high[2] = FoldHalf<4>(v);
    high[1] = FoldHalf<2>(v);
    high[0] = FoldHalf<1>(v);
    u8 total_bytes[8];
    std::memcpy(total_bytes, &v[0], sizeof total_bytes);
    const u64 all = load_be64(total_bytes);
    const u32 total = Parity(all);
    u32 bits = 0;
    auto put_line = [&](int k, u32 odd) { bits |= ((total ^ odd) << (2 * k)) | (odd << (2 * k + 1)); };
    for (int k = 0; k < 3; ++k) put_line(k, Parity(all & kLaneOdd[k]));
    for (int k = 3; k < 9; ++k) put_line(k, Parity(high[k - 3]));

    u64 fold = all ^ (all >> 32);
    fold ^= fold >> 16;
    fold ^= fold >> 8;
    const u8 column = u8(fold);
    for (int m = 0; m < 3; ++m) {
        const u32 odd = Parity(column & kColumnOdd[m]);
        bits |= ((total ^ odd) << (18 + 2 * m)) | (odd << (19 + 2 * m));
    }
    return bits;
}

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
