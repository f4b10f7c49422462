#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "BadBlockMgr.h"
#include "HammingModel.h"

namespace {
using Sector = std::array<u8, 512>;
using Code = std::array<u8, 3>;

Code Result() { return {ecc_gen[0], ecc_gen[1], ecc_gen[2]}; }
Code Gen3(const Sector& s, bool invert) {
    EccGen3(s.data(), invert);
    return Result();
}
Code Make512(const Sector& s) {
    make_ecc_512(s.data());
    return Result();
}

using testsupport::ModelEccGen3;
using ModelParities = testsupport::SectorParities;
ModelParities Model(const Sector& s) { return testsupport::ModelParities(s.data()); }
Code ModelGen3(const ModelParities& m) { return ModelEccGen3(m); }
Code ModelMake512(const ModelParities& m) { return testsupport::ModelMakeEcc512(m); }
Code Inverted(Code c) {
    for (auto& b : c) b = u8(~b);
    return c;
}
}  // namespace

TEST(HammingEcc, AbcGivesItsKnownCodeInBothLayoutsAndInverted) {
    Sector s{};
    std::memcpy(s.data(), "abc", 3);
    EXPECT_EQ(Gen3(s, false), (Code{0x03, 0x00, 0x3C}));
    EXPECT_EQ(Make512(s), (Code{0x03, 0x00, 0x3C}));
    EXPECT_EQ(Gen3(s, true), (Code{0xFC, 0xFF, 0xC3}));
}

TEST(HammingEcc, UniformSectorsGiveZeroAndInvertToAllOnes) {
    for (u8 fill : {u8{0x00}, u8{0xFF}}) {
        Sector s;
        s.fill(fill);
        EXPECT_EQ(Gen3(s, false), (Code{0, 0, 0})) << int(fill);
        EXPECT_EQ(Make512(s), (Code{0, 0, 0})) << int(fill);
        EXPECT_EQ(Gen3(s, true), (Code{0xFF, 0xFF, 0xFF})) << int(fill);
    }
}

TEST(HammingEcc, SingleBitVectors) {
    struct Case {
        int byte, bit;
        Code gen3, make512;
    };
    const Case cases[] = {
        {0, 0, {0x55, 0x55, 0x55}, {0x5A, 0x55, 0x55}},
        // Last bit of the sector: every odd parity.
        {511, 7, {0xAA, 0xAA, 0xAA}, {0xA5, 0xAA, 0xAA}},
        // Byte 1 bit 0: LP1 in place of LP0.
        {1, 0, {0x56, 0x55, 0x55}, {0x59, 0x55, 0x55}},
        // Byte 256: LP17 in place of LP16.
        {256, 0, {0x55, 0x55, 0x56}, {0x5A, 0x55, 0x56}},
        // Bit 1 of byte 0: CP1 in place of CP0.
        {0, 1, {0x55, 0x55, 0x59}, {0x5A, 0x55, 0x59}},
    };
    for (const Case& c : cases) {
        Sector s{};
        s[c.byte] = u8(1u << c.bit);
        EXPECT_EQ(Gen3(s, false), c.gen3) << c.byte << "." << c.bit;
        EXPECT_EQ(Make512(s), c.make512) << c.byte << "." << c.bit;
    }
}

TEST(HammingEcc, EverySingleBitMatchesTheBitwiseModel) {
    for (int i = 0; i < 512; ++i)
        for (int j = 0; j < 8; ++j) {
            Sector s{};
            s[i] = u8(1u << j);
            const ModelParities m = Model(s);
            ASSERT_EQ(Gen3(s, false), ModelGen3(m)) << i << "." << j;
            ASSERT_EQ(Make512(s), ModelMake512(m)) << i << "." << j;
        }
}

TEST(HammingEcc, RandomSectorsMatchTheBitwiseModel) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int n = 0; n < 300; ++n) {
        Sector s;
        for (auto& b : s) b = u8(byte(rng));
        const ModelParities m = Model(s);
        ASSERT_EQ(Gen3(s, false), ModelGen3(m)) << n;
        ASSERT_EQ(Gen3(s, true), Inverted(ModelGen3(m))) << n;
        ASSERT_EQ(Make512(s), ModelMake512(m)) << n;
    }
}

TEST(HammingEcc, EachCallOverwritesTheResult) {
    Sector abc{};
    std::memcpy(abc.data(), "abc", 3);
    Sector zero{};
    EccGen3(abc.data(), true);
    make_ecc_512(zero.data());
    EXPECT_EQ(Result(), (Code{0, 0, 0}));
}
