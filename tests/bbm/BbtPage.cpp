#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "codes/BbtPage.h"

namespace {
// Independent packing: block b's pair at bit 2(b mod 4) of byte b / 4,
// listed blocks 00, everything else 11.
std::vector<u8> ModelTable(u32 blocks, const std::set<u32>& bad) {
    std::vector<u8> t((blocks + 3) / 4, 0);
    for (u32 b = 0; b < t.size() * 4; ++b) {
        const unsigned pair = bad.count(b) ? 0 : 3;
        t[b / 4] |= u8(pair << (2 * (b % 4)));
    }
    return t;
}

std::vector<u8> Packed(u32 blocks, const std::set<u32>& bad) {
    std::vector<u8> t(BbtPage::TableBytes(blocks), 0x00);
    BbtPage::Clear(t.data(), blocks);
    for (u32 b : bad) BbtPage::MarkBad(t.data(), b);
    return t;
}

TEST(BbtPage, PackingOfListedBlocks) {
    struct Case {
        std::set<u32> bad;
        std::vector<std::pair<u32, u8>> bytes;  // (index, value) the format fixes
    } cases[] = {
        {{0, 5}, {{0, 0xFC}, {1, 0xF3}, {2, 0xFF}}},
        {{8, 10}, {{2, 0xCC}, {0, 0xFF}}},
        {{3, 2047}, {{0, 0x3F}, {511, 0x3F}}},
        {{}, {{0, 0xFF}, {511, 0xFF}}},
        {{4, 5, 6, 7}, {{1, 0x00}}},
    };
    for (const auto& c : cases) {
        const auto table = Packed(2048, c.bad);
        ASSERT_EQ(table.size(), 512u);
        EXPECT_EQ(table, ModelTable(2048, c.bad));
        for (auto [index, value] : c.bytes) EXPECT_EQ(table[index], value) << "byte " << index;
        for (u32 b = 0; b < 2048; ++b)
            ASSERT_EQ(BbtPage::StateOf(table.data(), b), c.bad.count(b) ? BbtPage::kBad : BbtPage::kGood) << b;
    }
}

TEST(BbtPage, ParseBlockNumClearsOnlyTheBlocksPair) {
    const u32 values[4] = {0xFC, 0xF3, 0xCF, 0x3F};
    for (u32 block : {0u, 1u, 2u, 3u, 1021u, 2047u}) {
        u32 index = 0, value = 0;
        ParseBlockNum(block, index, value);
        EXPECT_EQ(index, block >> 2);
        EXPECT_EQ(value, values[block % 4]);
    }
}

// A block's pair is replaced whatever it held; the neighbours keep theirs.
TEST(BbtPage, SetBlockOverwritesThePair) {
    auto table = Packed(2048, {2045, 2047});
    BbtPage::SetBlock(table.data(), 2047, BbtPage::kReserved);
    BbtPage::SetBlock(table.data(), 2046, BbtPage::kReserved);
    EXPECT_EQ(table[511], 0xA3);  // 2047 10, 2046 10, 2045 00, 2044 11
    BbtPage::SetBlock(table.data(), 2045, BbtPage::kGood);
    EXPECT_EQ(table[511], 0xAF);
    EXPECT_EQ(BbtPage::StateOf(table.data(), 2046), BbtPage::kReserved);
}

// A table of a block count that is not a multiple of 4 keeps the pairs past
// its end at 11.
TEST(BbtPage, PairsPastTheLastBlockStayOnes) {
    const auto table = Packed(10, {9});
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[2], 0xF3);
}

TEST(BbtPage, PatternAndVersion) {
    u8 page[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    BbtPage::PutPattern(page, false, true);
    EXPECT_EQ(std::vector<u8>(page, page + 6), (std::vector<u8>{'B', 'b', 't', '0', 0x01, 0xEE}));
    BbtPage::PutPattern(page, true, false);
    EXPECT_EQ(std::vector<u8>(page, page + 6), (std::vector<u8>{'1', 't', 'b', 'B', 0x01, 0xEE}));
}
}  // namespace
