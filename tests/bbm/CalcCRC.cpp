#include "codes/CalcCRC.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CodeModels.h"

namespace {
// One bit per step, as the code is defined.
u16 BitwiseCrc(const std::vector<u8>& data) { return codemodel::Crc16Bitwise(data.data(), data.size()); }

struct Case {
    std::vector<u8> data;
    u16 crc;
};

TEST(CalcCRC, KnownInputs) {
    const std::string digits = "123456789";
    const Case cases[] = {
        {{digits.begin(), digits.end()}, 0x2771},
        {{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00}, 0xF734},                          // empty bad block list
        {{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x00, 0x05}, 0x32BE},              // block 5 listed
        {{}, 0x4F4E},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CalcCRC(c.data.data(), u32(c.data.size())), c.crc) << c.data.size() << " bytes";
        EXPECT_EQ(BitwiseCrc(c.data), c.crc) << "model, " << c.data.size() << " bytes";
    }
}

TEST(CalcCRC, RandomInputsMatchTheBitwiseRegister) {
    std::mt19937 rng(16);
    for (u32 n : {1u, 2u, 7u, 64u, 2020u, 4096u}) {
        const auto data = codemodel::RandomBytes(rng, n);
        EXPECT_EQ(CalcCRC(data.data(), n), BitwiseCrc(data)) << n << " bytes";
    }
}
}  // namespace
