#include "codes/MtkSpareLayout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "MtkCodeModel.h"
#include "byte_order.h"

namespace {
// One field a layout writes, in the order the layout writes it.
struct Field {
    enum Kind { Code512, Code256, Code8, Value, Sum } kind;
    u32 spare_at;
    u32 source = 0;  // main byte of a main-area code, spare byte of the 8-byte code
};

struct Case {
    const char* name;
    u32 main_words, spare_words, word_bytes;
    int layout;
    bool pattern;
    std::vector<Field> fields;
    u32 large_pattern_sections = 2;
};

constexpr int kValue = 0x12345678;

// Layout 1 or 2 on a page buffer of the geometry.
bool ApplyLayout(const MtkPageGeometry& g, u8* page, int layout, bool pattern) {
    return layout == 2 ? SetSpareAreaValues_Ver2(g, page, page + g.main_bytes, pattern, kValue)
                       : SetSpareAreaValues(g, page, page + g.main_bytes, pattern, kValue);
}

// An image page of random bytes, the layout applied to a copy of it.
struct LayoutBench {
    MtkPageGeometry geometry;
    std::vector<u8> image, page;

    explicit LayoutBench(const Case& c, u32 seed = 1)
        : geometry(MtkBusPageGeometry(c.main_words, c.spare_words, c.word_bytes)) {
        geometry.large_pattern_sections = c.large_pattern_sections;
        std::mt19937 rng(seed);
        image.resize(geometry.main_bytes + geometry.spare_bytes);
        for (auto& b : image) b = u8(rng());
        page = image;
    }
    bool Apply(int layout, bool pattern) { return ApplyLayout(geometry, page.data(), layout, pattern); }

    // The image page with the fields written from the bit models.
    std::vector<u8> Expected(const std::vector<Field>& fields) const {
        std::vector<u8> want = image;
        const u8* main = image.data();
        u8* spare = want.data() + geometry.main_bytes;
        for (const Field& f : fields) {
            switch (f.kind) {
                case Field::Code512: {
                    const auto c = testsupport::ModelGetECCVal(main + f.source);
                    std::memcpy(spare + f.spare_at, c.data(), c.size());
                    break;
                }
                case Field::Code256: {
                    const auto c = testsupport::ModelEcc256(main + f.source);
                    std::memcpy(spare + f.spare_at, c.data(), c.size());
                    break;
                }
                case Field::Code8: {
                    const auto c = testsupport::ModelEcc8(spare + f.source);
                    std::memcpy(spare + f.spare_at, c.data(), c.size());
                    break;
                }
                case Field::Value: store_le32(spare + f.spare_at, u32(kValue)); break;
                case Field::Sum: {
                    u32 sum = 0;
                    for (u32 h = 0; h < f.spare_at / 2; ++h) sum += load_le16(spare + 2 * h);
                    store_le16(spare + f.spare_at, u16(sum));
                    break;
                }
            }
        }
        return want;
    }
};

std::vector<Field> Layout2Sections(u32 sections, bool pattern) {
    std::vector<Field> f;
    for (u32 s = 0; s < sections; ++s) {
        f.push_back({Field::Code256, 16 * s + 8, 512 * s});
        f.push_back({Field::Code256, 16 * s + 11, 512 * s + 256});
        if (pattern) f.push_back({Field::Code8, 16 * s + 14, 16 * s});
    }
    return f;
}

const std::vector<Field> kLargeNormalSlots = {
    {Field::Code512, 44, 0}, {Field::Code512, 48, 512}, {Field::Code512, 52, 1024}, {Field::Code512, 56, 1536}};

std::vector<Field> With(std::vector<Field> f, Field last) {
    f.push_back(last);
    return f;
}

const Case kCases[] = {
    {"layout 1 normal, large page, 8-bit bus", 2048, 64, 1, 1, false, With(kLargeNormalSlots, {Field::Sum, 62})},
    // The codes cover main bytes 0..2047 only; the sum runs over 63 halfwords.
    {"layout 1 normal, large page, 16-bit bus", 2048, 64, 2, 1, false, With(kLargeNormalSlots, {Field::Sum, 126})},
    {"layout 1 normal, small page", 512, 16, 1, 1, false, {{Field::Code512, 8, 0}, {Field::Sum, 14}}},
    // 512 words on a 16-bit bus is a small page too: one code over bytes 0..511.
    {"layout 1 normal, small page, 16-bit bus", 512, 16, 2, 1, false, {{Field::Code512, 8, 0}, {Field::Sum, 30}}},
    {"layout 1 pattern, large page", 2048, 64, 1, 1, true,
     {{Field::Code512, 8, 0}, {Field::Code512, 24, 512}, {Field::Value, 4}}},
    {"layout 1 pattern, small page", 512, 16, 1, 1, true, {{Field::Code512, 0, 0}, {Field::Value, 12}}},
    {"layout 1 pattern, large page, four sections", 2048, 64, 1, 1, true,
     {{Field::Code512, 8, 0},
      {Field::Code512, 24, 512},
      {Field::Code512, 40, 1024},
      {Field::Code512, 56, 1536},
      {Field::Value, 4}},
     4},
    {"layout 2 normal, large page", 2048, 64, 1, 2, false, Layout2Sections(4, false)},
    {"layout 2 normal, large page, 16-bit bus", 2048, 64, 2, 2, false, Layout2Sections(4, false)},
    {"layout 2 pattern, large page", 2048, 64, 1, 2, true, Layout2Sections(2, true)},
    {"layout 2 pattern, large page, four sections", 2048, 64, 1, 2, true, Layout2Sections(4, true), 4},
    {"layout 2 normal, small page", 512, 16, 1, 2, false, Layout2Sections(1, false)},
    {"layout 2 pattern, small page", 512, 16, 1, 2, true, Layout2Sections(1, true)},
};
}  // namespace

