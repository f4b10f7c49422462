// Scheme "GBBM v2.2 for VXN Image Format": six control blocks per socket,
// the kind pages in the host's work space, every page of the six blocks on
// each page size, four-sector maps and their limits, Initialize's order and
// refusals, and its lifecycle.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Gbbm22Bench.h"
#include "SchemeLifecycle.h"
#include "byte_order.h"
#include "sim/ose/Console.h"

using namespace gbbm22test;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

constexpr u32 N = 2048, R = 1900, D = 1900;  // 2048 image blocks - 148 RBA blocks

Geometry ThisDevice() { return Geometry{}; }  // 2048 + 64 words on a 16-bit bus
Geometry Large8() { return Device(2048, 64, 8); }
Geometry Small16() { return Device(512, 16, 16); }

std::string Name(const Geometry& g) { return std::to_string(g.mainWords) + "x" + std::to_string(g.width); }
const auto kGeometries = ::testing::Values(Small8(), Small16(), Wide16(), Large8(), ThisDevice());
const auto kGeometryName = [](const auto& info) { return Name(info.param); };

Bytes HeaderStart(const char* tag, u32 partner) {
    Bytes b(tag, tag + 8);
    for (u8 v : {u8(1), u8(0), u8(partner), u8(partner >> 8)}) b.push_back(v);
    return b;
}
Bytes Map(std::initializer_list<std::pair<u32, u32>> entries) {
    Bytes b{0xFE, 0xFC, 0x01, 0x00};
    for (auto [bad, offset] : entries)
        for (u8 v : {u8(bad), u8(bad >> 8), u8(offset), u8(offset >> 8)}) b.push_back(v);
    return b;
}
Bytes Head(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
}

// A control page through a window of one block (the scheme reads none).
PageAnswer ControlPage(V22& t, u32 blk, u32 page) {
    t.bench.SetPatternImage(1);
    ImagePageInfo window = t.bench.Window(0, 1);
    return t.bench.PageData(blk, page, window);
}

class V22Geometry : public ::testing::TestWithParam<Geometry> {};

}  // namespace

