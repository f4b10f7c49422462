// Scheme "Samsung GBBM2_UPCB": the LPCB location setting, headers laid over
// image pages (the LPCB's from the image's last block, also from outside the
// window), UPCB#2 naming UPCB#1, the small-page spare on a 16-bit bus, and
// the control blocks inside the read range.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Gbbm2Bench.h"
#include "SchemeLifecycle.h"
#include "reserved_area/FourSectorPage.h"
#include "sim/ose/Console.h"

using namespace gbbm2test;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

constexpr u32 N = 2048, D = 1900;

Geometry Pages8(Geometry g) {
    g.pagesPerBlock = 8;  // smaller whole-device images
    return g;
}

struct Upcb : AreaSchemeBench<Gbbm2Scheme, kUpcb> {
    explicit Upcb(Geometry g, u32 location = 0, u32 imageBlocks = 0) : AreaSchemeBench(g, imageBlocks) {
        SetAreas(bench.Host(), {});
        bench.Host().SetSetting("LPCB location in image file", location);
    }
    Gbbm2Scheme& Powered(const BadLists& bad = {kWorkedBad, {}, {}, {}}) {
        Gbbm2Scheme& s = Create();
        EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 0u);
        return s;
    }
};

// The header-over-image composite a socket should get, from its kind page.
Bytes HeaderOver(const Gbbm2Scheme& s, int dut, u8 kind, const u8* image) {
    Bytes out(s.Layout().PageBytes());
    gbbm::ComposeHeaderOverImage(out.data(), s.Layout(), s.KindPage(dut, kind), image);
    return out;
}

}  // namespace

// Every value is logged; only 1 takes the LPCB from the image's last block.
TEST(UpcbLocation, LinesAndWhereTheLpcbComesFrom) {
    const struct {
        u32 value;
        const char* line;
        bool lastBlock;
    } cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2", false},
        {1, "m_LPCB_Location=1, Last block of device image", true},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", false},
        {99, "Error: m_LPCB_Location = 99 is larger than 2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Upcb t(Pages8(Wide16()), c.value, N);
        t.Powered();
        EXPECT_EQ(t.bench.LogLines("m_"),
                  (std::vector<std::string>{"m_usRBAStartNo=1900, m_usRBABlkAmount=148", "m_usUBAStartNo=0", c.line,
                                            "m_UnlockedAreaStartBlk=1000"}));
        const u32 from = c.lastBlock ? N - 1 : D + 2;
        EXPECT_EQ(t.bench.PageDataRead(D + 2, 3), t.bench.ImagePage(from, 3));
        EXPECT_EQ(t.bench.PageDataRead(D + 1, 3), t.bench.ImagePage(D + 1, 3));
    }
    Upcb t(Pages8(Wide16()));
    t.bench.Host().RemoveSetting("LPCB location in image file");
    EXPECT_EQ(CaughtHostError([&] { t.Create(); }).message, "Missing parameter: LPCB location in image file");
}

// Large pages: page 0 of each control block is its header over an image
// page, page 1 its map, every later page the blank page for all sockets.
TEST(UpcbPages, HeadersOverImagePagesMapsAndBlankPages) {
    Upcb t(Pages8(Wide16()), 1, N);
    Gbbm2Scheme& s = t.Powered();
    const gbbm::PageLayout layout = s.Layout();
    const u8* lastBlock = t.bench.ImagePage(N - 1, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("DUT " + std::to_string(i));
        const size_t dut = size_t(i);
        EXPECT_EQ(PageBytes(t.bench.PageData(D, 0).data[dut], t.PageBytes()),
                  HeaderOver(s, i, gbbm::kKindUnlockedHeader, t.bench.ImagePage(D, 0)));
        // The LOCKPCHD sectors over sectors 2-3 and groups 2-3 of the image's last block.
        const Bytes lpcb = PageBytes(t.bench.PageData(D + 2, 0).data[dut], t.PageBytes());
        EXPECT_EQ(lpcb, HeaderOver(s, i, gbbm::kKindLockedHeader, lastBlock));
        EXPECT_EQ(Slice(lpcb.data(), 1024, 1024), Slice(lastBlock, 1024, 1024));
        EXPECT_EQ(Slice(lpcb.data(), 2048 + 32, 32), Slice(lastBlock, 2048 + 32, 32));
        EXPECT_EQ(Slice(lpcb.data(), 512, 20), Slice(s.KindPage(i, gbbm::kKindLockedHeader), 0, 20));
        for (u32 d = 0; d < 3; ++d) {
            Bytes map(layout.PageBytes());
            gbbm::ComposeMap(map.data(), layout, s.KindPage(i, d == 2 ? gbbm::kKindLockedMap : gbbm::kKindUnlockedMap));
            EXPECT_EQ(PageBytes(t.bench.PageData(D + d, 1).data[dut], t.PageBytes()), map) << d;
        }
    }
    for (u32 d = 0; d < 3; ++d)
        for (u32 page = 2; page < 8; ++page) {
            const PageAnswer a = t.bench.PageData(D + d, page);
            EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
            EXPECT_EQ(a.data[0], s.BlankPage());
        }
    EXPECT_TRUE(AllFF(s.BlankPage(), t.PageBytes()));
    EXPECT_EQ(t.bench.PageData(D, 0).mode, DATA_MODE_BUFFERS);
}

