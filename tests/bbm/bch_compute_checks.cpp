#include "codes/bch_compute_checks.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "CodeModels.h"

namespace {
using Checks = std::array<u8, kBchChecksBytes>;
using codemodel::Bits;

const Bits& ModelGenerator() { return codemodel::Bch13T8Generator(); }

Checks Model(const std::vector<u8>& data) { return codemodel::Bch13T8Checks(data.data(), data.size()); }

Checks Compute(const std::vector<u8>& data) {
    Checks c;
    bch_compute_checks(data.data(), c.data());
    return c;
}

TEST(BchComputeChecks, GeneratorOfAlphaOneToSixteen) {
    const Bits& g = ModelGenerator();
    ASSERT_EQ(g.size(), 105u);
    for (size_t k = 0; k < g.size(); ++k) EXPECT_EQ(kGf13T8GeneratorDigits[k], g[k] ? '1' : '0') << "x^" << k;
    const Checks part{0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
    EXPECT_EQ(bch_checks::_bgenpoly_data, part);
}

TEST(BchComputeChecks, KnownSectors) {
    EXPECT_EQ(Compute(std::vector<u8>(512, 0xFF)),
              (Checks{0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}));
    EXPECT_EQ(Compute(std::vector<u8>(512, 0x00)), Checks{});
}

TEST(BchComputeChecks, RandomSectorsMatchTheBitSerialDivision) {
    std::mt19937 rng(126);
    for (int n = 0; n < 20; ++n) {
        const auto data = codemodel::RandomBytes(rng, kBchChecksDataBytes);
        ASSERT_EQ(Compute(data), Model(data)) << "sector " << n;
    }
    std::vector<u8> single(kBchChecksDataBytes, 0);
    single[511] = 0x01;  // x^104 itself: the remainder is g's low part
    EXPECT_EQ(Compute(single), bch_checks::_bgenpoly_data);
}

TEST(BchComputeChecks, TableRowsAreTheRemaindersOfOneByte) {
    for (int v = 0; v < 256; ++v) ASSERT_EQ(bch_checks::_encode_LUT_data(u8(v)), Model({u8(v)})) << "row " << v;
}
}  // namespace