// One locked-area and one unlocked-area bad block on DUT index 0: blank
// blocks R and R + 1, the UPCB and its partner above them, the LPCB and its
// partner at the device end, the headers naming the partners, and the two
// replacements with their map entries; the other sockets have none.
TEST_P(V22Geometry, TwoBadBlocksSixControlBlocks) {
    const Geometry g = GetParam();
    V22 t(g);
    Gbbm22VxnScheme& s = t.Create();
    EXPECT_EQ(t.bench.PowerUp(Lists({500, 1200}, {}, {}, {})).badBlocksRead, 0u);
    EXPECT_EQ(s.DataBlocks(), D);
    EXPECT_EQ(s.NumBlocksProgGet(), D + 6);
    EXPECT_EQ(s.NumBlocksReadGet(), D);

    const gbbm::ControlBlocks& c = s.Control(0);
    EXPECT_EQ(std::make_tuple(c.blank1_blk, c.blank2_blk, c.first_upcb_blk, c.second_upcb_blk, c.first_lpcb_blk,
                              c.second_lpcb_blk),
              std::make_tuple(R, R + 1, R + 2, R + 3, N - 1, N - 2));
    for (u32 d = 0; d < 6; ++d) {
        const u32 expected[] = {R, R + 1, R + 2, R + 3, N - 1, N - 2};
        EXPECT_EQ(t.bench.Translate(D + d), (std::array<u32, 4>{expected[d], expected[d], expected[d], expected[d]}));
    }
    EXPECT_EQ(t.bench.Translate(500), (std::array<u32, 4>{N - 3, 500, 500, 500}));
    EXPECT_EQ(t.bench.Translate(1200), (std::array<u32, 4>{R + 4, 1200, 1200, 1200}));
    EXPECT_EQ(CaughtHostError([&] { t.bench.Translate(D + 6); }).code, 40u);

    EXPECT_EQ(Head(Built(s, 0, gbbm::kKindUnlockedHeader, g), 0, 12), HeaderStart("ULOCKPCH", R + 3));
    EXPECT_EQ(Head(Built(s, 0, Gbbm22VxnScheme::kKindUpcbPartnerHeader, g), 0, 12), HeaderStart("ULOCKPCH", R + 2));
    EXPECT_EQ(Head(Built(s, 0, gbbm::kKindLockedHeader, g), 0, 12), HeaderStart("LOCKPCHD", N - 2));
    const Bytes ubmp = Built(s, 0, gbbm::kKindUnlockedMap, g), lbmp = Built(s, 0, gbbm::kKindLockedMap, g);
    EXPECT_EQ(Head(ubmp, 0, 8), Map({{1200, 4}}));
    EXPECT_EQ(Head(lbmp, 0, 8), Map({{500, N - 3 - R}}));
    EXPECT_TRUE(AllFF(ubmp.data() + 8, 504));
    // Every sector inside the main area opens with the signature; nothing
    // is written past the main area.
    const u32 main = t.MainBytes();
    for (u32 k = 1; k < 4; ++k)
        if (512 * (k + 1) <= main) {
            EXPECT_EQ(Head(ubmp, 512 * k, 4), Map({})) << k;
            EXPECT_TRUE(AllFF(ubmp.data() + 512 * k + 4, 508)) << k;
        }
    if (main > 2048) {
        EXPECT_TRUE(AllFF(ubmp.data() + 2048, main - 2048));
    }
    EXPECT_EQ(Head(Built(s, 1, gbbm::kKindLockedHeader, g), 0, 12), HeaderStart("LOCKPCHD", N - 2));
    EXPECT_EQ(Head(Built(s, 1, gbbm::kKindUnlockedMap, g), 0, 8),
              Bytes({0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

// Bad RBA blocks R + 1 and N - 1 move the control blocks past them; they
// keep themselves as replacement and stand in no map.
TEST(V22Socket, BadRbaBlocks) {
    V22 t(Wide16());
    Gbbm22VxnScheme& s = t.Create();
    t.bench.PowerUp(Lists({}, {}, {R + 1, N - 1}, {}));
    const gbbm::ControlBlocks& c = s.Control(2);
    EXPECT_EQ(std::make_tuple(c.blank1_blk, c.blank2_blk, c.first_upcb_blk, c.second_upcb_blk, c.first_lpcb_blk,
                              c.second_lpcb_blk),
              std::make_tuple(R, R + 2, R + 3, R + 4, N - 2, N - 3));
    for (u32 j = 0; j < 2; ++j) EXPECT_EQ(s.BadBlockList(2)[j].repl_blk, s.BadBlockList(2)[j].bad_blk);
    for (u8 kind : {gbbm::kKindUnlockedMap, gbbm::kKindLockedMap})
        EXPECT_EQ(Head(Built(s, 2, kind, Wide16()), 0, 8), Bytes({0xFE, 0xFC, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Head(Built(s, 2, gbbm::kKindUnlockedHeader, Wide16()), 0, 12), HeaderStart("ULOCKPCH", R + 4));
}

// The partition table page, the EULQ page and the spare of every kind as
// built for each page size; with the host swapping, the buffers keep the
// bytes as built.
TEST_P(V22Geometry, KindPagesAndSpares) {
    const Geometry g = GetParam();
    for (bool hostSwaps : {false, true}) {
        SCOPED_TRACE(hostSwaps ? "host swaps" : "scheme swaps");
        V22 t(g);
        t.bench.Host().SetByteSwap(hostSwaps);
        Gbbm22VxnScheme& s = t.Create();
        t.bench.PowerUp({});
        auto built = [&](u8 kind) {
            const Bytes b = PageBytes(s.KindPage(3, kind), g.PageBytes());
            return g.width == 16 && !hostSwaps ? Swapped(b) : b;
        };
        const Bytes k1 = built(gbbm::kKindBlank);
        Bytes table{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00};
        for (const Partition& p : kPartitions)
            for (u32 v : {p.id, p.attribute, p.start, p.length})
                for (int b = 0; b < 4; ++b) table.push_back(u8(v >> (8 * b)));
        EXPECT_EQ(Head(k1, 0, table.size()), table);
        EXPECT_TRUE(AllFF(k1.data() + table.size(), t.MainBytes() - u32(table.size())));

        const Bytes k6 = built(Gbbm22VxnScheme::kKindEulq);
        EXPECT_EQ(Head(k6, 0, 8), Bytes({0x44, 0x33, 0x22, 0x11, 0x00, 0x08, 0x00, 0x00}));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(k6.data() + 8)), kEulqText1);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(k6.data() + 260)), kEulqText2);
        EXPECT_EQ(k6[8 + kEulqText1.size() + 1], 0xFF);  // past the text and its NUL
        EXPECT_TRUE(AllFF(k6.data() + 512, t.MainBytes() - 512));

        const u32 main = t.MainBytes();
        for (u8 kind = 0; kind < Gbbm22VxnScheme::kKinds; ++kind) {
            SCOPED_TRACE("kind " + std::to_string(kind));
            const Bytes page = built(kind);
            const Bytes spare = Head(page, main, g.PageBytes() - main);
            Bytes expected(spare.size(), 0xFF);
            if (g.mainWords >= 1024) {
                expected[5] = 0xFE;
            } else if (g.width == 16) {
                expected[5] = expected[21] = 0xFE;
            } else if (kind != gbbm::kKindBlank) {
                EccGen3(page.data(), false);
                const u32 a = kind == 0 ? R * 64 : kind == 2 ? (N - 1) * 64 : R * 64 + 2;
                Bytes tail{0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00, 0x00};
                if (kind == 0 || kind == 2 || kind == 3) tail.insert(tail.begin(), {u8(a), u8(a >> 8), u8(a >> 16)});
                std::copy(tail.begin(), tail.end(), expected.begin());
            }
            EXPECT_EQ(spare, expected);
        }
    }
}

// Every page of the six control blocks, as each socket gets it, against a
// model of the page tables; the sockets have bad blocks of their own.
TEST_P(V22Geometry, EveryPageOfTheSixBlocks) {
    Geometry g = GetParam();
    g.pagesPerBlock = 8;  // still pages past the map's first
    V22 t(g, {}, D + 6);
    Gbbm22VxnScheme& s = t.Create();
    t.bench.PowerUp(Lists({500, 1200}, {1100, 1101, 1102}, {R + 1, N - 1, 5}, {}));
    const u32 P = t.PageBytes();
    const bool large = g.mainWords >= 1024, wide = g.mainWords == 2048;
    using K = std::array<Src, 4>;
    auto kind = [&](int i, int k) { return PageBytes(s.KindPage(i, u8(k)), P); };
    auto doubled = [&](int i, int k) {
        Bytes b = kind(i, k);
        std::copy(b.begin(), b.begin() + 512, b.begin() + 512);
        return b;
    };

    for (u32 d = 0; d < 6; ++d)
        for (u32 page = 0; page < g.pagesPerBlock; ++page) {
            SCOPED_TRACE("D + " + std::to_string(d) + " page " + std::to_string(page));
            const PageAnswer a = t.bench.PageData(D + d, page);
            const bool upcb = d == 2, lpcb = d == 4;
            // Mode 0: the blank blocks, and the 16-bit small pages from page 4 on.
            const bool image = d < 2 || (!large && g.width == 16 && (upcb || lpcb) && page >= 4);
            EXPECT_EQ(a.mode, image ? DATA_MODE_IMAGE : DATA_MODE_BUFFERS);
            for (int i = 0; i < 4; ++i) {
                Bytes expected(P, 0xFF);
                const int header = lpcb ? 2 : 0, map = lpcb ? 4 : 3;
                if (!large && g.width == 8 && (upcb || lpcb)) {
                    if (page < 2) expected = kind(i, header);
                    if (page >= 4) expected = kind(i, map);
                    if (lpcb && (page == 2 || page == 3)) expected = kind(i, 1);
                } else if (!large && (upcb || lpcb) && page < 4) {
                    if (page == 0) expected = doubled(i, header);
                    if (page == 1 && lpcb) expected = doubled(i, 1);
                    if (page >= 2) expected = doubled(i, map);
                } else if (large && page < 2) {
                    const Src bl{};
                    if (page == 1 && (upcb || lpcb || (d == 3 && wide)))
                        expected = ModelLargePage(s, i, g, K{Src{map, 0}, Src{map, 0}, Src{map, 1}, Src{map, 1}});
                    if (page == 0 && upcb)
                        expected = ModelLargePage(s, i, g, wide ? K{Src{0}, Src{0}, Src{6}, Src{6}}
                                                                : K{Src{0}, Src{0}, bl, bl});
                    if (page == 0 && d == 3 && wide)
                        expected = ModelLargePage(s, i, g, K{Src{5}, Src{5}, Src{6}, Src{6}});
                    if (page == 0 && lpcb) expected = ModelLargePage(s, i, g, K{Src{2}, Src{2}, Src{1}, Src{1}});
                }
                const u8* served = a.data[image ? 0 : size_t(i)];
                ASSERT_NE(served, nullptr) << "DUT " << i;
                ASSERT_EQ(PageBytes(served, P), expected) << "DUT " << i;
            }
        }
    // Data blocks come straight from the window; past the six blocks is 40.
    EXPECT_EQ(t.bench.PageData(7, 3).data[0], t.bench.ImagePage(7, 3));
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(D + 6, 0); }).code, 40u);
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(D, g.pagesPerBlock + 1); }).code, 40u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, V22Geometry, kGeometries, kGeometryName);

