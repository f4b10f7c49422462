#include "codes/Ecc_13B_BCH.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "CodeModels.h"

namespace {
using Ecc = std::array<u8, kEcc13BBytes>;

constexpr u32 kInputBytes = kEcc13BDataBytes + kEcc13BSpareBytes;

Ecc Model(const std::vector<u8>& in) { return codemodel::Ecc13BParity(in.data(), in.data() + kEcc13BDataBytes); }

Ecc Encode(const std::vector<u8>& in) {
    Ecc e;
    Ecc_13B_BCH(in.data(), e.data());
    return e;
}

TEST(Ecc13BBch, KnownSectors) {
    EXPECT_EQ(Encode(std::vector<u8>(kInputBytes, 0x00)), Ecc{});
    EXPECT_EQ(Encode(std::vector<u8>(kInputBytes, 0xFF)),
              (Ecc{0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}));
}

TEST(Ecc13BBch, RandomSectorsMatchTheBitSerialDivision) {
    std::mt19937 rng(161);
    for (int n = 0; n < 20; ++n) {
        const auto in = codemodel::RandomBytes(rng, kInputBytes);
        ASSERT_EQ(Encode(in), Model(in)) << "sector " << n;
        // The spare bytes apart from the main bytes, as a page's spare slice holds them.
        const std::vector<u8> spare(in.begin() + kEcc13BDataBytes, in.end());
        Ecc apart;
        Ecc_13B_BCH(in.data(), spare.data(), apart.data());
        ASSERT_EQ(apart, Model(in)) << "sector " << n;
    }
    // Single bits in the places where the orders turn: the first pair, the
    // last data byte, each spare byte.
    for (u32 at : {0u, 1u, 510u, 511u, 512u, 513u, 514u})
        for (int bit : {0, 7}) {
            std::vector<u8> in(kInputBytes, 0);
            in[at] = u8(1 << bit);
            ASSERT_EQ(Encode(in), Model(in)) << "byte " << at << " bit " << bit;
        }
}
}  // namespace
