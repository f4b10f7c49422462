// The XSR sector codes: the 4-byte code with the overall parity and the
// 3-byte code laid out by bus width, on fixed and random sectors against a
// bitwise model of the parities.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "HammingModel.h"
#include "codes/XsrSectorEcc.h"

namespace {

using Sector = std::array<u8, 512>;

Sector Zeros() { return Sector{}; }
Sector Filled(u8 v) {
    Sector s;
    s.fill(v);
    return s;
}
Sector Abc() {
    Sector s{};
    s[0] = 'a';
    s[1] = 'b';
    s[2] = 'c';
    return s;
}
Sector One() {
    Sector s{};
    s[0] = 0x01;
    return s;
}

std::array<u8, 4> Four(const Sector& s) {
    std::array<u8, 4> e{};
    GetEccWithParity(s.data(), e.data());
    return e;
}
std::array<u8, 3> Three(const Sector& s, u32 wordSize) {
    std::array<u8, 3> e{};
    GetEccForBus(s.data(), e.data(), wordSize);
    return e;
}

}  // namespace

TEST(XsrSectorEcc, FourByteCodeOfFixedSectors) {
    EXPECT_EQ(Four(Zeros()), (std::array<u8, 4>{0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(Four(Abc()), (std::array<u8, 4>{0xFC, 0xFF, 0xC3, 0xF0}));
    EXPECT_EQ(Four(One())[3], 0xA0);
    EXPECT_EQ(Four(Filled(0xFF))[3], 0xF0);  // 4096 ones: even
}

TEST(XsrSectorEcc, ThreeByteCodeOfFixedSectorsOnBothBuses) {
    const std::array<u8, 3> ff{0xFF, 0xFF, 0xFF}, aa{0xAA, 0xAA, 0xAA};
    for (u32 w : {1u, 2u}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(Three(Zeros(), w), ff);
        EXPECT_EQ(Three(Filled(0xFF), w), ff);
        EXPECT_EQ(Three(One(), w), aa);
    }
    EXPECT_EQ(Three(Abc(), 1), (std::array<u8, 3>{0xFF, 0x3F, 0xCC}));
    EXPECT_EQ(Three(Abc(), 2), (std::array<u8, 3>{0xFF, 0x0F, 0xF3}));
}

// Random sectors, and sectors with one bit set anywhere: every parity bit
// lands where its layout puts it.
TEST(XsrSectorEcc, BothCodesMatchTheBitwiseModel) {
    std::mt19937 rng(33);
    std::vector<Sector> sectors;
    for (int n = 0; n < 64; ++n) {
        Sector s;
        for (u8& b : s) b = u8(rng());
        sectors.push_back(s);
    }
    for (u32 bit : {0u, 7u, 9u, 100u, 2047u, 4095u}) {
        Sector s{};
        s[bit / 8] = u8(1u << (bit % 8));
        sectors.push_back(s);
    }
    for (size_t k = 0; k < sectors.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Four(sectors[k]), testsupport::ModelXsrCode4(sectors[k].data()));
        EXPECT_EQ(Three(sectors[k], 1), testsupport::ModelXsrCode3(sectors[k].data(), 1));
        EXPECT_EQ(Three(sectors[k], 2), testsupport::ModelXsrCode3(sectors[k].data(), 2));
    }
}