// The sector code of a served sector against the bit model over the sector
// as it stands in the buffer (swapped on a 16-bit bus), and all-0x00 and
// all-0xFF sectors giving FF FF FF.
TEST(V22Ecc, SectorCodesOfServedPages) {
    V22 t(Wide16());
    Gbbm22VxnScheme& s = t.Create();
    t.bench.PowerUp(Lists({500, 1200}, {}, {}, {}));
    const PageAnswer a = ControlPage(t, D + 4, 0);  // [K2 K2 K1 K1]
    const gbbm::PageLayout layout = s.Layout();
    for (u32 k = 0; k < 4; ++k) {
        const u8* sector = a.data[0] + 512 * k;
        const u8* source = s.KindPage(0, k < 2 ? gbbm::kKindLockedHeader : gbbm::kKindBlank);
        EXPECT_EQ(Bytes(sector, sector + 512), Bytes(source, source + 512));
        const auto model = testsupport::ModelEccGen3(source, true);
        EXPECT_EQ(Slice(a.data[0], layout.main_bytes + 16 * k + 8, 3), Bytes(model.begin(), model.end())) << k;
    }

    Bytes page(layout.PageBytes(), 0xFF);
    Bytes zeros(layout.PageBytes(), 0x00), ones(layout.PageBytes(), 0xFF);
    const gbbm::FourSectors src{gbbm::SectorSource::Of(zeros.data()), gbbm::SectorSource::Of(ones.data()),
                                gbbm::SectorSource::Blank(), gbbm::SectorSource::Of(zeros.data())};
    ASSERT_TRUE(gbbm::ComposeFourSectors(page.data(), layout, nullptr, src));
    gbbm::WriteInvertedSectorEcc(page.data(), layout, src);
    for (u32 k : {0u, 1u, 3u}) EXPECT_EQ(Slice(page.data(), layout.main_bytes + 16 * k + 8, 3), Bytes(3, 0xFF)) << k;
    EXPECT_EQ(Slice(page.data(), layout.main_bytes, 8), Bytes(8, 0x00));  // group 0 from the zero page's spare
}

