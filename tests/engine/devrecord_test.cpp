// The device records of this device as the host reads them, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SAM_K524G2GACG_FBGA137.h"
#include "byte_order.h"

namespace sam = sam_k524g2gacg;

namespace {

TEST(DeviceRecords, DevParmsImageMatchesTheTable) {
    struct Field {
        u32 offset, width, value;
    } fields[] = {
        {0x00, 4, 1},         {0x04, 4, kSocketAdapters.thisDevice},
        {0x08, 2, 0x6400},    {0x0A, 2, 0x00EC},
        {0x0C, 2, 0x00BC},    {0x0E, 1, 16},
        {0x0F, 1, 0},         {0x10, 4, 276824064},
        {0x14, 4, 2048},      {0x18, 2, 130},
        {0x1A, 2, 185},       {0x1C, 2, 800},
        {0x1E, 2, 170},       {0x20, 4, 0},
        {0x24, 4, 3000},      {0x28, 4, 5000},
        {0x2C, 4, 3},         {0x30, 4, 0x8000},
        {0x34, 4, 1},         {0x38, 4, 0},
        {0x3C, 4, 0},
    };
    // The fields listed end at 0x40, or 64 bytes; the remaining 20 must stay zero.
    std::array<u8, 84> expected{};  // HostField40: 20 zero bytes
    for (const Field& f : fields) {
        // Writes the most significant byte first: 0x6400 with width 2 gives 0x64 at offset 0x08
        // and 0x00 at 0x09.
        for (u32 i = 0; i < f.width; ++i) expected[f.offset + i] = static_cast<u8>(f.value >> (8 * (f.width - 1 - i)));
    }
    EXPECT_EQ(sam::DevParmsImage(), expected);
    // A page counts 2048 main and 64 spare units, so the product is 276824064, the value expected
    // at offset 0x10.
    EXPECT_EQ(sam::_parms.DevSize, 2048u * 64 * 2112) << "data units including spare";
}

TEST(DeviceRecords, DevPinsImage) {
    struct Used {
        u32 index, code, kind;
    } used[] = {
        {2, 187, 1},   {3, 189, 1},   {4, 1, 10},    {5, 8, 1},     {6, 10, 1},    {12, 12, 1},   {13, 188, 1},
        {14, 3, 11},   {114, 1, 10},  {125, 3, 11},  {104, 35, 4},  {105, 37, 4},  {106, 102, 4}, {107, 39, 4},
        {110, 32, 4},  {111, 33, 4},  {112, 34, 4},  {113, 98, 4},  {115, 38, 4},  {116, 101, 4}, {117, 103, 4},
        {121, 96, 4},  {122, 97, 4},  {123, 99, 4},  {124, 100, 4}, {126, 36, 4},
    };
    std::array<u8, 130 * 8> expected{};
    // Each pin takes two big-endian words, code and kind. All 130 first get the unused pair 31 and
    // 0.
    for (u32 i = 0; i < 130; ++i) {
        store_be32(&expected[8 * i], 31);
        store_be32(&expected[8 * i + 4], 0);
    }
    // Has to follow the fill above, which would otherwise overwrite it. Index 2, for example,
    // covers bytes 16 to 23.
    for (const Used& u : used) {
        store_be32(&expected[8 * u.index], u.code);
        store_be32(&expected[8 * u.index + 4], u.kind);
    }
    EXPECT_EQ(sam::DevPinsImage(), expected);
    int dataLines = 0;
    // Kind 4 marks the data lines; the comparison adds 1 for each match.
    for (const auto& pin : sam::_pins) dataLines += pin.kind == 4;
    EXPECT_EQ(dataLines, 16);
}

TEST(DeviceRecords, DevSectorsImageAndEngineRecord) {
    // Two begin and end pairs with inclusive ends: the first block, 0 to 0x20FFF (64 pages of 2112
    // units, less one), and the last block, which ends one below the device size 0x10800000.
    const std::array<u8, 16> expected = {0, 0, 0, 0, 0x00, 0x02, 0x0F, 0xFF, 0x10, 0x7D, 0xF0, 0x00, 0x10, 0x7F, 0xFF, 0xFF};
    EXPECT_EQ(sam::DevSectorsImage(), expected);

    const StdNandParamsPins& p = sam::alg_params;
    const u32 words[] = {p.DevBlocks, p.Blocks,   p.PagesPerBlock, p.BlkBadMax, p.MainSize, p.SpareSize,
                         p.AleStyle,  p.ReadTimeout, p.CmdTimeout, p.Pin2,      p.Pin3,     p.Pin4,
                         p.Pin5,      p.PinCE,    p.PinSE,         p.SectorOffset, p.WaitStatesWord};
    // Same order as the words above. The values 10, 187, 188, 189 and 8 also appear as pin codes
    // in the pin test.
    const u32 table[] = {2048, 2048, 64, 40, 2048, 64, 5, 70, 5000, 10, 187, 188, 189, 8, 0, 0, 0};
    // This form of std::equal takes its length from words alone, so table must have at least as
    // many entries; add to both together.
    EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(table)));
    EXPECT_EQ(p.SchemeKey, nullptr);
}

TEST(DeviceRecords, AdapterTable) {
    EXPECT_TRUE(AdapterNeedsLegacyBus(kSocketAdapters.k317));
    EXPECT_FALSE(AdapterNeedsLegacyBus(kSocketAdapters.thisDevice));
    // A set drops duplicates, so the size counts different adapter values and a repeated entry
    // would not raise it.
    std::set<u32> distinct(kSocketAdapters.legacyBus.begin(), kSocketAdapters.legacyBus.end());
    EXPECT_EQ(distinct.size(), 24u);
}

}  // namespace
