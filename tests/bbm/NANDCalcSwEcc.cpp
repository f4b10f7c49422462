// The BCM5892 software page code against a bit-by-bit model of its terms.
#include "codes/NANDCalcSwEcc.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<u8>;

u32 Bit(u32 v, u32 k) { return (v >> k) & 1u; }

// Each term XORed in byte by byte, as the code is defined.
u32 Model(const Bytes& data) {
    u32 e0 = 0, e1 = 0, e2 = 0;
    for (u32 i = 0; i < data.size(); ++i) {
        const u32 d = data[i], x = i & 0x1FF;
        u32 p = 0;
        for (u32 k = 0; k < 8; ++k) p ^= Bit(d, k);
        e0 ^= (Bit(d, 1) ^ Bit(d, 3) ^ Bit(d, 5) ^ Bit(d, 7)) << 0;
        e0 ^= (Bit(d, 2) ^ Bit(d, 3) ^ Bit(d, 6) ^ Bit(d, 7)) << 1;
        e0 ^= (Bit(d, 4) ^ Bit(d, 5) ^ Bit(d, 6) ^ Bit(d, 7)) << 2;
        for (u32 k = 0; k < 5; ++k) e0 ^= (p & Bit(x, k)) << (3 + k);
        for (u32 k = 0; k < 4; ++k) e1 ^= (p & Bit(x, 5 + k)) << k;
        e1 ^= (Bit(d, 0) ^ Bit(d, 2) ^ Bit(d, 4) ^ Bit(d, 6)) << 4;
        e1 ^= (Bit(d, 0) ^ Bit(d, 1) ^ Bit(d, 4) ^ Bit(d, 5)) << 5;
        e1 ^= (Bit(d, 0) ^ Bit(d, 1) ^ Bit(d, 2) ^ Bit(d, 3)) << 6;
        e1 ^= (p & (Bit(x, 0) ^ 1u)) << 7;
        for (u32 k = 0; k < 8; ++k) e2 ^= (p & (Bit(x, 1 + k) ^ 1u)) << k;
    }
    return e2 << 16 | e1 << 8 | e0;
}

TEST(NANDCalcSwEcc, UniformSectorsGiveZero) {
    EXPECT_EQ(NANDCalcSwEcc(Bytes(512, 0xFF).data(), 512), 0u);
    EXPECT_EQ(NANDCalcSwEcc(Bytes(512, 0x00).data(), 512), 0u);
}

TEST(NANDCalcSwEcc, AgreesWithTheModel) {
    std::vector<Bytes> samples;
    Bytes one(512, 0x00);
    one[0] = 0x01;
    samples.push_back(one);
    Bytes last(512, 0xFF);
    last[511] = 0x7F;
    samples.push_back(last);
    u32 s = 5;
    for (int n = 0; n < 8; ++n) {
        Bytes r(512);
        for (u8& b : r) b = u8((s = s * 1103515245u + 12345u) >> 16);
        samples.push_back(r);
    }
    Bytes longer(600, 0x00);  // index bits above 8 do not count
    longer[512 + 3] = 0x01;
    samples.push_back(longer);
    for (const Bytes& d : samples) EXPECT_EQ(NANDCalcSwEcc(d.data(), u32(d.size())), Model(d));
    // A single one in byte 0: column bits of bit 0 and the complemented index halves.
    EXPECT_EQ(NANDCalcSwEcc(one.data(), 512), 0xFF0000u | 0x80u << 8 | 0x70u << 8);
}

}  // namespace
