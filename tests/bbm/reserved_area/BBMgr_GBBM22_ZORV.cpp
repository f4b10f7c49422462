// Scheme "ZORV GBBM v2.2": the VXN image format's pages, built again each
// time page 0 of logical block 0 is asked for, rejections included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "Gbbm22Bench.h"
#include "SchemeLifecycle.h"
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

// Through the engine: after the host reused its work space, ZORV's verify
// (which starts at page 0 of logical block 0) finds the control blocks as
// programmed; VXN's compares them with what the work space now holds.
TEST(ZorvEngine, VerifyRebuildsThePagesFirst) {
    for (u32 id : {kZorv, kVxn}) {
        SCOPED_TRACE(id);
        rig::EngineRig r(rig::Large8(2048, 4));
        SetV22Settings(r.host, {8, 2040, 0, 4});
        r.host.SetSetting("Bad block handling type", id);
        const u32 blocks = 8 + 6;
        std::vector<u8> image = r.MakeImage(blocks, [](u32 b, u32 p, u32 k) {
            return k < 2048 ? u8(b * 31 + p * 7 + k) : u8(0xFF);  // erased spares: no bad block mark
        });
        r.host.SetImage(image);
        r.SetFactoryBad(1, {2, 5, 9});
        StdNand* e = r.StartPowered();
        ASSERT_NE(e, nullptr);
        ImagePageInfo window = rig::EngineRig::Window(image, 0, 0, blocks);
        ASSERT_EQ(e->Program(window), 0u);
        ASSERT_TRUE(r.host.DutFails().empty());
        EXPECT_EQ(r.ReadPage(1, 11, 0)[0], 'U');  // socket index 1's UPCB: blank blocks 8 and 10
        void* space = nullptr;
        const u32 size = r.host.WorkSpaceGet(&space);
        std::memset(space, 0x00, size);
        ImagePageInfo again = rig::EngineRig::Window(image, 0, 0, blocks);
        e->Verify(again);
        if (id == kZorv) {
            EXPECT_TRUE(r.host.DutFails().empty());
        } else {
            ASSERT_FALSE(r.host.DutFails().empty());
            EXPECT_EQ(r.host.DutFails()[0].op, VERIFY);
        }
    }
}

TEST(Zorv, RegistrationAndConsoleLines) {
    schemebench::ExpectRegisteredAs(kZorv, "ZORV GBBM v2.2");
    V22 t(Small8());
    sim::console::Clear();
    t.Create(kZorv);
    EXPECT_EQ(sim::console::Text().rfind("BBMgr_GBBM22_ZORV::ctor\n", 0), 0u);
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM22_ZORV: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
}
