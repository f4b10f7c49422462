// The MX51 controller's 14-byte sector code against a bit-serial division
// that forms its message and output bits one at a time.
#include "codes/ECC_Skip_MX51_14BYTE.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CodeModels.h"
#include "codes/Gf13T8Generator.h"

namespace {
using Bytes = std::vector<u8>;

Bytes Model(const Bytes& data) {
    codemodel::Bits g;
    for (char c : kGf13T8GeneratorDigits) g.push_back(c == '1');
    codemodel::Bits msg;
    for (size_t i = 0; i < kMx51CoveredBytes / 2; ++i) {
        const unsigned word = data[2 * i] + 256u * data[2 * i + 1];
        for (int b = 15; b >= 0; --b) msg.push_back(int(((word >> b) & 1u) ^ 1u));
    }
    const codemodel::Bits r = codemodel::Gf2Remainder(msg, g);
    codemodel::Bits out;
    for (int k = 103; k >= 0; --k) out.push_back(r[size_t(k)] ^ 1);
    out.insert(out.end(), 8, 1);
    Bytes ecc(kMx51EccBytes, 0);
    for (size_t w = 0; w < 7; ++w) {
        unsigned word = 0;
        for (int b = 0; b < 16; ++b) word = word << 1 | unsigned(out[16 * w + size_t(b)]);
        ecc[2 * w] = u8(word);
        ecc[2 * w + 1] = u8(word >> 8);
    }
    return ecc;
}

Bytes Code(const Bytes& data) {
    Bytes ecc(kMx51EccBytes, 0);
    ECC_Skip_MX51_14BYTE(data.data(), ecc.data());
    return ecc;
}

TEST(EccSkipMx51, ErasedAndZeroSectors) {
    EXPECT_EQ(Code(Bytes(kMx51CoveredBytes, 0xFF)), Bytes(14, 0xFF));
    const Bytes zero{0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D};
    EXPECT_EQ(Code(Bytes(kMx51CoveredBytes, 0x00)), zero);
    EXPECT_EQ(Model(Bytes(kMx51CoveredBytes, 0x00)), zero);
}

TEST(EccSkipMx51, RandomSectorsAndSingleBitsAgainstTheBitSerialModel) {
    std::mt19937 rng(51);
    for (int n = 0; n < 40; ++n) {
        const Bytes s = codemodel::RandomBytes(rng, kMx51CoveredBytes);
        ASSERT_EQ(Code(s), Model(s)) << n;
    }
    // Bits at both ends of the sector and of a word.
    for (size_t byte : {size_t{0}, size_t{1}, size_t{511}, size_t{512}, size_t{522}, size_t{523}})
        for (int bit : {0, 7}) {
            Bytes s(kMx51CoveredBytes, 0xFF);
            s[byte] ^= u8(1u << bit);
            EXPECT_EQ(Code(s), Model(s)) << byte << " bit " << bit;
        }
}
}  // namespace
