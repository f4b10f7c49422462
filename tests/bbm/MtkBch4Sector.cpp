// The sector code of the MTK IM-file pages against its check values and a
// bit-serial division by the generator.
#include <gtest/gtest.h>

#include <vector>

#include "codes/MtkBch4Sector.h"

namespace {

// x^52 m(x) mod g(x) one message bit at a time, packed as the code stores it.
std::vector<u8> SerialParity(const u8* sector) {
    const u64 g = 0x14523043AB86ABull;
    u64 r = 0;  // bit k: coefficient of x^k
    for (u32 byte = 0; byte < 520; ++byte)
        for (int bit = 0; bit < 8; ++bit) {
            const bool in = (sector[byte] >> bit) & 1;
            const bool top = (r >> 51) & 1;
            r = (r << 1) & ((1ull << 52) - 1);
            if (in ^ top) r ^= g & ((1ull << 52) - 1);
        }
    u64 R = 0;  // r_0 most significant of 52
    for (int k = 0; k < 52; ++k) R |= ((r >> k) & 1) << (51 - k);
    std::vector<u8> out(7);
    for (int k = 0; k < 7; ++k) out[k] = u8(R >> (8 * k));
    return out;
}

}  // namespace

TEST(MtkBch4Sector, CheckValues) {
    struct Case {
        u32 at;
        u8 value;
        std::vector<u8> parity;
    };
    const Case cases[] = {
        {0, 0x01, {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E}},
        {519, 0x80, {0xA2, 0xC4, 0x20, 0x5C, 0x1D, 0x56, 0x0D}},
        {512, 0x01, {0xFB, 0xB9, 0x43, 0x46, 0x21, 0xD8, 0x03}},
        {0, 0x00, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::vector<u8> sector(528, 0);
        sector[c.at] = c.value;
        make_ecc_512_4bit_v31(sector.data());
        EXPECT_EQ(std::vector<u8>(sector.begin() + 520, sector.begin() + 527), c.parity);
    }
}

TEST(MtkBch4Sector, MatchesTheSerialDivisionAndKeepsTheBytesBehindTheParity) {
    std::vector<u8> sector(528);
    for (u32 seed : {1u, 7u, 99u}) {
        for (size_t k = 0; k < sector.size(); ++k) sector[k] = u8((k * 37 + seed * 11) ^ (k >> 3));
        const u8 top = sector[526] & 0xF0, last = sector[527];
        const std::vector<u8> expected = SerialParity(sector.data());
        make_ecc_512_4bit_v31(sector.data());
        EXPECT_EQ(std::vector<u8>(sector.begin() + 520, sector.begin() + 526),
                  std::vector<u8>(expected.begin(), expected.begin() + 6));
        EXPECT_EQ(sector[526] & 0x0F, expected[6]);
        EXPECT_EQ(sector[526] & 0xF0, top);
        EXPECT_EQ(sector[527], last);
    }
}
