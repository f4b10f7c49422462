// Control blocks and replacements from the reserved block area, for three
// and six control blocks, with and without a boot area below the locked area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HostErrors.h"
#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/ControlBlockAllocator.h"
#include "reserved_area/PcbHeader.h"
#include "sim/host/SimHost.h"

using namespace gbbm;
using Bytes = std::vector<u8>;

namespace {

constexpr const char* kFile = "AllocatorTest";
constexpr u32 N = 2048;

std::vector<BadBlkTable> ListOf(std::initializer_list<u32> bad) {
    std::vector<BadBlkTable> list;
    for (u32 b : bad) list.push_back({b, 0});
    return list;
}
std::vector<u32> Replacements(const std::vector<BadBlkTable>& list) {
    std::vector<u32> r;
    for (const BadBlkTable& e : list) r.push_back(e.repl_blk);
    return r;
}
// The control blocks in the engine's order after the data blocks.
std::vector<u32> Blocks(const ControlBlocks& c, ControlBlockSet set) {
    std::vector<u32> out;
    for (u32 d = 0; d < u32(set); ++d) out.push_back(c.Block(set, d));
    EXPECT_EQ(c.Block(set, u32(set)), kNoBlock);
    return out;
}

// The first n bytes of the map page of an area on a 512 + 16-byte page.
Bytes MapStart(const std::vector<BadBlkTable>& list, BlockRange area, u32 rba_start, size_t n) {
    const PageLayout layout{512, 16};
    Bytes page(layout.PageBytes());
    BuildBadBlockMapPage(page.data(), layout, list.data(), u32(list.size()), area, rba_start);
    return Bytes(page.begin(), page.begin() + std::ptrdiff_t(n));
}

struct AllocCase {
    std::string what;
    RbaLayout areas;
    ControlBlockSet set;
    std::initializer_list<u32> bad;  // in list order
    std::vector<u32> blocks;         // control blocks in the engine's order
    std::vector<u32> replacements;   // per list entry
};

}  // namespace

TEST(ControlBlockAllocator, WorkedSockets) {
    constexpr u32 R = 1900;
    const RbaLayout gbbm2{N, 64, R, 1000};
    const RbaLayout v22{N, 64, R, 1000};
    const RbaLayout xsr{N, 64, 1968, 100, 8};
    const ControlBlockSet three = ControlBlockSet::kThree, six = ControlBlockSet::kSix;
    const AllocCase cases[] = {
        {"three: the worked socket", gbbm2, three, {5, 1200, 1900, 2047, 500}, {1901, 1902, 2046},
         {2045, 1903, 1900, 2047, 2044}},
        {"three: no bad block", gbbm2, three, {}, {1900, 1901, 2047}, {}},
        {"three: bad R and N - 1", gbbm2, three, {R, N - 1}, {R + 1, R + 2, N - 2}, {R, N - 1}},
        {"three: locked blocks down, unlocked up, skipping listed ones", gbbm2, three,
         {10, 1100, 20, N - 3, 1101, R + 3}, {R, R + 1, N - 1}, {N - 2, R + 2, N - 4, N - 3, R + 4, R + 3}},
        {"six: one locked and one unlocked bad block", v22, six, {300, 1500},
         {R, R + 1, R + 2, R + 3, N - 1, N - 2}, {N - 3, R + 4}},
        {"six: bad R + 1 and N - 1", v22, six, {R + 1, N - 1}, {R, R + 2, R + 3, R + 4, N - 2, N - 3}, {R + 1, N - 1}},
        {"six with a boot area: the worked socket", xsr, six, {3, 50, 150, 1968, 1970, 2047, 60},
         {1969, 1971, 1972, 1973, 2046, 2045}, {0, 2044, 1974, 1968, 1970, 2047, 2043}},
    };
    sim::SimHost host;
    for (const AllocCase& c : cases) {
        auto list = ListOf(c.bad);
        const ControlBlocks blocks = AllocateControlBlocks(list.data(), u32(list.size()), c.areas, c.set, &host, kFile);
        EXPECT_EQ(Blocks(blocks, c.set), c.blocks) << c.what;
        EXPECT_EQ(Replacements(list), c.replacements) << c.what;
    }
}

