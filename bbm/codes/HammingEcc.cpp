// 3-byte single-error-correcting Hamming code of a 512-byte sector.
//
// Word-wise: the sector is taken as 64 big-endian 64-bit words. The XOR of
// all words gives the column parities and the line parities of the three
// byte-address bits inside a word; the XOR of the indexes of the words with
// odd parity gives, bit by bit, the odd line parity of each of the six higher
// address bits. Every even parity is the sector's total parity minus the odd one.
#include <bit>

#include "BadBlockMgr.h"
#include "byte_order.h"

u8 ecc_gen[3];

namespace {
constexpr u32 kSectorBytes = 512;
constexpr u32 kWords = kSectorBytes / 8;

// Byte lanes of a big-endian word whose address bit a0, a1, a2 is 1.
constexpr u64 kLaneOdd[3] = {0x00FF00FF00FF00FFull, 0x0000FFFF0000FFFFull, 0x00000000FFFFFFFFull};
// Bits of a byte whose index bit b0, b1, b2 is 1.
constexpr u8 kColumnOdd[3] = {0xAA, 0xCC, 0xF0};

inline u32 Parity(u64 v) { return u32(std::popcount(v) & 1); }

// The 24 parities packed as LP0..LP17 in bits 0..17 and CP0..CP5 in bits 18..23.
u32 SectorParities(const u8* sector) {
    u64 all = 0;
    u32 odd_words = 0;  // XOR of the indexes of odd-parity words: address bits a3..a8
    for (u32 j = 0; j < kWords; ++j) {
        const u64 w = load_be64(sector + 8 * j);
        all ^= w;
        odd_words ^= j & (0u - Parity(w));
    }
    const u32 total = Parity(all);
    u32 bits = 0;
    auto put_line = [&](int k, u32 odd) { bits |= ((total ^ odd) << (2 * k)) | (odd << (2 * k + 1)); };
    for (int k = 0; k < 3; ++k) put_line(k, Parity(all & kLaneOdd[k]));
    for (int k = 3; k < 9; ++k) put_line(k, (odd_words >> (k - 3)) & 1u);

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

// Byte 2: CP5..CP0 then LP17 LP16.
inline u8 Byte2(u32 bits) { return u8(((bits >> 18) & 0x3F) << 2 | ((bits >> 16) & 0x3)); }
}  // namespace

void EccGen3(const u8* sector, bool invert) {
    const u32 bits = SectorParities(sector);
    const u8 mask = invert ? 0xFF : 0x00;
    ecc_gen[0] = u8(bits) ^ mask;
    ecc_gen[1] = u8(bits >> 8) ^ mask;
    ecc_gen[2] = Byte2(bits) ^ mask;
}

void make_ecc_512(const u8* sector) {
    const u32 bits = SectorParities(sector);
    const u8 low = u8(bits);
    // Byte 0 as LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1: the two lowest pairs swapped.
    ecc_gen[0] = u8((low & 0xF0) | ((low & 0x05) << 1) | ((low & 0x0A) >> 1));
    ecc_gen[1] = u8(bits >> 8);
    ecc_gen[2] = Byte2(bits);
}
