// Scheme "ZORV GBBM v2.2": the VXN image format's pages, built again each
// time page 0 of logical block 0 is asked for, rejections included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Gbbm22Bench.h"
#include "sim/ose/Console.h"

using namespace gbbm22test;
using schemebench::PageAnswer;

namespace {
constexpr u32 D = 1900;

PageAnswer FirstPage(V22& t) {
    ImagePageInfo window = t.bench.Window(0, 1);
    return t.bench.PageData(0, 0, window);
}
}  // namespace

// The same pages as the VXN scheme for the same sockets.
TEST(Zorv, ServesTheVxnPages) {
    const BadLists bad = Lists({500, 1200}, {}, {1901, 2047});
    std::vector<Bytes> pages[2];
    for (u32 id : {kVxn, kZorv}) {
        V22 t(Wide16());
        t.bench.SetPatternImage(1);
        Gbbm22VxnScheme& s = t.Create(id);
        t.bench.PowerUp(bad);
        ImagePageInfo window = t.bench.Window(0, 1);
        for (u32 d = 0; d < 6; ++d)
            for (u32 page = 0; page < 3; ++page) {
                const PageAnswer a = t.bench.PageData(D + d, page, window);
                for (int i = 0; i < 4; ++i)
                    pages[id == kZorv].push_back(PageBytes(a.data[a.mode == DATA_MODE_IMAGE ? 0 : size_t(i)],
                                                           t.PageBytes()));
            }
        EXPECT_EQ(s.Control(2).first_upcb_blk, 1903u);
    }
    EXPECT_EQ(pages[0], pages[1]);
}

// Page 0 of logical block 0 rebuilds the kind pages and reports a rejected
// socket again (its line and DutFail), whatever the host answers; the VXN
// scheme leaves its pages as they are.
TEST(Zorv, BlockZeroPageZeroRebuildsAndRejectsAgain) {
    std::vector<u32> tooMany;
    for (u32 b = 1000; b < 1128; ++b) tooMany.push_back(b);  // 128: more than a 512-byte map sector
    for (u32 id : {kZorv, kVxn}) {
        SCOPED_TRACE(id);
        V22 t(Small8());
        t.bench.SetPatternImage(1);
        Gbbm22VxnScheme& s = t.Create(id);
        t.bench.PowerUp(Lists({500}, {}, tooMany));
        ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
        u8* k0 = const_cast<u8*>(s.KindPage(0, gbbm::kKindUnlockedHeader));
        const Bytes built = PageBytes(k0, t.PageBytes());
        std::memset(k0, 0x00, t.PageBytes());  // the host reused its work space

        const size_t lines = t.bench.Host().EventLog().size();
        t.bench.Host().ScriptDutFailAnswers({0});
        sim::console::Clear();
        const PageAnswer a = FirstPage(t);
        EXPECT_EQ(a.data[0], t.bench.ImagePage(0, 0));  // still the image page
        const bool zorv = id == kZorv;
        EXPECT_EQ(PageBytes(k0, t.PageBytes()), zorv ? built : Bytes(t.PageBytes(), 0x00));
        EXPECT_EQ(t.bench.LogSince(lines),
                  zorv ? std::vector<std::string>{"Map table is too small for 128 blocks on DUT3 \n"}
                       : std::vector<std::string>{});
        EXPECT_EQ(t.bench.Host().DutFails().size(), zorv ? 2u : 1u);
        EXPECT_EQ(t.bench.Host().DutFails().back(), (sim::DutFailRecord{READ, 0x4, 0, 1}));
        EXPECT_EQ(sim::console::Text().find(" m_first_UPCB_blk[0] = 1902") != std::string::npos, zorv);
        // Other pages of block 0 build nothing.
        std::memset(k0, 0x00, t.PageBytes());
        ImagePageInfo window = t.bench.Window(0, 1);
        t.bench.PageData(0, 1, window);
        EXPECT_EQ(k0[0], 0x00);
    }
}

TEST(Zorv, RegistrationAndConsoleLines) {
    const char* name = nullptr;
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(kZorv), &fn));
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, "ZORV GBBM v2.2");
    V22 t(Small8());
    sim::console::Clear();
    t.Create(kZorv);
    EXPECT_EQ(sim::console::Text().rfind("BBMgr_GBBM22_ZORV::ctor\n", 0), 0u);
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM22_ZORV: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
}
