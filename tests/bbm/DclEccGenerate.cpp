// The FlashFX page ECC against a bit-by-bit model of its sums.
#include "codes/DclEccGenerate.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

namespace {
using Bytes = std::vector<u8>;

u32 Parity(u32 v) { return u32(std::popcount(v)) & 1u; }

// Column parities over all bytes and index parities of odd-weight bytes,
// bit by bit, each started from ones.
u32 ModelEcc(const Bytes& data) {
    u32 column[6];
    const u8 groups[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (int g = 0; g < 6; ++g) {
        column[g] = 1;
        for (u8 d : data) column[g] ^= Parity(d & groups[g]);
    }
    u32 code = 0;
    for (int g = 0; g < 6; ++g) code |= column[g] << g;
    for (u32 k = 0; k < 13; ++k) {
        u32 plain = 1, complemented = 1;
        for (u32 i = 0; i < data.size(); ++i) {
            if (!Parity(data[i])) continue;
            plain ^= (i >> k) & 1u;
            complemented ^= 1u ^ ((i >> k) & 1u);
        }
        code |= plain << (7 + 2 * k) | complemented << (6 + 2 * k);
    }
    return code;
}

Bytes Random(u32 n, u32 seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = u8(rng());
    return b;
}

TEST(DclEccGenerate, ColumnTableEntries) {
    EXPECT_EQ(ECC_CP_TABLE[0x00], 0x00);
    EXPECT_EQ(ECC_CP_TABLE[0x01], 0x55);
    EXPECT_EQ(ECC_CP_TABLE[0xFF], 0x00);
    const u8 groups[7] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0, 0xFF};
    for (u32 d = 0; d < 256; ++d) {
        u8 expected = 0;
        for (int g = 0; g < 7; ++g) expected |= u8(Parity(d & groups[g]) << g);
        EXPECT_EQ(ECC_CP_TABLE[d], expected) << d;
    }
}

TEST(DclEccGenerate, UniformSectorsGiveAllOnes) {
    EXPECT_EQ(DclEccGenerate(Bytes(512, 0xFF).data(), 512), 0xFFFFFFFFu);
    EXPECT_EQ(DclEccGenerate(Bytes(512, 0x00).data(), 512), 0xFFFFFFFFu);
}

// Index bits 9-12 are 0 in a sector: ones at the odd positions of bits
// 24-31, the complemented total parity at the even ones.
TEST(DclEccGenerate, UnusedIndexBitsOfASector) {
    Bytes odd(512, 0);
    odd[100] = 0x01;
    EXPECT_EQ(DclEccGenerate(odd.data(), 512) >> 24, 0xAAu);
    odd[200] = 0x01;
    EXPECT_EQ(DclEccGenerate(odd.data(), 512) >> 24, 0xFFu);
}

// The sector path and the general path against the model: single bits at
// the corners of the index range, odd totals, random data, other lengths.
TEST(DclEccGenerate, AgreesWithTheModel) {
    std::vector<Bytes> cases;
    for (u32 pos : {0u, 1u, 255u, 256u, 511u}) {
        for (u8 bit : {u8(0x01), u8(0x80)}) {
            Bytes b(512, 0);
            b[pos] = bit;
            cases.push_back(b);
        }
    }
    Bytes three(512, 0xFF);
    three[7] = 0xFE;
    three[300] = 0x7F;
    three[511] = 0xEF;
    cases.push_back(three);
    for (u32 seed = 1; seed <= 8; ++seed) cases.push_back(Random(512, seed));
    for (u32 n : {0u, 1u, 3u, 100u, 513u, 2048u, 5000u}) cases.push_back(Random(n, n + 100));
    for (const auto& c : cases)
        EXPECT_EQ(DclEccGenerate(c.data(), u32(c.size())), ModelEcc(c)) << "length " << c.size();
}

// One flipped bit changes the code: a sector reader can locate it.
TEST(DclEccGenerate, SingleBitErrorIsVisibleAtEveryPosition) {
    const Bytes base = Random(512, 42);
    const u32 good = DclEccGenerate(base.data(), 512);
    for (u32 i = 0; i < 512; i += 37) {
        Bytes bad = base;
        bad[i] ^= 0x10;
        const u32 diff = good ^ DclEccGenerate(bad.data(), 512);
        // One half of every index pair and the three column groups of bit 4.
        EXPECT_EQ(std::popcount(diff >> 6), 13) << i;
        EXPECT_EQ(diff & 0x3Fu, 0x25u) << i;
        EXPECT_EQ((diff >> 7) & 1u, i & 1u) << i;
    }
}

}  // namespace
