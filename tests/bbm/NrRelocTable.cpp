// The relocation table layout on its own: what its writers rely on beyond
// the Boot Rom scheme's pages.
#include "codes/NrRelocTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
using Bytes = std::vector<u8>;

std::vector<BadBlkTable> List(std::initializer_list<u32> blocks) {
    std::vector<BadBlkTable> l;
    for (u32 b : blocks) l.push_back({b, 0});
    return l;
}

TEST(NrRelocTable, FieldsPerBusWidthAndAnUnsupportedWidth) {
    const auto list = List({0x1234, 0x00FE});
    const u32 repl[] = {0x07FF, 0x0123};
    Bytes page(32, 0);
    ASSERT_TRUE(NrRelocTable::Write(page.data(), 32, 1, list.data(), repl, 2, 0x0100));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 12),
              (Bytes{0x4E, 0x52, 0x02, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFE, 0x00, 0x23, 0x01}));
    ASSERT_TRUE(NrRelocTable::Write(page.data(), 32, 2, list.data(), repl, 2, 0x0100));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 12),
              (Bytes{0x52, 0x4E, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xFF, 0x00, 0xFE, 0x01, 0x23}));
    EXPECT_EQ(Bytes(page.begin() + 12, page.end()), Bytes(20, 0xFF));
    // Neither header nor entries for a word size of 4 bytes: the page is all 0xFF.
    EXPECT_FALSE(NrRelocTable::Write(page.data(), 32, 4, list.data(), repl, 2, 0x0100));
    EXPECT_EQ(page, Bytes(32, 0xFF));
    // Entries that would pass the page's end are left out.
    Bytes tiny(10, 0);
    ASSERT_TRUE(NrRelocTable::Write(tiny.data(), 10, 1, list.data(), repl, 2, 0x0100));
    EXPECT_EQ(tiny, (Bytes{0x4E, 0x52, 0x02, 0x00, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(NrRelocTable, ImageBytesFromTheRegionsEnd) {
    const Bytes image(40, 0xA5);
    Bytes page(40, 0x11);
    NrRelocTable::ImageBytesCopy(page.data(), image.data(), 40, 4);  // region of 20 bytes
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 20), Bytes(20, 0x11));
    EXPECT_EQ(Bytes(page.begin() + 20, page.end()), Bytes(20, 0xA5));
    Bytes whole(40, 0x11);
    NrRelocTable::ImageBytesCopy(whole.data(), image.data(), 40, 9);  // a region of the whole page
    EXPECT_EQ(whole, Bytes(40, 0x11));
}

TEST(NrRelocTable, NthUnlistedBlockBothWaysAndWhenThereIsNone) {
    const auto list = List({5, 7, 6});
    EXPECT_EQ(NrRelocTable::Rank(list.data(), 3, 6), 2u);
    EXPECT_EQ(NrRelocTable::NthUnlistedDown(list.data(), 3, 8, 1), 4u);
    EXPECT_EQ(NrRelocTable::NthUnlistedDown(list.data(), 3, 8, 3), 2u);
    EXPECT_EQ(NrRelocTable::NthUnlistedDown(list.data(), 3, 8, 5), 0u);
    EXPECT_EQ(NrRelocTable::NthUnlistedDown(list.data(), 3, 8, 6), NrRelocTable::kNoBlock);
    EXPECT_EQ(NrRelocTable::NthUnlistedUp(list.data(), 3, 5, 1), 8u);
    EXPECT_EQ(NrRelocTable::NthUnlistedUp(list.data(), 3, 4, 2), 8u);
    EXPECT_EQ(NrRelocTable::NthUnlistedUp(list.data(), 0, 0xFFFFFFFEu, 2), NrRelocTable::kNoBlock);
}
}  // namespace
