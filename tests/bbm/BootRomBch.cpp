#include "codes/BootRomBch.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodeModels.h"
#include "sim/ose/Console.h"

namespace {
using Ecc = std::array<u8, kBootRomEccBytes>;
using codemodel::Bits;

const codemodel::Field& Gf32768() { return codemodel::BootRomField(); }
const Bits& ModelGenerator() { return codemodel::BootRomGenerator(); }

Ecc Encode(const std::vector<u8>& data) {
    Ecc e;
    CalBootRomEcc(data.data(), e.data());
    return e;
}

Bits DataBits(const std::vector<u8>& data) { return codemodel::LsbFirstBits(data); }
Ecc ModelEcc(const std::vector<u8>& data) { return codemodel::BootRomParity(data); }

std::string Hex(const u8* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += {digits[p[i] >> 4], digits[p[i] & 15]};
    return s;
}

TEST(BootRomBch, ZeroAndErasedPages) {
    EXPECT_EQ(Encode(std::vector<u8>(kBootRomEccDataBytes, 0x00)), Ecc{});

    std::array<u8, 64> spare;
    spare.fill(0xFF);
    PlaceBootRomEcc(Encode(std::vector<u8>(kBootRomEccDataBytes, 0xFF)).data(), spare.data(), 8);
    EXPECT_EQ(Hex(spare.data() + 32, 30), "edc408be6c6fc1f83e12585d1bd7cfe81214e899019f53eda45d7f5c87fc");
    EXPECT_EQ(Hex(spare.data(), 32), std::string(64, 'f')) << "spare bytes 0 to 31 stay";
    EXPECT_EQ(Hex(spare.data() + 62, 2), "ffff");
}

TEST(BootRomBch, GeneratorFromTheRoots) {
    const Bits& g = ModelGenerator();
    ASSERT_EQ(g.size(), 241u);
    EXPECT_EQ(g[0], 1);
    EXPECT_EQ(g[240], 1);

    sim::console::Clear();
    const auto bch = std::make_unique<BCH>();
    for (int k = 0; k <= 240; ++k) ASSERT_EQ(bch->generator(k), g[k]) << "x^" << k;
    EXPECT_EQ(sim::console::Text().find("BCH constructor error!"), std::string::npos);

    EXPECT_EQ(BCH::root[0], 1);
    EXPECT_EQ(BCH::root[1], 2);
    EXPECT_EQ(BCH::root[2], 3);
    EXPECT_TRUE(std::is_sorted(BCH::root.begin(), BCH::root.end()));
    EXPECT_EQ(BCH::exp2IntConversionTable[15], 0x3) << "alpha^15 = alpha + 1";
    EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
    EXPECT_EQ(bch->add(0, 0), BCH::kZero);
    EXPECT_EQ(BCH::multiply(BCH::kZero, 5), BCH::kZero);
    EXPECT_EQ(BCH::multiply(32766, 2), 1);
}

TEST(BootRomBch, RandomPagesMatchTheBitSerialDivision) {
    std::mt19937 rng(15);
    for (int n = 0; n < 4; ++n) {
        const auto data = codemodel::RandomBytes(rng, kBootRomEccDataBytes);
        ASSERT_EQ(Encode(data), ModelEcc(data)) << "page " << n;
    }
    std::vector<u8> single(kBootRomEccDataBytes, 0);
    single[2079] = 0x80;  // the lowest data power, x^240
    EXPECT_EQ(Encode(single), ModelEcc(single));
}

TEST(BootRomBch, PlacedCodewordVanishesAtAlphaOneToThirtyTwo) {
    std::mt19937 rng(16);
    auto page = codemodel::RandomBytes(rng, 2048 + 64);
    PlaceBootRomEcc(Encode(std::vector<u8>(page.begin(), page.begin() + kBootRomEccDataBytes)).data(),
                    page.data() + 2048, 8);
    // Page byte 0 up to spare byte 61, each byte bit 0 first: descending powers.
    const std::vector<u8> stream(page.begin(), page.begin() + 2048 + 62);
    const Bits bits = DataBits(stream);
    const std::vector<u32> lowest_first(bits.rbegin(), bits.rend());
    for (int i = 1; i <= 32; ++i)
        EXPECT_EQ(Gf32768().Eval(lowest_first, Gf32768().Alpha(i)), 0u) << "alpha^" << i;
}

TEST(BootRomBch, SixteenBitBusExchangesEachPair) {
    Ecc ecc;
    for (u32 j = 0; j < kBootRomEccBytes; ++j) ecc[j] = u8(j);
    std::array<u8, 64> narrow{}, wide{};
    PlaceBootRomEcc(ecc.data(), narrow.data(), 8);
    PlaceBootRomEcc(ecc.data(), wide.data(), 16);
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(narrow[32 + 2 * k], 29 - 2 * k);
        EXPECT_EQ(wide[32 + 2 * k], 28 - 2 * k);
        EXPECT_EQ(wide[33 + 2 * k], 29 - 2 * k);
    }
}
}  // namespace
