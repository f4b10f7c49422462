// The MLC schemes' page withholding: fixed pages of logical block 0, or while
// programming every all-0xFF page; reads are never withheld.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

constexpr u32 kMlc = 0x62, kMlc2 = 0x8a, kMlc4 = 0xb0, kMlc5 = 0xba, kMlc3 = 0x8b;

Geometry Pages(u32 pagesPerBlock) {
    Geometry g = Geometry::Small(8, 2);
    g.pagesPerBlock = pagesPerBlock;
    return g;
}

bool NoData(const schemebench::PageAnswer& a) {
    return a.data[0] == nullptr && a.data[1] == nullptr && a.data[2] == nullptr && a.data[3] == nullptr;
}

TEST(MlcFixedPages, WithheldFromEverySocketInLogicalBlockZeroOnly) {
    const std::set<u32> first = {2, 3, 4, 5, 126, 127}, fourToNine = {4, 5, 6, 7, 8, 9, 126, 127};
    const struct {
        u32 id, pagesPerBlock;
        const std::set<u32>& withheld;
    } cases[] = {{kMlc, 64, first},       {kMlc, 128, first},       {kMlc2, 64, fourToNine},
                 {kMlc2, 128, fourToNine}, {kMlc4, 128, fourToNine}, {kMlc5, 128, fourToNine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " with " + std::to_string(c.pagesPerBlock) + " pages");
        SchemeBench bench(Pages(c.pagesPerBlock));
        bench.Create(c.id);
        bench.SetPatternImage(3);
        bench.PowerUp(BadLists{{{0}, {}, {}, {}}});  // pages are asked by logical block, wherever it lies
        for (u32 blk : {0u, 1u, 2u}) {
            for (u32 page = 0; page < c.pagesPerBlock; ++page) {
                const auto a = bench.PageData(blk, page);
                EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
                if (blk == 0 && c.withheld.count(page)) {
                    EXPECT_TRUE(NoData(a)) << blk << "/" << page;
                } else {
                    for (u8* d : a.data) ASSERT_EQ(d, bench.ImagePage(blk, page)) << blk << "/" << page;
                }
                // A read fills every page.
                ASSERT_EQ(bench.PageDataRead(blk, page), bench.ImagePage(blk, page)) << blk << "/" << page;
            }
        }
    }
}

TEST(MlcFixedPages, PageOneHundredTwentyFiveIsServed) {
    SchemeBench bench(Pages(128));
    bench.Create(kMlc2);
    bench.SetPatternImage(1);
    EXPECT_FALSE(NoData(bench.PageData(0, 125)));
    EXPECT_TRUE(NoData(bench.PageData(0, 126)));
    EXPECT_TRUE(NoData(bench.PageData(0, 9)));
    EXPECT_FALSE(NoData(bench.PageData(0, 10)));
    EXPECT_FALSE(NoData(bench.PageData(0, 3)));
}

class Mlc3 : public ::testing::Test {
protected:
    void SetUp() override {
        bench.Create(kMlc3);
        bench.SetPatternImage(2);
        for (u32 page : {1u, 2u, 3u}) std::fill_n(bench.ImagePage(1, page), bench.Geo().PageBytes(), 0xFF);
        bench.ImagePage(1, 2)[0] = 0xFE;                            // first main byte
        bench.ImagePage(1, 3)[bench.Geo().PageBytes() - 1] = 0x7F;  // last spare byte
        sim::console::Clear();
    }
    SchemeBench bench{Geometry::Small(8, 2)};
};

TEST_F(Mlc3, AnErasedPageIsNotProgrammed) {
    bench.Host().SetCurrentOperation(HOST_OP_PROGRAM);
    EXPECT_TRUE(NoData(bench.PageData(1, 1)));
    EXPECT_EQ(sim::console::Text(), "Page Skip on Blk = 1, Page = 1\n");
    EXPECT_EQ(bench.PageData(1, 2).data[0], bench.ImagePage(1, 2));
    EXPECT_EQ(bench.PageData(1, 3).data[3], bench.ImagePage(1, 3));
    EXPECT_EQ(bench.PageData(0, 1).data[0], bench.ImagePage(0, 1));
    EXPECT_EQ(sim::console::Text(), "Page Skip on Blk = 1, Page = 1\n");
}

TEST_F(Mlc3, OtherOperationsCompareTheErasedPage) {
    for (u32 op : {HOST_OP_VERIFY, HOST_OP_READ_VERIFY}) {
        bench.Host().SetCurrentOperation(op);
        const auto a = bench.PageData(1, 1);
        for (u8* d : a.data) EXPECT_EQ(d, bench.ImagePage(1, 1)) << op;
    }
    EXPECT_EQ(bench.PageDataRead(1, 1), bench.ImagePage(1, 1));
    EXPECT_EQ(sim::console::Text(), "");
}

}  // namespace
