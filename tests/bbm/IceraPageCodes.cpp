// The ICERA page codes: the header checksum, the 14-bit fragment code and the
// 52-bit BCH parity, on their check values and against bit-by-bit models on
// random fragments of both lengths.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "IceraModel.h"
#include "codes/IceraPageCodes.h"

namespace {
std::vector<u8> RandomBytes(u32 n, u32 seed) {
    std::mt19937 g(seed);
    std::vector<u8> v(n);
    for (u8& b : v) b = u8(g());
    return v;
}
}  // namespace

TEST(IceraPageCodes, ChecksumCheckValues) {
    std::vector<u8> d(56, 0);
    EXPECT_EQ(CalculateChecksumI4(d.data(), 56), 0xFFFFFFFFu);
    d[0] = 'a', d[1] = 'b', d[2] = 'c';
    EXPECT_EQ(CalculateChecksumI4(d.data(), 56), 0xFFFF9E9Cu);
    // The fourth byte of a group is not summed; a sum past 16 bits is folded once.
    d.assign(56, 0xFF);
    EXPECT_EQ(CalculateChecksumI4(d.data(), 56), testsupport::ModelChecksumI4(d.data(), 56));
    for (u32 seed = 1; seed < 20; ++seed) {
        const auto r = RandomBytes(56, seed);
        EXPECT_EQ(CalculateChecksumI4(r.data(), 56), testsupport::ModelChecksumI4(r.data(), 56)) << seed;
    }
}

TEST(IceraPageCodes, FourteenBitCode) {
    std::vector<u8> f(528, 0);
    EXPECT_EQ(mphalnand_ECCCalculate(f.data(), 528), 0u);
    f[5] = 0x01;
    EXPECT_EQ(mphalnand_ECCCalculate(f.data(), 528), 0x5Du);
    for (u32 seed = 1; seed < 20; ++seed) {
        const auto r = RandomBytes(528, seed);
        EXPECT_EQ(mphalnand_ECCCalculate(r.data(), 528), testsupport::ModelCode14(r.data(), 528)) << seed;
    }
}

TEST(IceraPageCodes, BchParityCheckValuesAndShiftRegister) {
    auto field = [](const std::vector<u8>& d) {
        u32 p[2];
        IceraBchParity(d.data(), u32(d.size()), p);
        std::vector<u8> out(8);
        for (int i = 0; i < 4; ++i) out[size_t(i)] = u8(p[0] >> (8 * i)), out[size_t(4 + i)] = u8(p[1] >> (8 * i));
        return out;
    };
    std::vector<u8> a(528, 0);
    a[0] = 0x01;
    EXPECT_EQ(field(a), (std::vector<u8>{0x08, 0x20, 0xD4, 0xB9, 0xFA, 0x70, 0x06, 0x00}));
    std::vector<u8> b(520, 0);
    b[519] = 0x80;
    EXPECT_EQ(field(b), (std::vector<u8>{0x00, 0x00, 0x86, 0x8D, 0x79, 0x74, 0x09, 0x00}));
    for (u32 len : {528u, 520u})
        for (u32 seed = 1; seed < 10; ++seed) {
            const auto r = RandomBytes(len, seed);
            u32 p[2];
            IceraBchParity(r.data(), len, p);
            EXPECT_EQ(u64{p[1]} << 32 | p[0], testsupport::ModelBch52(r.data(), len)) << len << "/" << seed;
            EXPECT_EQ(p[1] >> 20, 0u);
        }
}
