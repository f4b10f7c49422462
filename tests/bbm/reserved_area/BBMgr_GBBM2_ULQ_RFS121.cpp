// Scheme "Samsung GBBM2.2 For ULQ File": the guarded partition list and the
// partition table read while the pages are built, five kinds with the
// LPCB header naming the LPCB, one-sector maps of at most 127 bad blocks,
// the large-page spare with its 4-byte code, the large-page tables, and the
// read range over the control blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "Gbbm22Bench.h"
#include "codes/XsrSectorEcc.h"
#include "reserved_area/Gbbm22Scheme.h"
#include "sim/ose/Console.h"

using namespace gbbm2test;
using gbbm22test::Lists;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

constexpr u32 kUlq = 0x4d;
constexpr u32 N = 2048, R = 1900, D = 1900;  // 2048 image blocks - 148 RBA blocks
constexpr const char* kFormat = "Partition Table Format start size";

using Set = gbbm22test::Partition;
// Set 1 starts at block 0, so the count from one lists all three.
const std::vector<Set> kSets = {{0x10, 1, 0, 40}, {0x21, 2, 40, 1000}, {0x32, 3, 1040, 800}};

// The v2.2 settings (ULQ reads neither the set count nor the EULQ settings).
void SetUlqSettings(sim::SimHost& host, const Areas& a) {
    gbbm22test::SetV22Settings(host, a, kSets);
    host.SetSetting(kFormat, 0);
}

struct Ulq : gbbm22test::V22SchemeBench {
    explicit Ulq(Geometry g, Areas a = {}) : V22SchemeBench(g, kUlq) { SetUlqSettings(bench.Host(), a); }
};

Bytes Head(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
}
Bytes HeaderStart(const char* tag, u32 partner) {
    Bytes b(tag, tag + 8);
    for (u8 v : {u8(1), u8(0), u8(partner), u8(partner >> 8)}) b.push_back(v);
    return b;
}
Bytes TablePage(const std::vector<Set>& sets) {
    Bytes b{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, u8(sets.size()), 0, 0, 0};
    for (const Set& s : sets)
        for (u32 v : {s.id, s.attribute, s.start, s.length})
            for (int k = 0; k < 4; ++k) b.push_back(u8(v >> (8 * k)));
    return b;
}
// A kind page as built, before the pair swap of a 16-bit bus.
Bytes Built(const Gbbm22Scheme& s, int dut, u8 kind, const Geometry& g) {
    const Bytes b = PageBytes(s.KindPage(dut, kind), g.PageBytes());
    return g.width == 16 ? Swapped(b) : b;
}
std::array<u8, 4> Code(const u8* sector) {
    std::array<u8, 4> e{};
    GetEccWithParity(sector, e.data());
    return e;
}

// Sector source of a served large page: a kind's first sector and group
// (kind >= 0), blank (-1), or blank opening with the kind's first 4 bytes
// and carrying its group (signature = true).
struct Src {
    int kind = -1;
    bool signature = false;
};
Bytes ModelLargePage(const Gbbm22Scheme& s, int dut, const Geometry& g, const std::array<Src, 4>& src) {
    const u32 main = g.mainWords * g.WordBytes();
    Bytes out(g.PageBytes(), 0xFF);
    for (u32 k = 0; k < 4; ++k) {
        if (src[k].kind < 0) continue;
        const u8* kind = s.KindPage(dut, u8(src[k].kind));
        std::memcpy(out.data() + 512 * k, kind, src[k].signature ? 4 : 512);
        std::memcpy(out.data() + main + 16 * k, kind + main, 16);
    }
    return out;
}

}  // namespace