// UPCB#2's header names UPCB#1 in both header sectors, in the byte order of
// the header around it; UPCB#1's names UPCB#2.
TEST(UpcbPages, SecondUpcbNamesTheFirst) {
    const struct {
        Geometry g;
        bool hostSwaps;
        bool swapped;
    } cases[] = {
        {Pages8(Wide16()), false, true}, {Pages8(Wide16()), true, false}, {Pages8(Device(2048, 64, 8)), false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.g.width) + (c.hostSwaps ? " host swaps" : ""));
        Upcb t(c.g, 0, D + 3);
        t.bench.Host().SetByteSwap(c.hostSwaps);
        // UPCB#1 1901, UPCB#2 1902 on DUT 2; 1900 and 1901 elsewhere.
        t.Powered(BadLists{std::vector<u32>{}, {}, std::vector<u32>{1900, 1903}, {}});
        for (int i = 0; i < 4; ++i) {
            const u32 upcb1 = i == 2 ? 1901 : 1900, upcb2 = upcb1 + 1;
            auto field = [&](u32 v) {
                return c.swapped ? Bytes{u8(v >> 8), u8(v)} : Bytes{u8(v), u8(v >> 8)};
            };
            // Copies: every socket's composite buffer serves the next request too.
            const Bytes secondPage = PageBytes(t.bench.PageData(D + 1, 0).data[size_t(i)], t.PageBytes());
            const Bytes firstPage = PageBytes(t.bench.PageData(D, 0).data[size_t(i)], t.PageBytes());
            const u8 *second = secondPage.data(), *first = firstPage.data();
            for (u32 at : {10u, 522u}) {
                EXPECT_EQ(Slice(second, at, 2), field(upcb1)) << "DUT " << i << " at " << at;
                EXPECT_EQ(Slice(first, at, 2), field(upcb2)) << "DUT " << i << " at " << at;
            }
            EXPECT_EQ(Slice(second, 0, 10), Slice(first, 0, 10));
            EXPECT_EQ(Slice(second, 1024, 1024), Slice(t.bench.ImagePage(D + 1, 0), 1024, 1024));
        }
    }
}

// The LPCB page of the image's last block from outside the window: fetched
// into the scheme's own page; an image area that does not hold the whole page
// gives 40 rather than a stale page.
TEST(UpcbExtraPage, FetchedOutsideTheWindowOrRefused) {
    const Geometry g = Pages8(Wide16());
    {
        Upcb t(g, 1, N);
        Gbbm2Scheme& s = t.Powered();
        ImagePageInfo window = t.bench.Window(0, D + 3);
        const u8* lastBlock = t.bench.ImagePage(N - 1, 0);
        EXPECT_EQ(PageBytes(t.bench.PageData(D + 2, 0, window).data[3], t.PageBytes()),
                  HeaderOver(s, 3, gbbm::kKindLockedHeader, lastBlock));
        u8* read = nullptr;
        s.PageDataGetRead(D + 2, 5, read, window);
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(read >= window.pBuf && read <= window.pLast);
        EXPECT_EQ(PageBytes(read, t.PageBytes()), PageBytes(t.bench.ImagePage(N - 1, 5), t.PageBytes()));
        // Inside the window the page is answered where it stands.
        s.PageDataGetRead(D + 2, 5, read, window = t.bench.WholeWindow());
        EXPECT_EQ(read, t.bench.ImagePage(N - 1, 5));
    }
    const u32 block = g.BlockBytes(), page = g.PageBytes();
    const struct {
        std::string what;
        size_t imageBytes;
        u32 imgBlocks;
    } refused[] = {
        {"image short of block N - 1 (no answer)", size_t(D + 3) * block, N},
        {"half a page of block N - 1 (short answer)", size_t(N - 1) * block + page / 2, N},
        {"block N - 1 beyond the image blocks", size_t(D + 3) * block, N - 1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        Geometry gi = g;
        gi.imgBlocks = c.imgBlocks;
        Upcb t(gi, 1, D + 3);
        std::vector<u8> image = t.bench.Image();
        image.resize(c.imageBytes, 0x5A);
        t.bench.SetImage(image);
        Gbbm2Scheme& s = t.Powered();
        const u32 lpcb = s.DataBlocks() + 2;
        ImagePageInfo window = t.bench.Window(0, D + 3);
        EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(lpcb, 0, window); }).code, 40u);
        u8* read = nullptr;
        const sim::HostError e = CaughtHostError([&] { s.PageDataGetRead(lpcb, 0, read, window); });
        EXPECT_EQ(e.code, 40u);
        EXPECT_EQ(e.message, "");
    }
}

