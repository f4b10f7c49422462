#include "codes/RsEcc9.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "RsEcc9Model.h"

namespace {
using Sector = std::array<u8, kRsEcc9SectorBytes>;
using Ecc = std::array<u8, kRsEcc9Bytes>;

const codemodel::Field& Gf512() { return codemodel::RsEcc9Field(); }

Sector Blank() {
    Sector s;
    s.fill(0xFF);
    return s;
}

Ecc Core(const Sector& s) {
    Ecc e;
    RsEcc9(s.data(), e.data());
    return e;
}

std::vector<u32> ModelSymbols(const u8* covered) { return codemodel::RsEcc9Symbols(covered); }
std::vector<u32> ModelParity(const u8* covered) { return codemodel::RsEcc9ParityModel(covered); }
Ecc ModelEcc(const u8* covered) { return codemodel::RsEcc9Model(covered); }

struct Vector {
    const char* what;
    std::array<u8, 7> spare;
    Ecc ecc;
};

class RsEcc9Vectors : public ::testing::TestWithParam<Vector> {};

TEST_P(RsEcc9Vectors, EveryEntryPointGivesTheKnownCode) {
    const Vector& v = GetParam();
    Sector s = Blank();
    std::copy(v.spare.begin(), v.spare.end(), s.begin() + 512);

    EXPECT_EQ(Core(s), v.ecc);
    EXPECT_EQ(ModelEcc(s.data()), v.ecc) << "the model agrees";

    std::array<u8, 16> spare16;
    spare16.fill(0x5A);
    EXPECT_EQ(calc_ecc(s.data(), spare16.data()), 0);
    EXPECT_TRUE(std::equal(v.ecc.begin(), v.ecc.end(), spare16.begin() + 7));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(spare16[i], 0x5A) << "spare byte " << i << " untouched";

    unsigned int r[8];
    RsEcc9Parity(s.data(), r);
    for (int form = 0; form < 2; ++form) {
        Sector out = s;
        EXPECT_EQ(form == 0 ? calc_spare(char(0), 4, r, out.data()) : calc_spare(4, r, out.data()), 0);
        EXPECT_TRUE(std::equal(v.ecc.begin(), v.ecc.end(), out.begin() + 519)) << "form " << form;
        EXPECT_TRUE(std::equal(s.begin(), s.begin() + 519, out.begin())) << "covered bytes stay";
    }
}

INSTANTIATE_TEST_SUITE_P(
    KnownSectors, RsEcc9Vectors,
    ::testing::Values(Vector{"Bbt0", {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF},
                             {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}},
                      Vector{"1tbB", {0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF},
                             {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35}},
                      Vector{"blank", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RsEcc9, RandomSectorsMatchLongDivision) {
    std::mt19937 rng(9);
    for (int n = 0; n < 40; ++n) {
        const auto s = codemodel::RandomBytes(rng, kRsEcc9SectorBytes);
        Sector sector;
        std::copy(s.begin(), s.end(), sector.begin());
        ASSERT_EQ(Core(sector), ModelEcc(s.data())) << "sector " << n;
        unsigned int r[8];
        RsEcc9Parity(s.data(), r);
        const std::vector<u32> p = ModelParity(s.data());
        for (int k = 0; k < 8; ++k) ASSERT_EQ(r[k], p[k]) << "r" << k << " of sector " << n;
    }
}

TEST(RsEcc9, CodewordVanishesAtTheEightRoots) {
    std::mt19937 rng(10);
    const auto s = codemodel::RandomBytes(rng, kRsEcc9SectorBytes);
    unsigned int r[8];
    RsEcc9Parity(s.data(), r);
    // Lowest power first: r0..r7, then the symbols from the last to the first.
    const std::vector<u32> symbols = ModelSymbols(s.data());
    std::vector<u32> codeword(r, r + 8);
    codeword.insert(codeword.end(), symbols.rbegin(), symbols.rend());
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(Gf512().Eval(codeword, Gf512().Alpha(i)), 0u) << "alpha^" << i;
}

TEST(RsEcc9, ByteAfterTheCoveredBytesChangesNothing) {
    std::mt19937 rng(11);
    const auto random = codemodel::RandomBytes(rng, kRsEcc9SectorBytes);
    Sector a;
    std::copy(random.begin(), random.end(), a.begin());
    Sector b = a;
    a[519] = 0x00;
    b[519] = 0xA5;
    EXPECT_EQ(Core(a), Core(b));

    std::array<u8, 16> ea{}, eb{};
    calc_ecc(a.data(), ea.data());
    calc_ecc(b.data(), eb.data());
    EXPECT_EQ(ea, eb);

    unsigned int ra[8], rb[8];
    RsEcc9Parity(a.data(), ra);
    RsEcc9Parity(b.data(), rb);
    EXPECT_TRUE(std::equal(ra, ra + 8, rb));
    calc_spare(4, ra, a.data());
    calc_spare(char(0), 4, rb, b.data());
    EXPECT_EQ(a, b);
}

TEST(RsEcc9, NonZeroCharStoresNothing) {
    Sector s = Blank();
    unsigned int r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(calc_spare(char(1), 4, r, s.data()), 0);
    EXPECT_EQ(s, Blank());
}

TEST(RsEcc9, TablesKeepTheirWrappedEntries) {
    EXPECT_EQ(dec2gf[511], 1u);
    EXPECT_EQ(gf2dec[1], 511u);
    EXPECT_EQ(gf2dec[0], 0u);
    for (u32 i = 1; i < 511; ++i) ASSERT_EQ(gf2dec[dec2gf[i]], i);
    EXPECT_EQ(dec2gf[9], 0x11u) << "alpha^9 = alpha^4 + 1";
}
}  // namespace