// Per kind on 1024 and 2048 words: the spare as the buffer holds it on a
// 16-bit bus without host swapping is FF FF FF FF FE FF FF FF, the code's
// bytes 1, 0, 3, 2 over the first sector as built, then FF FF FF FF; the
// rest of the spare stays 0xFF. With the host swapping, the bytes as built.
TEST(UlqLargePages, SpareOfEveryKindCarriesTheFourByteCode) {
    for (const Geometry& g : {Wide16(), Geometry{}, Device(2048, 64, 8)})
        for (bool hostSwaps : {false, true}) {
            SCOPED_TRACE(std::to_string(g.mainWords) + "x" + std::to_string(g.width) + (hostSwaps ? " host" : ""));
            Ulq t(g);
            t.bench.Host().SetByteSwap(hostSwaps);
            Gbbm22Scheme& s = t.Create();
            ASSERT_EQ(t.bench.PowerUp(Lists({500}, {1200})).badBlocksRead, 0u);
            const bool swapped = g.width == 16 && !hostSwaps;
            for (u8 kind = 0; kind < 5; ++kind) {
                SCOPED_TRACE(int(kind));
                const u8* page = s.KindPage(1, kind);
                const Bytes built = swapped ? Swapped(PageBytes(page, g.PageBytes())) : PageBytes(page, g.PageBytes());
                const auto e = Code(built.data());
                Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], e[3],
                               0xFF, 0xFF, 0xFF, 0xFF};
                if (swapped) expected = Swapped(expected);
                EXPECT_EQ(Slice(page, t.MainBytes(), 16), expected);
                EXPECT_TRUE(AllFF(page + t.MainBytes() + 16, t.PageBytes() - t.MainBytes() - 16));
            }
        }
}

// The fixed bytes of the 16-bit spare: FF FF FF FF FE FF FF FF, then the
// code's bytes in pairs exchanged.
TEST(UlqLargePages, SixteenBitSpareBytesInTheBuffer) {
    Ulq t(Wide16());
    Gbbm22Scheme& s = t.Create();
    t.bench.PowerUp({});
    const u8* k2 = s.KindPage(0, gbbm::kKindLockedHeader);
    const Bytes built = Swapped(PageBytes(k2, t.PageBytes()));
    const auto e = Code(built.data());
    EXPECT_EQ(Slice(k2, t.MainBytes(), 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, e[1], e[0], e[3],
                                                   e[2], 0xFF, 0xFF, 0xFF, 0xFF}));
}

