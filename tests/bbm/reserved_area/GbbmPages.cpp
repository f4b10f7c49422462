// The GBBM control pages as built: PCB headers, bad-block maps, the spare
// areas of small and large pages, and the 16-bit pair swap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HammingModel.h"
#include "HostErrors.h"
#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/GbbmSpare.h"
#include "reserved_area/PairSwap.h"
#include "reserved_area/PcbHeader.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"

using namespace gbbm;
using Bytes = std::vector<u8>;

namespace {

constexpr const char* kFile = "GbbmPagesTest";
// RBA start 2000 on a device of 2048 blocks of 64 pages; unlocked from 1000.
const RbaLayout kAreas{2048, 64, 2000, 1000};
const PageLayout kSmall8{512, 16};    // 512 words, 8-bit bus
const PageLayout kSmall16{1024, 32};  // 512 words, 16-bit bus
const PageLayout kLarge{2048, 64};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Ff(size_t n) { return Bytes(n, 0xFF); }
Bytes Le16(u32 v) { return {u8(v), u8(v >> 8)}; }
Bytes Head(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::ptrdiff_t(n)); }
Bytes Text(const char* s) { return Bytes(s, s + std::char_traits<char>::length(s)); }

// A 512-byte main area whose code is neither all ones nor all zeros.
Bytes PatternedPage(const PageLayout& layout) {
    Bytes page = Ff(layout.PageBytes());
    for (u32 a = 0; a < 512; ++a) page[a] = u8(a * 37 + (a >> 3) + 11);
    return page;
}

Bytes SmallSpare(u8 kind) {
    Bytes page = PatternedPage(kSmall8);
    SetSpareAreaValues(page.data(), page.data() + kSmall8.main_bytes, kind, kAreas);
    return Bytes(page.begin() + kSmall8.main_bytes, page.end());
}
Bytes LargeSpare(u8 kind, u8 kind_max) {
    sim::SimHost host;
    Bytes spare = Ff(kLarge.spare_bytes);
    SetSpareAreaValuesLargeDW(spare.data(), kind, kind_max, &host, kFile);
    return spare;
}

Bytes Header(const PageLayout& layout, const char* tag, u32 partner) {
    Bytes page = Ff(layout.PageBytes());
    BuildPcbHeader(page.data(), tag, partner);
    return page;
}

using List = std::vector<BadBlkTable>;
Bytes Map(const PageLayout& layout, const List& list, BlockRange area) {
    Bytes page(layout.PageBytes(), 0x5A);  // the builder fills it itself
    BuildBadBlockMapPage(page.data(), layout, list.data(), u32(list.size()), area, kAreas.rba_start);
    return page;
}
// The expected map: signature, entries, 0xFF to the end of the page.
Bytes MapOf(const PageLayout& layout, std::initializer_list<std::pair<u32, u32>> entries) {
    Bytes page = Bytes(kMapSignature, kMapSignature + 4);
    for (auto [bad, offset] : entries) page = Cat({page, Le16(bad), Le16(offset)});
    return Cat({page, Ff(layout.PageBytes() - page.size())});
}

Bytes Swapped(Bytes page, bool host_swaps, u32 word_size) {
    sim::SimHost host;
    host.SetByteSwap(host_swaps);
    SwapPairsForBus(&host, word_size, page.data(), u32(page.size()));
    return page;
}

struct PageCase {
    std::string what;
    Bytes got;
    Bytes expected;
};