// 128 unlocked bad blocks: 127 entries in UBMP sector 0 and one in sector 1,
// served on large pages as [K3.0 K3.0 K3.1 K3.1]; small pages carry one
// sector and reject the socket.
TEST(V22Maps, SecondSectorOnLargePagesOnly) {
    std::vector<u32> bad;
    for (u32 b = 1000; b < 1128; ++b) bad.push_back(b);
    {
        V22 t(Wide16());
        Gbbm22VxnScheme& s = t.Create();
        EXPECT_EQ(t.bench.PowerUp(Lists({}, bad, {}, {})).badBlocksRead, 0u);
        EXPECT_TRUE(t.bench.LogLines("Map table").empty());
        const Bytes ubmp = Built(s, 1, gbbm::kKindUnlockedMap, Wide16());
        EXPECT_EQ(Head(ubmp, 4 + 4 * 126, 4), Bytes({u8(1126), u8(1126 >> 8), u8(126 + 4), 0x00}));
        EXPECT_EQ(Head(ubmp, 512, 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, u8(1127), u8(1127 >> 8), 127 + 4, 0x00, 0xFF,
                                               0xFF, 0xFF, 0xFF}));
        const PageAnswer a = ControlPage(t, D + 2, 1);
        const u8* served = a.data[1];
        EXPECT_EQ(Slice(served, 1024, 512), Slice(s.KindPage(1, gbbm::kKindUnlockedMap), 512, 512));
        EXPECT_EQ(Slice(served, 1536, 512), Slice(s.KindPage(1, gbbm::kKindUnlockedMap), 512, 512));
        const auto ecc0 = testsupport::ModelEccGen3(served, true);
        const auto ecc1 = testsupport::ModelEccGen3(served + 1024, true);
        EXPECT_NE(ecc0, ecc1);
        EXPECT_EQ(Slice(served, 2048 + 8, 3), Bytes(ecc0.begin(), ecc0.end()));
        EXPECT_EQ(Slice(served, 2048 + 16 + 8, 3), Bytes(ecc0.begin(), ecc0.end()));
        EXPECT_EQ(Slice(served, 2048 + 32 + 8, 3), Bytes(ecc1.begin(), ecc1.end()));
        EXPECT_EQ(Slice(served, 2048 + 48 + 8, 3), Bytes(ecc1.begin(), ecc1.end()));
    }
    for (const Geometry& g : {Small8(), Small16()}) {
        SCOPED_TRACE(Name(g));
        {
            V22 t(g);
            t.Create();
            EXPECT_EQ(t.bench.PowerUp(Lists({}, bad, {}, {})).badBlocksRead, 0u);
            EXPECT_EQ(t.bench.LogLines("Map table"),
                      (std::vector<std::string>{"Map table is too small for 128 blocks on DUT2 \n"}));
            EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x2, 0, 1}}));
        }
        // 127 fit, and so do 127 locked beside them.
        std::vector<u32> fit(bad.begin(), bad.end() - 1);
        for (u32 b = 10; b < 137; ++b) fit.push_back(b);
        V22 ok(g, {1788, 260, 0, 1000});
        ok.Create();
        EXPECT_EQ(ok.bench.PowerUp(Lists(fit, {}, {}, {})).badBlocksRead, 0u);
        EXPECT_TRUE(ok.bench.Host().DutFails().empty());
    }
}

