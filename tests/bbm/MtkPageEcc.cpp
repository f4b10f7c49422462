#include "codes/MtkPageEcc.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <random>
#include <vector>

#include "MtkCodeModel.h"

namespace {
using Code4 = std::array<u8, 4>;
using Code3 = std::array<u8, 3>;
using Code2 = std::array<u8, 2>;

Code4 Ecc512(const u8* data) {
    Code4 c{};
    GetECCVal(data, c.data());
    return c;
}
Code3 Ecc256(const u8* data) {
    Code3 c{};
    make_ecc_256_ECC2(c.data(), data);
    return c;
}
Code2 Ecc8(const u8* data) {
    Code2 c{};
    make_ecc_8_ECC2(c.data(), data);
    return c;
}

std::vector<u8> SingleBit(u32 bytes, u32 address) {
    std::vector<u8> v(bytes, 0);
    v[address / 8] = u8(1u << (address % 8));
    return v;
}
}  // namespace

TEST(MtkPageEcc, XorTableIsTheParityOfEachByte) {
    for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(XORTable[v], std::popcount(v) & 1) << v;
}

TEST(MtkPageEcc, UniformBlocksGiveTheirFixedCodes) {
    for (u8 fill : {u8{0x00}, u8{0xFF}}) {
        const std::vector<u8> v(512, fill);
        EXPECT_EQ(Ecc512(v.data()), (Code4{0, 0, 0, 0})) << int(fill);
        EXPECT_EQ(Ecc256(v.data()), (Code3{0x7F, 0xF7, 0xFF})) << int(fill);
        EXPECT_EQ(Ecc8(v.data()), (Code2{0x7F, 0x7F})) << int(fill);
    }
}

TEST(MtkPageEcc, SingleBitVectors) {
    struct Case {
        u32 address;
        Code4 ecc512;
    };
    const Case cases512[] = {
        {0, {0xFF, 0x0F, 0x00, 0x00}}, {8 * 511 + 7, {0x00, 0x00, 0xFF, 0x0F}}, {8, {0xF7, 0x0F, 0x08, 0x00}}};
    for (const auto& c : cases512) EXPECT_EQ(Ecc512(SingleBit(512, c.address).data()), c.ecc512) << c.address;

    const std::pair<u32, Code3> cases256[] = {
        {0, {0x00, 0x07, 0xFF}}, {8 * 255 + 7, {0x7F, 0xF0, 0x00}}, {8, {0x00, 0x87, 0xF7}}};
    for (const auto& [a, code] : cases256) EXPECT_EQ(Ecc256(SingleBit(256, a).data()), code) << a;

    const std::pair<u32, Code2> cases8[] = {{0, {0x00, 0x7F}}, {8, {0x08, 0x77}}};
    for (const auto& [a, code] : cases8) EXPECT_EQ(Ecc8(SingleBit(8, a).data()), code) << a;
}

// A lone set bit at address a: its odd parities spell a and its even ones the
// complement, so the codes name the bit's position.
TEST(MtkPageEcc, EveryLoneBitSpellsItsAddress) {
    for (u32 a = 0; a < 512 * 8; ++a) {
        const u32 e = a ^ 0xFFF;
        ASSERT_EQ(Ecc512(SingleBit(512, a).data()), (Code4{u8(e), u8(e >> 8), u8(a), u8(a >> 8)})) << a;
    }
    for (u32 a = 0; a < 256 * 8; ++a) {
        const u32 v = a << 12 | (~a & 0x7FF);
        ASSERT_EQ(Ecc256(SingleBit(256, a).data()), (Code3{u8(v >> 16), u8(v >> 8), u8(v)})) << a;
    }
    for (u32 a = 0; a < 64; ++a)
        ASSERT_EQ(Ecc8(SingleBit(8, a).data()), (Code2{u8(a), u8((~a & 0x3F) | 0x40)})) << a;
}

TEST(MtkPageEcc, RandomBlocksMatchTheBitModel) {
    std::mt19937 rng(5101);
    std::vector<u8> v(512);
    for (int round = 0; round < 40; ++round) {
        for (auto& b : v) b = u8(rng());
        ASSERT_EQ(Ecc512(v.data()), testsupport::ModelGetECCVal(v.data())) << round;
        ASSERT_EQ(Ecc256(v.data()), testsupport::ModelEcc256(v.data())) << round;
        ASSERT_EQ(Ecc8(v.data()), testsupport::ModelEcc8(v.data())) << round;
    }
}

// The codes read their own block only: what follows it does not count.
TEST(MtkPageEcc, CodesReadOnlyTheirBlock) {
    std::vector<u8> v(512, 0x00);
    const Code3 c256 = Ecc256(v.data());
    const Code2 c8 = Ecc8(v.data());
    for (u32 i = 256; i < 512; ++i) v[i] = u8(i * 37);
    EXPECT_EQ(Ecc256(v.data()), c256);
    v[8] = 0x5A;
    EXPECT_EQ(Ecc8(v.data()), c8);
}

// The parities behind the codes, as another code of the same bit addresses
// takes them: bit 11 of a 256-byte block is its total parity.
TEST(MtkPageEcc, BlockParitiesOf256BytesPadTheMissingAddressBit) {
    std::mt19937 rng(256);
    std::vector<u8> v(256);
    for (auto& b : v) b = u8(rng());
    const MtkParities p = MtkBlockParities(v.data(), 256);
    const auto m = testsupport::ModelAddressParities(v.data(), 256, 11);
    EXPECT_EQ(p.odd, m.odd);
    u32 total = 0;
    for (u8 b : v) total ^= XORTable[b];
    EXPECT_EQ(p.even, m.even | total << 11);
}
