#include "codes/PocketMoryPageCode.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "CodeModels.h"

namespace {
using Code = std::array<u8, kPocketMoryCodeBytes>;
using Bytes = std::vector<u8>;
using codemodel::Bits;

Code Encode(const Bytes& data) {
    Code c;
    enc_reg(u32(data.size()), data.data(), c.data());
    return c;
}

// x + 1 times the t = 4 BCH generator over x^13 + x^4 + x^3 + x + 1,
// lowest power first.
const Bits& ModelGenerator() {
    static const Bits g = [] {
        const Bits factor = codemodel::BchGenerator(codemodel::Field(13, 0x201B), 4);
        Bits product(factor.size() + 1, 0);
        for (size_t k = 0; k < factor.size(); ++k) {
            product[k] ^= factor[k];
            product[k + 1] ^= factor[k];
        }
        return product;
    }();
    return g;
}

// Bit by bit: byte 0 and bit 7 first; the 53 remainder bits left-aligned.
Code Model(const Bytes& data) {
    Bits message;
    for (u8 b : data)
        for (int k = 7; k >= 0; --k) message.push_back((b >> k) & 1);
    const Bits r = codemodel::Gf2Remainder(message, ModelGenerator());
    Code c{};
    for (int k = 0; k < 53; ++k) c[size_t(k / 8)] |= u8(r[size_t(52 - k)] << (7 - k % 8));
    return c;
}

TEST(PocketMoryPageCode, GeneratorIsXPlusOneTimesTheT4Factor) {
    const Bits& g = ModelGenerator();
    ASSERT_EQ(g.size(), 54u);
    u64 value = 0;
    for (size_t k = 0; k < g.size(); ++k) value |= u64(g[k]) << k;
    EXPECT_EQ(value, 0x3CF650C4FC8BFDull);
}

TEST(PocketMoryPageCode, KnownMessages) {
    EXPECT_EQ(Encode(Bytes(512, 0x00)), Code{});
    EXPECT_EQ(Encode(Bytes(512, 0xFF)), (Code{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
    EXPECT_EQ(Encode(Bytes{'a', 'b', 'c'}), (Code{0x86, 0x94, 0x10, 0x26, 0x25, 0x40, 0xC0}));
}

// M(t) of each single bit, and M of any byte the XOR of its bits' rows.
TEST(PocketMoryPageCode, RegisterRows) {
    const Code rows[8] = {
        {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}, {0x28, 0xD7, 0x8A, 0x68, 0x2C, 0xE0, 0x38},
        {0x51, 0xAF, 0x14, 0xD0, 0x59, 0xC0, 0x70}, {0xA3, 0x5E, 0x29, 0xA0, 0xB3, 0x80, 0xE0},
        {0xA1, 0x0E, 0xD5, 0x66, 0x83, 0x5E, 0x28}, {0xA5, 0xAF, 0x2C, 0xEA, 0xE2, 0xE3, 0xB8},
        {0xAC, 0xEC, 0xDF, 0xF2, 0x21, 0x98, 0x98}, {0xBE, 0x6B, 0x39, 0xC3, 0xA7, 0x6E, 0xD8},
    };
    for (unsigned t = 0; t < 256; ++t) {
        Code expected{};
        for (int bit = 0; bit < 8; ++bit)
            if (t >> bit & 1)
                for (size_t i = 0; i < expected.size(); ++i) expected[i] ^= rows[bit][i];
        Code got;
        enc_mult(u8(t), got.data());
        EXPECT_EQ(got, expected) << "t = " << t;
    }
}

TEST(PocketMoryPageCode, RandomMessagesMatchTheBitSerialDivision) {
    std::mt19937 rng(4110);
    for (size_t length : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(511), size_t(512), size_t(513)})
        for (int round = 0; round < 6; ++round) {
            const Bytes data = codemodel::RandomBytes(rng, length);
            const Code got = Encode(data);
            EXPECT_EQ(got, Model(data)) << length << " bytes, round " << round;
            EXPECT_EQ(got[6] & 0x07, 0) << "low three bits of the last byte";
        }
    EXPECT_EQ(Encode({}), Code{});
}
}  // namespace