// With an RBA of 261 blocks, 254 listed bad blocks are served and 255 are
// rejected with the map line (the RBA has room for both).
TEST(V22Maps, AtMost254BadBlocks) {
    for (u32 n : {254u, 255u}) {
        SCOPED_TRACE(n);
        V22 t(Wide16(), {1787, 261, 0, 1000});
        Gbbm22VxnScheme& s = t.Create();
        std::vector<u32> bad;
        for (u32 b = 1000; b < 1000 + n; ++b) bad.push_back(b);
        EXPECT_EQ(t.bench.PowerUp(Lists(bad, {}, {}, {})).badBlocksRead, 0u);
        if (n == 254) {
            EXPECT_TRUE(t.bench.Host().DutFails().empty());
            EXPECT_EQ(Head(Built(s, 0, gbbm::kKindUnlockedMap, Wide16()), 512 + 4 + 4 * 126, 8),
                      // then sector 2
                      (Bytes{u8(1253), u8(1253 >> 8), u8(257), u8(257 >> 8), 0xFE, 0xFC, 0x01, 0x00}));
            continue;
        }
        EXPECT_EQ(t.bench.LogLines("Map table"),
                  (std::vector<std::string>{"Map table is too small for 255 blocks on DUT1 \n"}));
        EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x1, 0, 1}}));
        EXPECT_TRUE(AllFF(s.KindPage(0, gbbm::kKindUnlockedMap), t.PageBytes()));
    }
    // No socket left: power-up says so.
    V22 t(Wide16(), {1787, 261, 0, 1000});
    t.Create();
    t.bench.Host().ScriptDutFailAnswers({0});
    std::vector<u32> bad;
    for (u32 b = 1000; b < 1255; ++b) bad.push_back(b);
    EXPECT_EQ(t.bench.PowerUp(Lists(bad, {}, {}, {})).badBlocksRead, 1u);
}

