// The BMP page layout and its parity rule, against pages written byte by
// byte in each bus form.
#include "vendor/FlashFxBmpPage.h"

#include <gtest/gtest.h>

#include <vector>

#include "FlashFxModel.h"
#include "HostErrors.h"
#include "sim/host/SimHost.h"

namespace {
using Bytes = std::vector<u8>;
using namespace flashfx;

using flashfxmodel::ModelPage;

Bytes Built(u32 n, u32 r, u32 m, u32 s, u32 p, u32 word_size, u32 copy, const std::vector<u32>& map) {
    Bytes page(m + s, 0x00);
    EXPECT_TRUE(BuildBmpPage(page.data(), {m, s, word_size}, StandardFields(n, r, m, p), map.data(), copy));
    return page;
}

std::vector<u32> SampleMap(u32 m, u32 n) {
    std::vector<u32> map(MapEntries(m), kMapFree);
    map[0] = kMapReservedBad;
    map[1] = map[2] = kMapBmpBlock;
    map[3] = MapReplacement(0x1234);
    map[MapIndex(n, n - 6)] = MapReplacement(7);
    return map;
}

Bytes Slice(const Bytes& b, u32 from, u32 len) { return Bytes(b.begin() + from, b.begin() + from + len); }

TEST(FlashFxBmpPage, HeaderOfA2048BlockDevice) {
    const auto map = SampleMap(2048, 2048);
    const Bytes x8 = Built(2048, 48, 2048, 64, 64, 1, 0, map);
    const Bytes x16 = Built(2048, 48, 2048, 64, 64, 2, 1, map);
    for (u32 off : {8u, 16u}) {
        EXPECT_EQ(Slice(x8, off, 4), (Bytes{0xD0, 0x07, 0x00, 0x80}));
        EXPECT_EQ(Slice(x16, off, 4), (Bytes{0x07, 0xD0, 0x80, 0x00}));
    }
    for (u32 off : {26u, 28u}) {
        EXPECT_EQ(Slice(x8, off, 2), (Bytes{0x30, 0x80}));
        EXPECT_EQ(Slice(x16, off, 2), (Bytes{0x80, 0x30}));
    }
    EXPECT_EQ(Slice(x8, 14, 2), (Bytes{0x00, 0x00}));
    EXPECT_EQ(Slice(x16, 14, 2), (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(Slice(x8, 0, 8), (Bytes{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C}));
    EXPECT_EQ(Slice(x16, 0, 8), (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
    // Entry 0 is block N - 1, entry R - 1 block N - R.
    EXPECT_EQ(MapIndex(2048, 2047), 0u);
    EXPECT_EQ(MapIndex(2048, 2048 - 48), 47u);
    EXPECT_EQ(Slice(x8, 32, 4), (Bytes{0xFE, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(Slice(x16, 44, 4), (Bytes{0x12, 0x34, 0x80, 0x00}));
}

// Block size codes and page size fields over the geometries the family
// meets, both bus forms and both copies, against the byte-wise model.
TEST(FlashFxBmpPage, WholePagesMatchTheModel) {
    struct Case {
        u32 n, r, m, s, p;
        u16 block_field;  // offset 12, 8-bit form
        u16 page_field;
    };
    const Case cases[] = {
        {2048, 48, 4096, 128, 64, 0x8012, 2048},  // 256 KB: code 18
        {1024, 24, 512, 16, 32, 0x4000, 512},     // 16 KB: the byte count, one one
        {4096, 96, 2048, 64, 64, 0x8011, 2048},   // 128 KB: code 17
        {8192, 192, 512, 16, 64, 0x800F, 512},    // 32 KB: code 15
        {512, 12, 2048, 64, 1024, 0x0015, 2048},  // 2 MB: code 21, three ones
        {256, 6, 256, 8, 32, 0x2000, 512},        // 8 KB
    };
    for (const auto& c : cases) {
        const auto map = SampleMap(c.m, c.n);
        for (u32 ws : {1u, 2u}) {
            for (u32 copy : {0u, 1u}) {
                const Bytes page = Built(c.n, c.r, c.m, c.s, c.p, ws, copy, map);
                EXPECT_EQ(page, ModelPage(c.n, c.r, c.m, c.s, c.p, ws != 1, copy, map))
                    << "main " << c.m << " pages " << c.p << " word size " << ws << " copy " << copy;
            }
        }
        const Bytes x8 = Built(c.n, c.r, c.m, c.s, c.p, 1, 0, map);
        EXPECT_EQ(x8[12] | x8[13] << 8, c.block_field) << c.m << "x" << c.p;
        EXPECT_EQ(x8[20] | x8[21] << 8, c.block_field);
        EXPECT_EQ(x8[22] | x8[23] << 8, c.page_field);
        EXPECT_EQ(Slice(x8, c.m, c.s), Bytes(c.s, 0xFF));
        EXPECT_EQ(Slice(x8, 24, 2), (Bytes{0xFF, 0xFF}));
        EXPECT_EQ(Slice(x8, 30, 2), (Bytes{0xFF, 0xFF}));
    }
}

// Word sizes other than 1 take the 16-bit form.
TEST(FlashFxBmpPage, AnyWordSizeButOneIsThe16BitForm) {
    const auto map = SampleMap(2048, 2048);
    EXPECT_EQ(Built(2048, 48, 2048, 64, 64, 4, 0, map), Built(2048, 48, 2048, 64, 64, 2, 0, map));
}

// Fields other schemes of the family fill themselves.
TEST(FlashFxBmpPage, CallerFieldsTakeTheSameParityRule) {
    std::vector<u32> map(MapEntries(512), kMapFree);
    Bytes page(528, 0);
    // A 16-bit block size and a reserve whose parity bit is set on input.
    ASSERT_TRUE(BuildBmpPage(page.data(), {512, 16, 1}, {1839, 0x8000 | 0x7FFF, 0x802C}, map.data(), 0));
    EXPECT_EQ(Slice(page, 8, 4), (Bytes{0x2F, 0x07, 0x00, 0x80}));  // 1839 has eight ones
    EXPECT_EQ(Slice(page, 12, 2), (Bytes{0xFF, 0x7F}));              // fifteen ones: bit 15 clear
    EXPECT_EQ(Slice(page, 26, 2), (Bytes{0x2C, 0x00}));              // 44 has three ones
}

TEST(FlashFxBmpPage, MainAreaWithoutRoomForTheHeader) {
    EXPECT_EQ(MapEntries(31), 0u);
    EXPECT_EQ(MapEntries(32), 0u);
    EXPECT_EQ(MapEntries(512), 120u);
    Bytes page(24, 0);
    EXPECT_FALSE(BuildBmpPage(page.data(), {16, 8, 1}, {1, 1, 1}, nullptr, 0));
    EXPECT_EQ(page, Bytes(24, 0xFF));
    // A bare header and no map.
    Bytes bare(40, 0);
    EXPECT_TRUE(BuildBmpPage(bare.data(), {32, 8, 1}, {1, 1, 1}, nullptr, 0));
    EXPECT_EQ(Slice(bare, 32, 8), Bytes(8, 0xFF));
}

TEST(FlashFxBmpPage, InsertParityBitSensesAndPositions) {
    sim::SimHost host;
    struct Case {
        u32 value;
        u8 sense;
        int pos;
        u32 expected;
    };
    const Case cases32[] = {
        {0x000007D0, 1, 31, 0x800007D0},  // six ones: set
        {0x800007D1, 1, 31, 0x000007D1},  // seven ones besides the bit: cleared
        {0x000007D0, 0, 31, 0x000007D0},  // even parity: stays even
        {0x000007D1, 2, 0, 0x000007D0},   // any sense but 1 is even: six ones, bit 0 cleared
        {0x00000000, 1, 5, 0x00000020},
    };
    for (const auto& c : cases32) {
        u32 v = c.value;
        InsertParityBit(v, c.sense, c.pos, &host, "unit");
        EXPECT_EQ(v, c.expected) << std::hex << c.value << " sense " << int(c.sense) << " at " << c.pos;
    }
    const Case cases16[] = {
        {0x0030, 1, 15, 0x8030},
        {0x0031, 1, 15, 0x0031},
        {0xFFFF, 1, 15, 0x7FFF},
        {0x0030, 0, 15, 0x0030},
        {0x0001, 7, 3, 0x0009},
    };
    for (const auto& c : cases16) {
        u16 v = u16(c.value);
        InsertParityBit(v, c.sense, c.pos, &host, "unit");
        EXPECT_EQ(v, c.expected) << std::hex << c.value << " sense " << int(c.sense) << " at " << c.pos;
    }
}

TEST(FlashFxBmpPage, ParityPositionOutsideTheValueRaises) {
    sim::SimHost host;
    u16 v16 = 0x1234;
    u32 v32 = 0x1234;
    const auto check = [](const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "parity bit location invalid");
        EXPECT_EQ(e.file, "BBMgr_Datalight_v3");
    };
    check(testsupport::CaughtHostError([&] { InsertParityBit(v16, 1, 16, &host, "BBMgr_Datalight_v3"); }));
    check(testsupport::CaughtHostError([&] { InsertParityBit(v32, 1, 32, &host, "BBMgr_Datalight_v3"); }));
    check(testsupport::CaughtHostError([&] { InsertParityBit(v32, 1, -1, &host, "BBMgr_Datalight_v3"); }));
    EXPECT_EQ(v16, 0x1234);
    EXPECT_EQ(v32, 0x1234u);
}

}  // namespace
