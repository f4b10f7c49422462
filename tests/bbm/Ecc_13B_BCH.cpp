#include "codes/Ecc_13B_BCH.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "CodeModels.h"

namespace {
using Ecc = std::array<u8, kEcc13BBytes>;
using codemodel::Bits;

constexpr u32 kInputBytes = kEcc13BDataBytes + kEcc13BSpareBytes;

// Bytes 1, 0, 3, 2, ..., 511, 510, then 514, 513, 512, each bit 0 first;
// output byte i, bit j = coefficient of x^(8i + j).
Ecc Model(const std::vector<u8>& in) {
    static const Bits g = codemodel::BchGenerator(codemodel::Field(13, 0x201B), 8);
    std::vector<u8> order;
    for (u32 i = 0; i < kEcc13BDataBytes; ++i) order.push_back(in[i ^ 1]);
    for (u32 i = 0; i < kEcc13BSpareBytes; ++i) order.push_back(in[kInputBytes - 1 - i]);
    Bits message;
    for (u8 b : order)
        for (int k = 0; k < 8; ++k) message.push_back((b >> k) & 1);
    const Bits r = codemodel::Gf2Remainder(message, g);
    Ecc e{};
    for (int n = 0; n < 104; ++n) e[n / 8] |= u8(r[n] << (n % 8));
    return e;
}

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
