// Line and column parities of a data block, word-wise.
//
// The block is taken as words of 8 bytes. The XOR of all words gives the
// column parities and the line parities of the three byte-address bits inside
// a word; for each higher address bit, the XOR of the words whose index has
// that bit set gives its odd line parity. Every even parity is the block's
// total parity minus the odd one. XOR works byte by byte, so the words are
// folded as they lie in memory and only the total is put into big-endian
// order, where the byte lanes are known; a 512-byte sector takes seven word
// parities.
#include "codes/HammingParities.h"

#include <bit>
#include <cstring>

#include "byte_order.h"

namespace {
constexpr u32 kMaxWords = 512 / 8;
constexpr u32 kMaxIndexBits = 6;  // word-index bits of a 512-byte sector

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

// Eight block bytes as one word, in memory order (only XOR and parity are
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

// Halving: the upper half of n words is the set whose top index bit is 1;
// folding it onto the lower half leaves the same question one bit down.
template <u32 n>
inline void FoldAll(u64* v, u64* high) {
    if constexpr (n > 1) {
        high[std::bit_width(n) - 2] = FoldHalf<n / 2>(v);
        FoldAll<n / 2>(v, high);
    }
}

template <u32 Words>
u32 BlockParities(const u8* block) {
    static_assert(std::has_single_bit(Words) && Words <= kMaxWords);
    u64 high[kMaxIndexBits] = {};  // XOR of the words whose index has bit k set: address bit a(k+3)
    u64 v[Words > 1 ? Words / 2 : 1];
    if constexpr (Words == 1) {
        v[0] = Chunk(block);
    } else {
        // The first halving while loading, so only half the words are held.
        constexpr u32 half = Words / 2;
        u64& top = high[std::bit_width(half) - 1];
        for (u32 j = 0; j < half; ++j) {
            const u64 upper = Chunk(block + 8 * (j + half));
            top ^= upper;
            v[j] = Chunk(block + 8 * j) ^ upper;
        }
        FoldAll<half>(v, high);
    }
    u8 total_bytes[8];
    std::memcpy(total_bytes, &v[0], sizeof total_bytes);
    const u64 all = load_be64(total_bytes);
    const u32 total = Parity(all);
    u32 bits = 0;
    auto put_line = [&](u32 k, u32 odd) { bits |= ((total ^ odd) << (2 * k)) | (odd << (2 * k + 1)); };
    for (u32 k = 0; k < 3; ++k) put_line(k, Parity(all & kLaneOdd[k]));
    for (u32 k = 3; k < 3 + kMaxIndexBits; ++k) put_line(k, Parity(high[k - 3]));

    u64 fold = all ^ (all >> 32);
    fold ^= fold >> 16;
    fold ^= fold >> 8;
    const u8 column = u8(fold);
    for (u32 m = 0; m < 3; ++m) {
        const u32 odd = Parity(column & kColumnOdd[m]);
        bits |= ((total ^ odd) << (18 + 2 * m)) | (odd << (19 + 2 * m));
    }
    return bits;
}
}  // namespace

u32 HammingSectorParities(const u8* sector) { return BlockParities<kMaxWords>(sector); }

u32 HammingBlockParities(const u8* block, u32 bytes) {
    switch (bytes) {
        case 256: return BlockParities<32>(block);
        case 512: return BlockParities<64>(block);
        default: return 0;
    }
}
