// The Monahans ECC variants (0xc9, 0xe6, 0xe9) on the bench: the spare field
// of each one's table page, their on-chip ECC answers, their own texts and
// unit names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "MonahansBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using namespace monahansbench;
using schemebench::CaughtHostError;

namespace {
constexpr u32 kAtmel = 0xc9, kInternal = 0xe6, kInternalV2 = 0xe9;

TEST(MonahansVariants, ConsoleTextsUnitNamesAndTheCommonTable) {
    const std::pair<u32, std::string> variants[] = {
        {kAtmel, "BBMgr_Monahans_AtmelECC"},
        {kInternal, "BBMgr_Monahans_InternalECC"},
        {kInternalV2, "BBMgr_Monahans_InternalECC_V2"},
    };
    for (const auto& [id, name] : variants) {
        SCOPED_TRACE(name);
        {
            Monahans m(Words16(), {.reserved = 12}, id);
            // Cleared first, so the text searched below comes from this variant and not from the
            // one before.
            sim::console::Clear();
            // Replacements are taken from the top block downwards. On DUT 1 the top block 2047 is
            // itself bad, so block 3 goes to 2046, and 2047 gets an entry with 0xFFFF in place of
            // a replacement.
            m.Make({{{}, {3, 2047}, {}, {}}});
            EXPECT_NE(sim::console::Text().find(name + "::Initialize () m_dev_word_size = #2Byte\n"), std::string::npos);
            // "Spare area" absent: the image's spare, as the plain scheme.
            EXPECT_EQ(m.Served(1), m.Expected(12, {{3, 2046}, {2047, 0xFFFF}}));
            EXPECT_EQ(m.bench.Translate(3)[1], 2046u);
            schemebench::ExpectDestroyedCleanly(m.bench, name + ": dtor\nBadBlockMgr: dtor\n");
        }
        // Reserved -1 leaves the setting out. Creation alone must raise the error, so Create is
        // called directly and no power-up follows. The error's file field carries the variant's
        // own unit name.
        Monahans missing(Bytes8(), {.reserved = -1}, id);
        const auto e = CaughtHostError([&] { missing.bench.Create(id); });
        EXPECT_EQ(e.message, "Missed Special Feature 'MON: Number of Reserved blocks'");
        EXPECT_EQ(e.file, name);
    }
}

TEST(MonahansAtmelEcc, TwoComplementedCodesPerSectorAndTheirByteOrder) {
    struct Case {
        Geometry g;
        int swap;  // "ECC Byte Swap Enable"; -1 absent
        Spare spare;
    };
    // The byte order matters only on the 16-bit bus: there an absent setting acts like 0, and 1
    // gives the order the 8-bit device has with or without the setting.
    const Case cases[] = {
        {Bytes8(), -1, Spare::AtmelKept}, {Bytes8(), 1, Spare::AtmelKept}, {Words16(), -1, Spare::Atmel},
        {Words16(), 0, Spare::Atmel},     {Words16(), 1, Spare::AtmelKept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.g.width) + " bits, swap " + std::to_string(c.swap));
        Monahans m(c.g, {.spare = 1}, kAtmel);
        // Set before Make, since the scheme is created there.
        if (c.swap >= 0) m.bench.Host().SetSetting("ECC Byte Swap Enable", u32(c.swap));
        m.Make({{{8}, {}, {}, {}}});
        EXPECT_EQ(m.Served(0), m.Expected(16, {{8, 2047}}, c.spare));
        EXPECT_EQ(m.bench.Scheme().QueryExpOnChipECCState(0), 0);
    }
    // Zero sectors give FF FF FF FF FF FF: sectors 1-3 of an all-zero page.
    Monahans m(Words16(), {.spare = 1}, kAtmel);
    // Zeroed before Make, main and spare alike: 2048 + 64 = 2112 bytes.
    u8* image = m.bench.ImagePage(0, kLastPage);
    std::fill(image, image + 2112, 0x00);
    m.Make();
    const Bytes page = m.Served(2);
    // The codes fill the last 24 spare bytes, 6 for each of 4 sectors, starting at 2048 + 40 =
    // 2088. The 40 bytes before them keep the image's zeros. Sector 0's code at 2088 to 2093 is
    // not compared here, as that sector holds the table and is not all zero.
    EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2088), Bytes(40, 0x00));
    EXPECT_EQ(Bytes(page.begin() + 2094, page.end()), Bytes(18, 0xFF));
}