// The kind pages fill exactly 28 pages at the start of the work space: the
// bytes after them stay as the host left them, also with full maps on the
// last socket of 512-word pages.
TEST(V22WorkSpace, KindPagesStayInTheirPages) {
    for (const Geometry& g : {Small8(), Small16(), Wide16()}) {
        SCOPED_TRACE(Name(g));
        V22 t(g, {1788, 260, 0, 1000});
        const u32 kinds = 28 * g.PageBytes();
        t.bench.Host().SetWorkSpaceSize(kinds + 4096);
        Gbbm22VxnScheme& s = t.Create();
        std::vector<u32> bad;
        for (u32 b = 10; b < 137; ++b) bad.push_back(b);
        for (u32 b = 1000; b < 1127; ++b) bad.push_back(b);
        EXPECT_EQ(t.bench.PowerUp(Lists({}, {}, {}, bad)).badBlocksRead, 0u);
        EXPECT_TRUE(t.bench.Host().DutFails().empty());
        void* space = nullptr;
        t.bench.Host().WorkSpaceGet(&space);
        const u8* ws = static_cast<const u8*>(space);
        EXPECT_EQ(s.KindPage(0, 0), ws);
        EXPECT_EQ(s.KindPage(3, 6) + g.PageBytes(), ws + kinds);
        EXPECT_EQ(Bytes(ws + kinds, ws + kinds + 4096), Bytes(4096, 0x00));
        // The map's second sector would lie past a 512-byte main area.
        const Bytes ubmp = Built(s, 3, gbbm::kKindUnlockedMap, g);
        if (g.mainWords == 512 && g.width == 8) {
            EXPECT_EQ(ubmp[512 + 3], 0xFE);  // the spare writer's, not a signature
        }
    }
}

// Initialize's event-log lines and the control blocks selected on both
// host lists: R .. R + 5, and D .. D + 5 where the engine's numbers differ.
TEST(V22Initialize, LinesAndHostLists) {
    const struct {
        Areas a;
        u32 d;
    } cases[] = {{{}, D}, {{1900, 148, 4, 1000}, D - 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        V22 t(Small8(), c.a);
        t.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
        Gbbm22VxnScheme& s = t.Create();
        EXPECT_EQ(s.DataBlocks(), c.d);
        EXPECT_EQ(t.bench.LogLines("m_"),
                  (std::vector<std::string>{"m_usRBAStartNo=1900, m_usRBABlkAmount=148",
                                            "m_usUBAStartNo=" + std::to_string(c.a.ubaStart),
                                            "m_UnlockedAreaStartBlk=1000"}));
        std::vector<std::tuple<u32, u32, u32>> calls, expected;
        for (const sim::SelectionCall& call : t.bench.Host().SelectionCalls())
            if (call.set) calls.emplace_back(call.list, call.sector, call.value);
        for (u32 b = R; b < R + 6; ++b) expected.insert(expected.end(), {{1, b, 1}, {0, b, 1}});
        for (u32 b = c.d; b < R; ++b) expected.insert(expected.end(), {{1, b, 1}, {0, b, 1}});
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
        for (u32 b = c.d; b < c.d + 6; ++b) EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
        EXPECT_FALSE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, c.d - 1));
    }
}

// Every setting is mandatory, the partition settings read first; the
// texts are not. The area checks are GBBM2's.
TEST(V22Initialize, MissingSettingsAndAreaChecks) {
    for (const char* name : {"NumOfPartEntry", "Partition 2 Length", "Unlocked area: Start block",
                             "RBA area: Number of blocks", "RBA area: Start block", "UBA area: Start block", "EULQID",
                             "EULQSize"}) {
        V22 t(Small8());
        t.bench.Host().RemoveSetting(name);
        t.bench.Host().RemoveSetting("EULQInf2");  // would not stop it
        if (std::string(name) != "NumOfPartEntry") t.bench.Host().RemoveSetting("Partition 3 ID");  // never read
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u) << name;
        EXPECT_EQ(e.message, std::string("Missing parameter: ") + name);
    }
    {
        V22 t(Small8());
        t.bench.Host().RemoveSetting("Unlocked area: Start block");
        t.bench.Host().RemoveSetting("NumOfPartEntry");
        EXPECT_EQ(CaughtHostError([&] { t.Create(); }).message, "Missing parameter: NumOfPartEntry");
    }
    {
        V22 t(Small8());
        t.bench.Host().RemoveSetting("EULQInf1");
        Gbbm22VxnScheme& s = t.Create();
        EXPECT_TRUE(AllFF(s.Eulq().area, 252));
    }
    ExpectAreaRefusals<V22>({
        {2049, {}, "Image blks exceed device blks"},
        {2048, {1900, 100, 0, 1000}, "RBA area is not at the end of the device"},
        {2048, {1900, 148, 0, 1900}, "Start of second partition overlaps with RBA area"},
        {147, {1900, 148, 0, 1000}, "Image blks below UBA start plus RBA blocks"},
    });
}