TEST(MtkSpareLayout, EachFormWritesItsFieldsAndKeepsEveryOtherByte) {
    for (const Case& c : kCases) {
        LayoutBench bench(c);
        ASSERT_TRUE(MtkSpareLayoutFits(bench.geometry, c.layout)) << c.name;
        ASSERT_TRUE(bench.Apply(c.layout, c.pattern)) << c.name;
        EXPECT_EQ(bench.page, bench.Expected(c.fields)) << c.name;
    }
}

// The checksum is the sum of the halfwords as they stand after the codes,
// wrapping at 16 bits; with all ones around the codes it wraps many times.
TEST(MtkSpareLayout, SpareSumWrapsAndCoversTheCodes) {
    MtkPageGeometry g = MtkBusPageGeometry(2048, 64, 1);
    std::vector<u8> page(g.main_bytes + g.spare_bytes, 0xFF);
    ASSERT_TRUE(SetSpareAreaValues(g, page.data(), page.data() + g.main_bytes, false, 0));
    const u8* spare = page.data() + g.main_bytes;
    // Erased main: every code 00 00 00 00, so of halfwords 0..30 the eight of
    // the codes are zero and 23 are 0xFFFF.
    for (u32 i = 44; i < 60; ++i) EXPECT_EQ(spare[i], 0) << i;
    EXPECT_EQ(load_le16(spare + 62), 0xFFE9);
}

// Pages of the geometries the layouts are not made for: nothing is written
// past the buffer or anywhere else.
TEST(MtkSpareLayout, PagesTooShortForAFormAreLeftAlone) {
    struct Short {
        const char* name;
        MtkPageGeometry geometry;
        int layout;
        bool pattern;
    };
    const Short cases[] = {
        {"256-byte main area, small page", {256, 8, false}, 1, false},
        {"256-byte main area, layout 2", {256, 8, false}, 2, false},
        {"large page with a 16-byte spare", {2048, 16, true}, 1, false},
        {"large page with a 32-byte spare, layout 2", {2048, 32, true}, 2, false},
        {"small page with a 12-byte spare, layout 1 pattern", {512, 12, false}, 1, true},
        {"small page with a 14-byte spare, layout 2 pattern", {512, 14, false}, 2, true},
    };
    for (const Short& c : cases) {
        std::vector<u8> page(c.geometry.main_bytes + c.geometry.spare_bytes, 0xA5);
        const std::vector<u8> before = page;
        EXPECT_FALSE(MtkSpareLayoutFits(c.geometry, c.layout)) << c.name;
        EXPECT_FALSE(ApplyLayout(c.geometry, page.data(), c.layout, c.pattern)) << c.name;
        EXPECT_EQ(page, before) << c.name;
    }
}

TEST(MtkSpareLayout, OnlyAMainAreaOf2048BusWordsIsALargePage) {
    EXPECT_TRUE(MtkBusPageGeometry(2048, 64, 1).large_page);
    EXPECT_TRUE(MtkBusPageGeometry(2048, 64, 2).large_page);
    EXPECT_FALSE(MtkBusPageGeometry(1024, 32, 2).large_page);
    EXPECT_FALSE(MtkBusPageGeometry(4096, 128, 1).large_page);
    const MtkPageGeometry g = MtkBusPageGeometry(2048, 64, 2);
    EXPECT_EQ(g.main_bytes, 4096u);
    EXPECT_EQ(g.spare_bytes, 128u);
}