TEST(MonahansInternalEcc, CodeFieldsErasedAndOnChipEccEverywhere) {
    for (Geometry g : {Bytes8(), Words16()}) {
        SCOPED_TRACE(int(g.width));
        for (int spare : {0, 1}) {
            Monahans m(g, {.spare = spare}, kInternal);
            m.Make({{{}, {}, {}, {30}}});
            const Bytes page = m.Served(3);
            EXPECT_EQ(page, m.Expected(16, {{30, 2047}}, spare ? Spare::FfFill : Spare::Image));
            if (spare) {
                // The upper 8 bytes of each 16-byte spare group are erased; for k = 1 these are
                // bytes 2072 to 2079.
                for (u32 k = 0; k < 4; ++k)
                    EXPECT_EQ(Bytes(page.begin() + 2048 + 16 * k + 8, page.begin() + 2048 + 16 * k + 16), Bytes(8, 0xFF));
                // Byte 3 lies in the lower half of the first group, so it must still be the
                // image's byte: only the code fields are erased, not the whole spare.
                EXPECT_EQ(page[2048 + 3], m.bench.ImagePage(0, kLastPage)[2048 + 3]);
            }
            // The answer does not depend on the block, unlike in the V2 variant below.
            for (int blk : {0, 1, 2031}) EXPECT_EQ(m.bench.Scheme().QueryExpOnChipECCState(blk), 15);
        }
    }
}

TEST(MonahansInternalEccV2, BlockCountChoosesTheSpareFieldAndTheEccBlocks) {
    struct Case {
        const char* what;
        std::optional<u32> count;
        Spare spare;
        int firstOnChip;
    };
    // An absent count acts as 1, and 0xFFFFFFFF is taken as -1 and acts as 0. The table page sits
    // in block 0, so its spare field follows that block's answer: FfFill when block 0 already has
    // on-chip ECC, Monahans when on-chip ECC starts later.
    const Case cases[] = {
        {"absent", std::nullopt, Spare::Monahans, 1},
        {"zero", 0u, Spare::FfFill, 0},
        {"negative", 0xFFFFFFFFu, Spare::FfFill, 0},
        {"five", 5u, Spare::Monahans, 5},
    };
    for (Geometry g : {Bytes8(), Words16()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(g.width) + " bits");
            Monahans m(g, {.spare = 1}, kInternalV2);
            if (c.count) m.bench.Host().SetSetting("OMAP ECC Block Cnt", *c.count);
            m.Make({{{}, {}, {12}, {}}});
            EXPECT_EQ(m.Served(2), m.Expected(16, {{12, 2047}}, c.spare));
            // Blocks 0 and 1 straddle the limit for an absent count, 4 and 5 the limit for a count
            // of 5: block 4 answers 0 and block 5 answers 15.
            for (int blk : {0, 1, 4, 5, 6, 2031})
                EXPECT_EQ(m.bench.Scheme().QueryExpOnChipECCState(blk), blk >= c.firstOnChip ? 15 : 0) << blk;
        }
    }
    // "Spare area" off: the image's spare whatever the count.
    Monahans off(Bytes8(), {.spare = 0}, kInternalV2);
    off.Make();
    // With no bad blocks the table page is still served, with the reserved count and no entries.
    EXPECT_EQ(off.Served(0), off.Expected(16, {}));
}
}  // namespace