TEST(ControlBlockAllocator, WorkedSocketsPagesNameTheirPartnersAndReplacements) {
    // Three blocks: R 1900, L 1000; the headers name UPCB#2 and the LPCB itself.
    sim::SimHost host;
    const RbaLayout areas{N, 64, 1900, 1000};
    auto list = ListOf({5, 1200, 1900, 2047, 500});
    const ControlBlocks c =
        AllocateControlBlocks(list.data(), u32(list.size()), areas, ControlBlockSet::kThree, &host, kFile);
    const PageLayout layout{512, 16};
    Bytes page(layout.PageBytes(), 0xFF);
    BuildPcbHeader(page.data(), kUnlockedPcbTag, c.second_upcb_blk);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 12), (Bytes{0x01, 0x00, 0x6E, 0x07}));
    BuildPcbHeader(page.data(), kLockedPcbTag, c.first_lpcb_blk);
    EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 12), (Bytes{0x01, 0x00, 0xFE, 0x07}));

    EXPECT_EQ(MapStart(list, areas.UnlockedArea(), areas.rba_start, 9),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xB0, 0x04, 0x03, 0x00, 0xFF}));
    EXPECT_EQ(MapStart(list, areas.LockedArea(), areas.rba_start, 13),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x91, 0x00, 0xF4, 0x01, 0x90, 0x00, 0xFF}));

    // Six blocks with a boot area: boot blocks stand in no map.
    const RbaLayout xsr{N, 64, 1968, 100, 8};
    auto xlist = ListOf({3, 50, 150, 1968, 1970, 2047, 60});
    AllocateControlBlocks(xlist.data(), u32(xlist.size()), xsr, ControlBlockSet::kSix, &host, kFile);
    EXPECT_EQ(MapStart(xlist, xsr.UnlockedArea(), xsr.rba_start, 9),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 150, 0x00, 6, 0x00, 0xFF}));
    EXPECT_EQ(MapStart(xlist, xsr.LockedArea(), xsr.rba_start, 13),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 50, 0x00, 76, 0x00, 60, 0x00, 75, 0x00, 0xFF}));
}

TEST(ControlBlockAllocator, MeetingRunsStopWithRbaTableOverflow) {
    const struct {
        const char* what;
        ControlBlockSet set;
        u32 rba_blocks;
        std::initializer_list<u32> bad;
        bool overflows;
    } cases[] = {
        {"three blocks fill an RBA of 3", ControlBlockSet::kThree, 3, {}, false},
        {"one replacement more than an RBA of 3", ControlBlockSet::kThree, 3, {1500}, true},
        {"a locked replacement more than an RBA of 3", ControlBlockSet::kThree, 3, {10}, true},
        {"six blocks and two replacements fill an RBA of 8", ControlBlockSet::kSix, 8, {10, 1500}, false},
        {"three replacements more than an RBA of 8", ControlBlockSet::kSix, 8, {10, 1500, 1501}, true},
        {"a bad RBA block leaves one less", ControlBlockSet::kSix, 8, {N - 8, 10, 1500}, true},
        {"RBA blocks themselves need no room", ControlBlockSet::kSix, 8, {N - 1, 10}, false},
    };
    for (const auto& c : cases) {
        sim::SimHost host;
        const RbaLayout areas{N, 64, N - c.rba_blocks, 1000};
        auto list = ListOf(c.bad);
        const auto e = testsupport::HostErrorOf(
            [&] { AllocateControlBlocks(list.data(), u32(list.size()), areas, c.set, &host, kFile); });
        if (c.overflows) {
            EXPECT_EQ(e.code, ERR_CONFIG) << c.what;
            EXPECT_EQ(e.message, "RBA table overflow") << c.what;
            EXPECT_EQ(e.file, kFile);
        } else {
            EXPECT_EQ(e.code, 0u) << c.what << ": " << e.message;
        }
    }
}

TEST(ControlBlockAllocator, SkipsOverListedBlocks) {
    const auto list = ListOf({7, 8, 10});
    const u32 n = u32(list.size());
    EXPECT_EQ(SkipDown(list.data(), n, 8), 6u);
    EXPECT_EQ(SkipDown(list.data(), n, 9), 9u);
    EXPECT_EQ(SkipUp(list.data(), n, 7), 9u);
    EXPECT_EQ(SkipUp(list.data(), n, 10), 11u);
    EXPECT_TRUE(IsListed(list.data(), n, 10));
    EXPECT_FALSE(IsListed(list.data(), n, 9));
}
