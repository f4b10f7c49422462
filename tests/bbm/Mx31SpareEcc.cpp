// The MX31 controller's spare-area ECC: the 24-bit code of the data bytes and
// the 10-bit code of spare bytes 0 to 2, against a bit-by-bit parity model.
#include "codes/Mx31SpareEcc.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "BadBlockMgr.h"
#include "CodeModels.h"
#include "HammingModel.h"

namespace {
using testsupport::ModelParities;
using testsupport::SectorParities;
using Sector = std::array<u8, kMx31SectorBytes>;

u32 Model24(const u8* data) { return testsupport::ModelMx31Code24(data); }
u32 Model10(const u8* bytes) { return testsupport::ModelMx31Code10(bytes); }

Sector Filled(u8 v) {
    Sector s;
    s.fill(v);
    return s;
}

TEST(Mx31SpareEcc, VectorsOfTheDataCode) {
    struct Case {
        const char* what;
        u32 byte;
        int bit;  // -1: none set
        u8 fill;
        u32 code;
    } cases[] = {
        {"erased", 0, -1, 0xFF, 0xFFFFFF},         {"zero", 0, -1, 0x00, 0xFFFFFF},
        {"bit 0 of byte 0", 0, 0, 0x00, 0xAAAAAA}, {"bit 7 of byte 0", 0, 7, 0x00, 0x95AAAA},
        {"bit 0 of byte 1", 1, 0, 0x00, 0x6AAAAA},
    };
    for (const Case& c : cases) {
        Sector s = Filled(c.fill);
        if (c.bit >= 0) s[c.byte] = u8(1u << c.bit);
        EXPECT_EQ(make_ecc_512byte(s.data()), c.code) << c.what;
        Mx31DataCodePut(s.data());
        EXPECT_EQ(s[518], u8(c.code)) << c.what;
        EXPECT_EQ(s[519], u8(c.code >> 8)) << c.what;
        EXPECT_EQ(s[520], u8(c.code >> 16)) << c.what;
    }
}

TEST(Mx31SpareEcc, ErasedSectorGetsBothCodesAndNoOtherSpareByteChanges) {
    Sector s = Filled(0xFF);
    Mx31SpareEcc(s.data());
    Sector expected = Filled(0xFF);
    expected[522] = 0x03;  // spare bytes 9 and 10: FF 03
    EXPECT_EQ(s, expected);
    EXPECT_EQ(make_ecc_3byte(s.data() + 512), 0x3FF);
    // Byte 10 carries only LP1 and LP0; its upper six bits are 0.
    Sector z = Filled(0x5A);
    z[512] = 0x01;
    Mx31SpareEcc(z.data());
    EXPECT_EQ(z[522] & 0xFC, 0);
    for (u32 k : {512u, 513u, 514u, 515u, 516u, 517u, 523u, 527u}) EXPECT_EQ(z[k], k == 512 ? 0x01 : 0x5A) << k;
}

TEST(Mx31SpareEcc, RandomSectorsAndSpareBytesAgainstTheModel) {
    std::mt19937 rng(31);
    for (int n = 0; n < 200; ++n) {
        const std::vector<u8> s = codemodel::RandomBytes(rng, kMx31SectorBytes);
        ASSERT_EQ(make_ecc_512byte(s.data()), Model24(s.data())) << n;
        ASSERT_EQ(make_ecc_3byte(s.data() + 512), Model10(s.data() + 512)) << n;
    }
    // Every single bit of the three spare bytes.
    for (int bit = 0; bit < 24; ++bit) {
        u8 b[3] = {0xFF, 0xFF, 0xFF};
        b[bit / 8] ^= u8(1u << (bit % 8));
        EXPECT_EQ(make_ecc_3byte(b), Model10(b)) << bit;
    }
}

// The same parities as the inverted EccGen3, in another order: byte 0 loses
// LP1 LP0 to bits 22 and 23, the column parities move below LP17 LP16.
TEST(Mx31SpareEcc, FixedPermutationOfTheInvertedEccGen3) {
    std::mt19937 rng(7);
    for (int n = 0; n < 100; ++n) {
        const std::vector<u8> s = codemodel::RandomBytes(rng, 512);
        EccGen3(s.data(), true);
        const u32 g0 = ecc_gen[0], g1 = ecc_gen[1], g2 = ecc_gen[2];
        const u32 expected = g0 >> 2 | g1 << 6 | (g2 & 0x3) << 14 | (g2 >> 2) << 16 | (g0 & 0x3) << 22;
        ASSERT_EQ(make_ecc_512byte(s.data()), expected) << n;
    }
}

TEST(Mx31SpareEcc, WordFormEqualsTheByteForm) {
    std::mt19937 rng(256);
    for (int n = 0; n < 50; ++n) {
        const std::vector<u8> s = codemodel::RandomBytes(rng, 512);
        u16 words[256];
        for (int m = 0; m < 256; ++m) words[m] = u16(s[2 * m] + 256 * s[2 * m + 1]);
        ASSERT_EQ(make_ecc_256word(words), make_ecc_512byte(s.data())) << n;
    }
}

TEST(Mx31SpareEcc, ParityCodeOfEveryByte) {
    for (unsigned v = 0; v < 256; ++v) {
        const u8 byte = u8(v);
        const SectorParities m = ModelParities(&byte, 1, 0);
        u32 expected = 0, all = 0;
        for (int k = 0; k < 6; ++k) expected |= u32(m.cp[k]) << k;
        for (int b = 0; b < 8; ++b) all ^= (v >> b) & 1u;
        ASSERT_EQ(parity_code(byte), expected | all << 6) << v;
    }
}
}  // namespace