std::vector<PageCase> Cases() {
    const Bytes main = PatternedPage(kSmall8);
    const auto e = testsupport::ModelEccGen3(main.data(), false);
    const Bytes ecc = {e[0], e[1], e[2]};
    const Bytes large_spare = Cat({{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, Ff(56)});

    // Blocks 5 and 500 locked, 1200 unlocked, 2000 and 2047 inside the RBA.
    const List worked = {{5, 2045}, {1200, 2003}, {2000, 2000}, {2047, 2047}, {500, 2044}};
    List first_127_locked;
    for (u32 j = 0; j < 127; ++j) first_127_locked.push_back({10 + j, 2040});
    for (u32 j = 0; j < 3; ++j) first_127_locked.push_back({1100 + j, 2005 + j});
    Bytes lbmp_127 = Bytes(kMapSignature, kMapSignature + 4);
    for (u32 j = 0; j < 127; ++j) lbmp_127 = Cat({lbmp_127, Le16(10 + j), Le16(40)});

    const Bytes ulock = Header(kSmall16, kUnlockedPcbTag, 1902);
    const Bytes ubmp = Map(kSmall16, {{1200, 2003}}, kAreas.UnlockedArea());

    return {
        {"small spare, kind 0", SmallSpare(kKindUnlockedHeader),
         Cat({{0x00, 0xF4, 0x01, 0xFE, 0xFF, 0xFF}, ecc, {0x00, 0x00}, Ff(5)})},
        {"small spare, kind 2", SmallSpare(kKindLockedHeader),
         Cat({{0xC0, 0xFF, 0x01, 0xFE, 0xFF, 0xFF}, ecc, {0x00, 0x00}, Ff(5)})},
        {"small spare, kind 3", SmallSpare(kKindUnlockedMap),
         Cat({{0x02, 0xF4, 0x01, 0xFE, 0xFF, 0xFF}, ecc, {0x00, 0x00}, Ff(5)})},
        {"small spare, kind 4", SmallSpare(kKindLockedMap), Cat({{0xFE, 0xFF, 0xFF}, ecc, {0x00, 0x00}, Ff(8)})},
        {"small spare, kind 5 as kind 4", SmallSpare(5), SmallSpare(kKindLockedMap)},
        {"small spare, kind 1 untouched", SmallSpare(kKindBlank), Ff(16)},
        {"large spare, kind 1", LargeSpare(kKindBlank, 4), large_spare},
        {"large spare, kind 4", LargeSpare(kKindLockedMap, 4), large_spare},
        {"large spare, kind 6 of v2.2", LargeSpare(6, 6), large_spare},

        {"ULOCKPCH header", Head(ulock, 24),
         Cat({Text("ULOCKPCH"), {0x01, 0x00, 0x6E, 0x07}, Bytes(8, 0x00), Ff(4)})},
        {"LOCKPCHD header, rest untouched", Header(kSmall8, kLockedPcbTag, 0x107FE),
         Cat({Text("LOCKPCHD"), {0x01, 0x00, 0xFE, 0x07}, Bytes(8, 0x00), Ff(kSmall8.PageBytes() - 20)})},

        {"UBMP of the worked socket", Map(kSmall8, worked, kAreas.UnlockedArea()), MapOf(kSmall8, {{1200, 3}})},
        {"LBMP of the worked socket", Map(kSmall8, worked, kAreas.LockedArea()),
         MapOf(kSmall8, {{5, 45}, {500, 44}})},
        {"UBMP without unlocked bad blocks", Map(kLarge, {{5, 2045}}, kAreas.UnlockedArea()), MapOf(kLarge, {})},
        {"LBMP without locked bad blocks", Map(kLarge, {{1200, 2002}}, kAreas.LockedArea()), MapOf(kLarge, {})},
        {"RBA block in neither map",
         Cat({Map(kSmall8, {{2010, 2010}}, kAreas.UnlockedArea()), Map(kSmall8, {{2010, 2010}}, kAreas.LockedArea())}),
         Cat({MapOf(kSmall8, {}), MapOf(kSmall8, {})})},
        {"non-ascending list keeps list order",
         Map(kSmall8, {{1500, 2004}, {1200, 2002}, {1800, 2003}}, kAreas.UnlockedArea()),
         MapOf(kSmall8, {{1500, 4}, {1200, 2}, {1800, 3}})},
        {"list positions from 127 on ignored", Map(kSmall8, first_127_locked, kAreas.UnlockedArea()),
         MapOf(kSmall8, {})},
        {"127 entries fill the sector", Map(kSmall8, first_127_locked, kAreas.LockedArea()),
         Cat({lbmp_127, Ff(kSmall8.spare_bytes)})},

        {"16-bit swap of a header", Head(Swapped(ulock, false, 2), 12),
         Cat({Text("LUCOPKHC"), {0x00, 0x01, 0x07, 0x6E}})},
        {"16-bit swap of a map signature", Head(Swapped(ubmp, false, 2), 8),
         {0xFC, 0xFE, 0x00, 0x01, 0x04, 0xB0, 0x00, 0x03}},
        {"no swap when the host swaps", Swapped(ulock, true, 2), ulock},
        {"no swap on an 8-bit bus", Swapped(ulock, false, 1), ulock},
    };
}

}  // namespace

TEST(GbbmPages, BuiltBytes) {
    for (const PageCase& c : Cases()) EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(GbbmPages, LargeSpareRefusesKindsBeyondItsLimit) {
    const struct {
        u8 kind, kind_max;
    } cases[] = {{5, 4}, {7, 6}};
    for (const auto& c : cases) {
        sim::SimHost host;
        sim::console::Clear();
        Bytes spare(8, 0x11);
        const auto e = testsupport::CaughtHostError(
            [&] { SetSpareAreaValuesLargeDW(spare.data(), c.kind, c.kind_max, &host, kFile); });
        EXPECT_EQ(e.code, ERR_CONFIG);
        EXPECT_EQ(e.message, "Not a special block.");
        EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(sim::console::Text(), "special_block = " + std::to_string(c.kind) + "\n");
        EXPECT_EQ(spare, (Bytes{0xFF, 0xFF, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
    }
}

TEST(GbbmPages, SmallSpareOnA16BitBusMarksBytes5And21) {
    Bytes spare(32, 0x00);
    SetSpareArea16BitSmall(spare.data());
    Bytes expected = Cat({Ff(21), {0xFE}, Bytes(10, 0x00)});
    expected[5] = 0xFE;
    EXPECT_EQ(spare, expected);
}

TEST(GbbmPages, SwapLeavesAnOddLastByte) {
    Bytes buf = {1, 2, 3, 4, 5};
    SwapEndianBuff(buf.data(), 5);
    EXPECT_EQ(buf, (Bytes{2, 1, 4, 3, 5}));
}