// The worked sockets: six control blocks, the LOCKPCHD header naming the
// LPCB itself, one-sector maps, and every page of the six blocks on 1024
// words (the UPCB's page 1 the UBMP twice, then two 0xFF sectors opening with
// its signature, with the UBMP's group four times).
TEST(UlqLargePages, EveryPageOfTheSixBlocks) {
    Geometry g = Wide16();
    g.pagesPerBlock = 8;
    Ulq t(g);
    Gbbm22Scheme& s = t.Create();
    t.bench.PowerUp(Lists(kWorkedBad, {}, {N - 1, R}, {}));
    EXPECT_EQ(s.DataBlocks(), D);
    EXPECT_EQ(s.NumBlocksProgGet(), D + 6);
    EXPECT_EQ(s.NumBlocksReadGet(), D + 6);

    const gbbm::ControlBlocks& c = s.Control(0);
    EXPECT_EQ(std::make_tuple(c.blank1_blk, c.blank2_blk, c.first_upcb_blk, c.second_upcb_blk, c.first_lpcb_blk,
                              c.second_lpcb_blk),
              std::make_tuple(R + 1, R + 2, R + 3, R + 4, N - 2, N - 3));
    EXPECT_EQ(Head(Built(s, 0, gbbm::kKindLockedHeader, g), 0, 12), HeaderStart("LOCKPCHD", N - 2));
    EXPECT_EQ(Head(Built(s, 1, gbbm::kKindLockedHeader, g), 0, 12), HeaderStart("LOCKPCHD", N - 1));
    EXPECT_EQ(Head(Built(s, 2, gbbm::kKindLockedHeader, g), 0, 12), HeaderStart("LOCKPCHD", N - 2));
    EXPECT_EQ(Head(Built(s, 0, gbbm::kKindUnlockedHeader, g), 0, 12), HeaderStart("ULOCKPCH", R + 4));
    // kWorkedBad = 5, 1200, 1900, 2047, 500: 5 and 500 from N - 4 down, 1200 above the UPCB partner.
    const Bytes ubmp = Built(s, 0, gbbm::kKindUnlockedMap, g), lbmp = Built(s, 0, gbbm::kKindLockedMap, g);
    EXPECT_EQ(Head(ubmp, 0, 8), (Bytes{0xFE, 0xFC, 0x01, 0x00, 0xB0, 0x04, 5, 0}));
    EXPECT_EQ(Head(lbmp, 0, 12), (Bytes{0xFE, 0xFC, 0x01, 0x00, 5, 0, 144, 0, 0xF4, 0x01, 143, 0}));
    EXPECT_TRUE(AllFF(ubmp.data() + 8, t.MainBytes() - 8)) << "one sector only";
    EXPECT_EQ(Head(Built(s, 3, gbbm::kKindBlank, g), 0, 64), TablePage(kSets));
    EXPECT_EQ(s.PartitionEntries(), 3u);

    const Src none{}, sig3{gbbm::kKindUnlockedMap, true}, sig4{gbbm::kKindLockedMap, true};
    gbbm22test::ExpectSixBlocksOfLargePages(t, D, [&](u32 d, u32 page, int i) {
        std::array<Src, 4> src;
        if (d == 2) src = page == 0 ? std::array<Src, 4>{Src{0}, Src{0}, none, none}
                                    : std::array<Src, 4>{Src{3}, Src{3}, sig3, sig3};
        if (d == 4) src = page == 0 ? std::array<Src, 4>{Src{2}, Src{2}, Src{1}, Src{1}}
                                    : std::array<Src, 4>{Src{4}, Src{4}, sig4, sig4};
        return ModelLargePage(s, i, g, src);
    });
    EXPECT_EQ(CaughtHostError([&] { t.ControlPage(D + 6, 0); }).code, 40u);
}

// 127 listed bad blocks are served; 128 reject the socket with the map line
// (DUT index + 1) before its pages are built.
TEST(UlqMaps, AtMost127BadBlocksPerSocket) {
    for (u32 count : {127u, 128u}) {
        SCOPED_TRACE(count);
        Ulq t(Wide16());
        Gbbm22Scheme& s = t.Create();
        std::vector<u32> bad;
        for (u32 k = 0; k < count; ++k) bad.push_back(1100 + k);
        const auto answers = t.bench.PowerUp(Lists({}, bad, {}, {}));
        EXPECT_EQ(answers.badBlocksRead, 0u);
        const auto lines = t.bench.LogLines("Map table is too small");
        const u8* ubmp = s.KindPage(1, gbbm::kKindUnlockedMap);
        if (count == 127) {
            EXPECT_TRUE(lines.empty());
            EXPECT_TRUE(t.bench.Host().DutFails().empty());
            const Bytes built = Swapped(PageBytes(ubmp, t.PageBytes()));
            EXPECT_EQ(Head(built, 4 + 4 * 126, 2), (Bytes{u8(1226), u8(1226 >> 8)}));
            EXPECT_TRUE(AllFF(built.data() + 512, t.MainBytes() - 512));
        } else {
            EXPECT_EQ(lines, std::vector<std::string>{"Map table is too small for 128 blocks on DUT2 \n"});
            ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
            EXPECT_EQ(t.bench.Host().DutFails()[0].mask, 1u << 1);
            EXPECT_TRUE(AllFF(ubmp, t.PageBytes()));
            EXPECT_TRUE(AllFF(s.KindPage(1, gbbm::kKindUnlockedHeader), t.PageBytes()));
        }
    }
}

