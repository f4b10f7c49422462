// What the skip-mapped table schemes share: a socket on which a selected
// image block would land on a block of its table pages is rejected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SchemeBench.h"

using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kBlockBytes8 = 64 * 2048;  // main bytes of a block on the 8-bit 2048 + 64 device

struct SharingCase {
    const char* scheme;
    u32 id;
    Geometry geometry;
    // Leaves logical block 2007 selected on list 1, or not.
    std::function<void(SchemeBench&, bool selected)> select;
};

// With 39 bad blocks below it, logical 2007 lands on block 2046: the
// mirror's block (Skip_iMX51_2Kpage) or copy 2's (Skip_JX_BBT).
TEST(SkipMappedTableSharing, SocketRejectedOnlyWhenTheSharingBlockIsSelected) {
    const SharingCase cases[] = {
        {"Skip_iMX51_2Kpage", 0xc5, Geometry::Large8(),
         [](SchemeBench& b, bool selected) {
             sim::SimHost& h = b.Host();
             h.SetSetting("SMP Partition Number", 1);
             h.SetSetting("SMP Partition 1 Start", 0);
             h.SetSetting("SMP Partition 1 End", 2008 * kBlockBytes8 - 1);
             h.SetSetting("SMP Partition 1 Length", (selected ? 2008 : 2007) * kBlockBytes8);
         }},
        {"Skip_JX_BBT", 0xe3, Geometry{},
         [](SchemeBench& b, bool selected) {
             if (!selected) b.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, 2007, 0);
         }},
    };
    std::vector<u32> bad39;
    for (u32 b = 1; b <= 39; ++b) bad39.push_back(b * 10);
    for (const SharingCase& c : cases)
        for (bool selected : {true, false}) {
            SCOPED_TRACE(std::string(c.scheme) + (selected ? ", 2007 selected" : ", 2007 not selected"));
            SchemeBench b(c.geometry);
            c.select(b, selected);
            b.Create(c.id);
            b.PowerUp({{{}, {}, bad39, {}}});
            EXPECT_EQ(b.Translate(2007), (std::array<u32, 4>{2007, 2007, 2046, 2007}));
            const auto lines = b.LogLines("lands on table block");
            if (selected) {
                EXPECT_EQ(lines, (std::vector<std::string>{"Image block 2007 lands on table block 2046 on Skt2"}));
                ASSERT_EQ(b.Host().DutFails().size(), 1u);
                EXPECT_EQ(b.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x4, 2046u << 12, 1}));
                EXPECT_EQ(b.Host().ActiveDutMask(), 0xB);
            } else {
                EXPECT_TRUE(lines.empty());
                EXPECT_TRUE(b.Host().DutFails().empty());
            }
        }
}
}  // namespace