// An RBA below the six control blocks stops before the base initialisation;
// a work space short of 28 pages (or none) stops with 545 naming the bytes.
TEST(V22Initialize, RbaBelowSixBlocksAndShortWorkSpace) {
    for (u32 blocks : {0u, 5u}) {
        V22 t(Small8(), {2048 - blocks, blocks, 0, 1000});
        t.bench.Host().SetSetting("Spare area", 1);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "RBA area: Number of blocks = " + std::to_string(blocks) + " is below 6");
        EXPECT_TRUE(t.bench.LogLines("Spare Area settings").empty());
        EXPECT_EQ(t.bench.Scheme().BadBlockList(0), nullptr);
    }
    for (const Geometry& g : {Small8(), ThisDevice()}) {
        const u32 needed = 28 * g.PageBytes();
        for (u32 size : {needed - 1, 0u}) {
            SCOPED_TRACE(Name(g) + " " + std::to_string(size));
            V22 t(g);
            t.bench.Host().SetWorkSpaceSize(size);
            const sim::HostError e = CaughtHostError([&] { t.Create(); });
            EXPECT_EQ(e.code, 545u);
            EXPECT_EQ(e.message, "Work space of " + std::to_string(size) +
                                     " bytes is too small: the control pages need " + std::to_string(needed) +
                                     " bytes");
            EXPECT_TRUE(t.bench.LogLines("m_usRBAStartNo").empty());
        }
        V22 t(g);
        t.bench.Host().SetWorkSpaceSize(needed);
        EXPECT_EQ(t.Create().KindPagesBytes(), needed);
    }
    EXPECT_EQ(28u * ThisDevice().PageBytes(), 118272u);
}

// Page sizes without pages stop power-up with 552 before a page is built,
// and so does a control page asked for anyway.
TEST(V22PageSizes, RefusedAtPowerUpAndWhenServed) {
    const struct {
        Geometry g;
        const char* message;
        const char* console;
    } cases[] = {
        {Device(256, 8, 16), "Under development.", ""},
        {Device(1024, 32, 8), "Not defined spare area.", "m_page_size = 1024\n"},
        {Device(4096, 128, 8), "Not defined spare area.", "m_page_size = 4096\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.g));
        V22 t(c.g);
        Gbbm22VxnScheme& s = t.Create();
        sim::console::Clear();
        const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp(Lists({5})); });
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, c.message);
        EXPECT_NE(sim::console::Text().find(c.console), std::string::npos);
        EXPECT_TRUE(AllFF(s.KindPage(0, gbbm::kKindUnlockedHeader), t.PageBytes()));
        EXPECT_EQ(CaughtHostError([&] { ControlPage(t, D + 2, 0); }).message, c.message);
        // The blank blocks are served all the same.
        EXPECT_EQ(ControlPage(t, D + 1, 0).data[0], s.BlankPage());
    }
}

TEST(V22Lifecycle, RegistrationConsoleLinesAndBuffers) {
    schemebench::ExpectRegisteredAs(kVxn, "GBBM v2.2 for VXN Image Format");

    V22 t(Small8());
    sim::console::Clear();
    t.Create();
    EXPECT_EQ(sim::console::Text().rfind("BBMgr_GBBM22_VXNImageFormat::ctor\n", 0), 0u);
    sim::console::Clear();
    t.bench.PowerUp(Lists({500, 1200}));
    EXPECT_EQ(sim::console::Text(), " m_first_UPCB_blk[0] = 1902 m_first_LPCB_blk[0] = 2047\n"
                                    " m_first_UPCB_blk[1] = 1902 m_first_LPCB_blk[1] = 2047\n"
                                    " m_first_UPCB_blk[2] = 1902 m_first_LPCB_blk[2] = 2047\n"
                                    " m_first_UPCB_blk[3] = 1902 m_first_LPCB_blk[3] = 2047\n");
    EXPECT_GT(t.bench.Host().LiveAllocations(), 0u);
    t.Create();  // a second Initialize replaces its buffers
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM22_VXNImageFormat: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(t.bench.Host().DoubleFrees(), 0u);
}