// Three sets and "Partition 4 ID" absent: three entries in every socket's
// table, the format setting read once per entry while the pages are built;
// byte values become blocks; the format setting missing stops power-up.
TEST(UlqPartitions, GuardedListAndTheFormatSetting) {
    {
        Ulq t(Small8());
        sim::console::Clear();
        Gbbm22Scheme& s = t.Create();
        EXPECT_NE(sim::console::Text().find("m_partition_num = 3\n"), std::string::npos);
        EXPECT_EQ(t.bench.LogLines("Partition info number is"), std::vector<std::string>{"Partition info number is 3 \n"});
        EXPECT_EQ(t.bench.Host().SettingReads(kFormat), 0u) << "not at Initialize";
        t.bench.PowerUp({});
        EXPECT_EQ(t.bench.Host().SettingReads(kFormat), 3u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Head(Built(s, i, gbbm::kKindBlank, Small8()), 0, 64), TablePage(kSets));
    }
    {
        Ulq t(Small8());
        const u32 B = 64 * 512;
        t.bench.Host().SetSetting(kFormat, 1);
        t.bench.Host().SetSetting("Partition 2 Start", 40 * B);
        t.bench.Host().SetSetting("Partition 2 Length", 1000 * B + B - 1);
        Gbbm22Scheme& s = t.Create();
        t.bench.PowerUp({});
        EXPECT_EQ(Head(Built(s, 0, gbbm::kKindBlank, Small8()), 0, 64),
                  TablePage({{0x10, 1, 0, 0}, {0x21, 2, 40, 1000}, {0x32, 3, 1040 / B, 800 / B}}));
    }
    {
        Ulq t(Small8());
        t.bench.Host().RemoveSetting(kFormat);
        Gbbm22Scheme& s = t.Create();
        const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp({}); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Missing parameter: Partition Table Format start size");
        EXPECT_TRUE(AllFF(s.KindPage(0, gbbm::kKindBlank), t.PageBytes()));
    }
}

// An RBA below six blocks stops before the base initialisation; an image
// short of U + S blocks stops with the eighth area check.
TEST(UlqInitialize, SmallRbaAndShortImage) {
    {
        Ulq t(Small8(), {2043, 5, 0, 1000});
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "RBA area: Number of blocks = 5 is below 6");
        EXPECT_EQ(t.bench.Scheme().BadBlockList(0), nullptr);
    }
    {
        Geometry g = Small8();
        g.imgBlocks = 147;
        Ulq t(g);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Image blks below UBA start plus RBA blocks");
    }
}

// With the image from UBA block 4 the engine programs the control blocks
// as logical blocks D .. D + 5: both lists select those numbers too, beside
// R .. R + 5.
TEST(UlqInitialize, ControlBlocksSelectedUnderTheNumbersTheEngineUses) {
    Ulq t(Small8(), {1900, 148, 4, 1000});
    for (auto list : {SECTOR_LIST_PROGRAM, SECTOR_LIST_ERASE}) t.bench.Host().SelectAll(list, false);
    const u32 d = t.Create().DataBlocks();
    ASSERT_EQ(d, D - 4);
    for (auto list : {SECTOR_LIST_PROGRAM, SECTOR_LIST_ERASE}) {
        SCOPED_TRACE(int(list));
        for (u32 b = d; b < R + 6; ++b) EXPECT_TRUE(t.bench.Host().Selected(list, b)) << b;
        EXPECT_FALSE(t.bench.Host().Selected(list, d - 1));
        EXPECT_FALSE(t.bench.Host().Selected(list, R + 6));
    }
}

TEST(UlqLifecycle, RegistrationConsoleLinesAndBuffers) {
    const schemebench::Registration r = schemebench::RegisteredAs(kUlq);
    EXPECT_EQ(r.name, "Samsung GBBM2.2 For ULQ File");
    EXPECT_EQ(r.file, "..\\BBMgr_GBBM2_ULQ_RFS121.cpp");

    Ulq t(Small8());
    sim::console::Clear();
    t.Create();
    EXPECT_EQ(sim::console::Text().rfind("BBMgr_GBBM2_ULQ_RFS121::ctor\n", 0), 0u);
    t.bench.PowerUp(Lists({500}));
    EXPECT_GT(t.bench.Host().LiveAllocations(), 0u);
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM2_ULQ_RFS121: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
}