// 512 words on a 16-bit bus: the small-page spare (address, FE FF FF, the
// ECC of the first 512 main bytes as built) before the pair swap.
TEST(UpcbPages, SmallPageSpareOnASixteenBitBus) {
    Upcb t(Device(512, 16, 16));
    Gbbm2Scheme& s = t.Powered();
    const struct {
        u8 kind;
        Bytes address;
    } cases[] = {{gbbm::kKindUnlockedHeader, {0x00, 0xDB, 0x01}},
                 {gbbm::kKindLockedHeader, {0xC0, 0xFF, 0x01}},
                 {gbbm::kKindUnlockedMap, {0x02, 0xDB, 0x01}},
                 {gbbm::kKindLockedMap, {}}};
    for (const auto& c : cases) {
        const Bytes built = Swapped(PageBytes(s.KindPage(0, c.kind), t.PageBytes()));
        EccGen3(built.data(), false);
        Bytes expected = c.address;
        for (u8 v : {u8(0xFE), u8(0xFF), u8(0xFF), ecc_gen[0], ecc_gen[1], ecc_gen[2], u8(0), u8(0)})
            expected.push_back(v);
        expected.resize(16, 0xFF);
        EXPECT_EQ(Slice(built.data(), 1024, 16), expected) << int(c.kind);
        EXPECT_TRUE(AllFF(built.data() + 1024 + 16, 16));
    }
    // The small-page table, as for GBBM2.
    t.bench.SetPatternImage(1);
    ImagePageInfo window = t.bench.Window(0, 1);
    EXPECT_EQ(t.bench.PageData(D, 1, window).data[0], s.KindPage(0, gbbm::kKindUnlockedHeader));
    EXPECT_EQ(t.bench.PageData(D, 63, window).data[0], s.KindPage(0, gbbm::kKindUnlockedMap));
}

// Reads and verify over the read range take in the control blocks; the
// host's lists are left as they are.
TEST(UpcbLifecycle, ReadRangeListsDestructorAndBuffers) {
    Upcb t(Pages8(Wide16()));
    schemebench::ExpectRegisteredAs(kUpcb, "Samsung GBBM2_UPCB");

    Gbbm2Scheme& s = t.Powered();
    EXPECT_EQ(s.NumBlocksReadGet(), D + 3);
    EXPECT_EQ(s.NumBlocksProgGet(), D + 3);
    EXPECT_EQ(t.bench.Translate(D + 2), (std::array<u32, 4>{2046, 2047, 2047, 2047}));
    for (const sim::SelectionCall& c : t.bench.Host().SelectionCalls()) EXPECT_FALSE(c.set) << c.sector;
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM2_UPCB: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
}

// 2048 main words are served (four sectors in a 2048 + 64-byte page);
// 256 words and other sizes are refused at power-up.
TEST(UpcbPageSizes, ServedAndRefused) {
    {
        Upcb t(Pages8(Device(2048, 64, 8)), 0, D + 3);
        Gbbm2Scheme& s = t.Powered();
        EXPECT_EQ(PageBytes(t.bench.PageData(D + 2, 0).data[0], t.PageBytes()),
                  HeaderOver(s, 0, gbbm::kKindLockedHeader, t.bench.ImagePage(D + 2, 0)));
        EXPECT_EQ(Slice(s.KindPage(0, gbbm::kKindLockedMap), 2048, 8),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
    }
    const struct {
        Geometry g;
        const char* message;
    } refused[] = {{Device(256, 8, 16), "Under development."},
                   {Device(1024, 32, 8), "Not defined spare area."},
                   {Device(768, 24, 16), "Not defined spare area."}};
    for (const auto& c : refused) {
        Upcb t(c.g);
        t.Create();
        EXPECT_EQ(CaughtHostError([&] { t.bench.PowerUp({}); }).message, c.message) << c.g.mainWords;
    }
}
