// The Monahans and Dorvanel sector codes against bit-by-bit models, with the
// values their boot code is known to expect.
#include "codes/DorvanelSectorCode.h"
#include "codes/MonahansSectorCodes.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "MonahansCodeModels.h"

namespace {
using Bytes = std::vector<u8>;
using Code6 = std::array<u8, 6>;

Code6 Monahans(const Bytes& s, u32 w) {
    Code6 c{};
    ECC_Monahans_6BYTE(s.data(), c.data(), w);
    return c;
}
Code6 Atmel(const Bytes& s) {
    Code6 c{};
    ECC_Monahans_2_3BByte(s.data(), c.data());
    return c;
}

Bytes Random(u32 seed) {
    std::mt19937 rng(seed);
    Bytes b(512);
    for (auto& x : b) x = u8(rng());
    return b;
}

// One set bit at each position of the sector, then random sectors.
std::vector<Bytes> Sectors() {
    std::vector<Bytes> out;
    for (u32 bit : {0u, 1u, 7u, 8u, 15u, 16u, 1000u, 2047u, 2048u, 4095u}) {
        Bytes s(512, 0);
        s[bit / 8] = u8(1u << (bit % 8));
        out.push_back(s);
    }
    for (u32 seed = 1; seed <= 20; ++seed) out.push_back(Random(seed));
    return out;
}

TEST(MonahansSectorCodes, SixByteCodeMatchesTheModelOnBothWordSizes) {
    for (u32 w : {1u, 2u}) {
        EXPECT_EQ(Monahans(Bytes(512, 0x00), w), Code6{}) << w;
        EXPECT_EQ(Monahans(Bytes(512, 0xFF), w), Code6{}) << w;
        for (const Bytes& s : Sectors()) ASSERT_EQ(Monahans(s, w), codemodel::Monahans6(s.data(), int(w))) << w;
    }
    // The word size decides which byte of a pair is the word's low half.
    const Bytes s = Random(7);
    EXPECT_NE(Monahans(s, 1), Monahans(s, 2));
    EXPECT_EQ(Monahans(s, 1)[5] & 0xF0, 0);  // bits 44-47 stay 0
}

TEST(MonahansSectorCodes, AtmelCodeKnownValuesAndModel) {
    EXPECT_EQ(Atmel(Bytes(512, 0x00)), (Code6{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Atmel(Bytes(512, 0xFF)), (Code6{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    Bytes one(512, 0);
    one[1] = 0x01;
    EXPECT_EQ(Atmel(one), (Code6{0xAA, 0xAA, 0xAB, 0xFF, 0xFF, 0xFF}));
    Bytes zero(512, 0);
    zero[0] = 0x01;
    EXPECT_EQ(Atmel(zero), (Code6{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    Bytes second(512, 0);
    second[257] = 0x01;  // the second half's code in bytes 3-5
    EXPECT_EQ(Atmel(second), (Code6{0xFF, 0xFF, 0xFF, 0xAA, 0xAA, 0xAB}));
    for (const Bytes& s : Sectors()) ASSERT_EQ(Atmel(s), codemodel::Atmel6(s.data()));
}

TEST(DorvanelSectorCode, KnownValuesAndModel) {
    const auto zeros = GenerateECCandCRC_512(Bytes(512, 0x00).data());
    EXPECT_EQ(zeros.ecc, 0u);
    EXPECT_EQ(zeros.crc, 0x68);
    const auto ones = GenerateECCandCRC_512(Bytes(512, 0xFF).data());
    EXPECT_EQ(ones.ecc, 0u);
    EXPECT_EQ(ones.crc, 0x96);
    for (const Bytes& s : Sectors()) {
        const auto got = GenerateECCandCRC_512(s.data());
        const auto want = codemodel::Dorvanel(s.data());
        ASSERT_EQ(got.ecc, want.ecc);
        ASSERT_EQ(got.crc, want.crc);
        EXPECT_EQ(got.ecc & 0xF000F000u, 0u);
    }
}
}  // namespace
