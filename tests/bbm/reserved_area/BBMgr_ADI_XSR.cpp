// Scheme "XSR with ADI solution": the boot area and its skip translation,
// the control blocks and replacements of the worked socket, the one-sector
// maps and the shared empty map, the large pages with the bus-dependent
// 3-byte code, the guarded partition list, Initialize's checks and list 1
// edits, and the lifecycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Gbbm22Bench.h"
#include "codes/XsrSectorEcc.h"
#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/Gbbm22Scheme.h"
#include "sim/ose/Console.h"

using namespace gbbm2test;
using gbbm22test::Lists;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

constexpr u32 kAdi = 0xac;
constexpr u32 N = 2048, R = 1968, S = 80, L = 100;
constexpr const char* kFormat = "Partition Table Format start size";
constexpr const char* kBootBlocks = "BootCode SizeBlock";

struct Settings {
    u32 rbaStart = R, rbaBlocks = S, unlockedStart = L, bootBlocks = 4;
    u32 sets = 2;  // partition sets 1 .. sets present
};

void SetAdiSettings(sim::SimHost& host, const Settings& a) {
    host.SetSetting("Unlocked area: Start block", a.unlockedStart);
    host.SetSetting("RBA area: Start block", a.rbaStart);
    host.SetSetting("RBA area: Number of blocks", a.rbaBlocks);
    host.SetSetting(kBootBlocks, a.bootBlocks);
    host.SetSetting(kFormat, 0);
    for (u32 k = 0; k < a.sets; ++k) {
        const std::string n = "Partition " + std::to_string(k + 1) + " ";
        host.SetSetting(n + "ID", 0x10 + k);
        host.SetSetting(n + "Attribute", k);
        host.SetSetting(n + "Start", 8 + 100 * k);
        host.SetSetting(n + "Length", 100);
    }
}

struct Adi : gbbm22test::V22SchemeBench {
    explicit Adi(Geometry g = Geometry{}, Settings a = {}) : V22SchemeBench(g, kAdi) { SetAdiSettings(bench.Host(), a); }
    // The event log from first on as one text (split lines joined).
    std::string LogText(size_t first = 0) const {
        std::string all;
        for (const std::string& l : bench.LogSince(first)) all += l;
        return all;
    }
};

Bytes Head(const Bytes& b, size_t at, size_t n) {
    return Bytes(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + n));
}
Bytes Built(const u8* page, const Geometry& g) {
    const Bytes b = PageBytes(page, g.PageBytes());
    return g.width == 16 ? Swapped(b) : b;
}
std::array<u8, 3> Code(const u8* sector, u32 wordSize) {
    std::array<u8, 3> e{};
    GetEccForBus(sector, e.data(), wordSize);
    return e;
}

// The worked socket, in the order the bench reports it.
const std::vector<u32> kWorked = {3, 50, 150, 1968, 1970, 2047, 60};

}  // namespace

// Control blocks, replacements and maps of the worked socket; boot-area
// and RBA bad blocks stand in no map.
TEST(AdiSocket, WorkedSocket) {
    Adi t;
    Gbbm22Scheme& s = t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists(kWorked)).badBlocksRead, 0u);
    const gbbm::ControlBlocks& c = s.Control(0);
    EXPECT_EQ(std::make_tuple(c.blank1_blk, c.blank2_blk, c.first_upcb_blk, c.second_upcb_blk, c.first_lpcb_blk,
                              c.second_lpcb_blk),
              std::make_tuple(1969u, 1971u, 1972u, 1973u, 2046u, 2045u));
    std::map<u32, u32> repl;
    for (u32 j = 0; j < s.BadBlocksListed(0); ++j) repl[s.BadBlockList(0)[j].bad_blk] = s.BadBlockList(0)[j].repl_blk;
    EXPECT_EQ(repl, (std::map<u32, u32>{{3, 0}, {50, 2044}, {60, 2043}, {150, 1974}, {1968, 1968}, {1970, 1970},
                                        {2047, 2047}}));
    const Geometry g;
    EXPECT_EQ(Head(Built(s.KindPage(0, gbbm::kKindUnlockedMap), g), 0, 12),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 150, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Head(Built(s.KindPage(0, gbbm::kKindLockedMap), g), 0, 16),
              (Bytes{0xFE, 0xFC, 0x01, 0x00, 50, 0, 76, 0, 60, 0, 75, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Head(Built(s.KindPage(0, gbbm::kKindLockedHeader), g), 0, 12),
              (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, u8(2045), u8(2045 >> 8)}));
    EXPECT_EQ(Head(Built(s.KindPage(0, gbbm::kKindUnlockedHeader), g), 0, 12),
              (Bytes{'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, u8(1973), u8(1973 >> 8)}));

    // Translation: the boot skip (3 is bad: 3 -> 4), identity with the
    // replacement, the control blocks at R + d.
    EXPECT_EQ(t.bench.Translate(3), (std::array<u32, 4>{4, 3, 3, 3}));
    EXPECT_EQ(t.bench.Translate(50), (std::array<u32, 4>{2044, 50, 50, 50}));
    EXPECT_EQ(t.bench.Translate(150), (std::array<u32, 4>{1974, 150, 150, 150}));
    EXPECT_EQ(t.bench.Translate(151), (std::array<u32, 4>{151, 151, 151, 151}));
    const u32 blocks[] = {1969, 1971, 1972, 1973, 2046, 2045};
    for (u32 d = 0; d < 6; ++d) EXPECT_EQ(t.bench.Translate(R + d)[0], blocks[d]) << d;
    EXPECT_EQ(t.bench.Translate(R + 2)[1], R + 2);
    EXPECT_EQ(CaughtHostError([&] { t.bench.Translate(R + 7); }).code, 40u);
    EXPECT_EQ(s.NumBlocksProgGet(), R + 6);
    EXPECT_EQ(s.NumBlocksReadGet(), R + 6);
    EXPECT_EQ(t.bench.LogLines("too many bad blocks").size(), 0u);
}

// "BootCode SizeBlock" 6: bad 2 and 5 place blocks 0-5 at 0, 1, 3, 4, 6, 7;
// a third bad block below 8 rejects the socket with the boot-area line
// (through the splitter), socket number 4 - i and "need:2" whatever the count.
TEST(AdiBootArea, SkipAndRejection) {
    Settings a;
    a.bootBlocks = 6;
    {
        Adi t(Geometry{}, a);
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists({}, {2, 5})).badBlocksRead, 0u);
        std::vector<u32> placed;
        for (u32 log = 0; log < 6; ++log) placed.push_back(t.bench.Translate(log)[1]);
        EXPECT_EQ(placed, (std::vector<u32>{0, 1, 3, 4, 6, 7}));
        EXPECT_EQ(t.bench.Translate(5)[0], 5u);
        EXPECT_TRUE(t.bench.Host().DutFails().empty());
        // The boot skip does not count block 0.
        EXPECT_EQ(t.bench.Translate(1)[1], 1u);
    }
    for (const std::vector<u32>& bad : {std::vector<u32>{2, 5, 7}, std::vector<u32>{1, 3, 6, 40}}) {
        Adi t(Geometry{}, a);
        t.Create();
        const size_t first = t.bench.Host().EventLog().size();
        EXPECT_EQ(t.bench.PowerUp(Lists({}, {}, bad)).badBlocksRead, 0u);
        EXPECT_NE(t.LogText(first).find("There are too many bad blocks in BootLoader Area on the device need:2 "
                                        "blocks of padding on DUT2 \n"),
                  std::string::npos);
        EXPECT_EQ(t.bench.Host().LongEventLines(), 0u);
        ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
        EXPECT_EQ(t.bench.Host().DutFails()[0].mask, 1u << 2);
    }
    {
        // The last socket rejected: the scan fails and no page is built.
        Adi t(Geometry{}, a);
        t.bench.Host().SetDutsInUse(0x1);
        Gbbm22Scheme& s = t.Create();
        EXPECT_EQ(t.bench.PowerUp(Lists({2, 5, 7})).badBlocksRead, 1u);
        EXPECT_TRUE(AllFF(s.KindPage(0, gbbm::kKindUnlockedHeader), t.PageBytes()));
    }
}

// Initialize: the console line, the partition line, the two event-log
// lines, then list 1 only: B .. 7 off, R .. R + 5 on, R + 6 .. N - 1 off.
TEST(AdiInitialize, LinesAndListOneEdits) {
    Adi t;
    sim::console::Clear();
    t.Create();
    const std::string console = sim::console::Text();
    EXPECT_NE(console.find("BBMgr_ADI_XSR::Initialize\nm_partition_num = 2\n"), std::string::npos) << console;
    EXPECT_EQ(t.bench.LogLines("m_usRBAStartNo"),
              std::vector<std::string>{"m_usRBAStartNo=1968, m_usRBABlkAmount=80 m_dwBootLoaderBlks = 4"});
    EXPECT_EQ(t.bench.LogLines("m_UnlockedAreaStartBlk"), std::vector<std::string>{"m_UnlockedAreaStartBlk=100"});
    std::vector<std::tuple<u32, u32, u32>> sets;
    for (const sim::SelectionCall& c : t.bench.Host().SelectionCalls())
        if (c.set) sets.emplace_back(c.list, c.sector, c.value);
    std::vector<std::tuple<u32, u32, u32>> expected;
    for (u32 b = 4; b < 8; ++b) expected.emplace_back(1, b, 0);
    for (u32 b = R; b < R + 6; ++b) expected.emplace_back(1, b, 1);
    for (u32 b = R + 6; b < N; ++b) expected.emplace_back(1, b, 0);
    EXPECT_EQ(sets, expected);
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
}

// The five checks in order, then the image that must end with the RBA; an
// RBA below six blocks stops before the base initialisation.
TEST(AdiInitialize, ChecksInOrder) {
    const struct {
        Settings a;
        u32 imgBlocks;
        const char* message;
    } cases[] = {
        {{R, S, L, 4}, N + 1, "Image blks exceed device blks"},
        {{R + 1, S, L, 4}, N, "RBA area exceeds device size."},
        {{R, S, 7, 4}, N, "Start of second partition is below UBA start"},
        {{R, S, R, 4}, N, "Start of second partition overlaps with RBA area"},
        {{R, S, L, 8}, N, "bootloader block size overlaps with XSR area"},
        {{R, S, L, 4}, N - 1, "Image blks differ from RBA start plus RBA blocks"},
        {{R - 1, S, L, 4}, N, "Image blks differ from RBA start plus RBA blocks"},
        {{N - 5, 5, L, 4}, N, "RBA area: Number of blocks = 5 is below 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Geometry g;
        g.imgBlocks = c.imgBlocks;
        g.devBlocks = std::max(g.devBlocks, c.imgBlocks - 1);
        Adi t(g, c.a);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.message);
        EXPECT_TRUE(t.bench.Host().SelectionCalls().empty());
    }
}

// No "Partition 1 ID": an empty table of version 0x00010000 and no read of
// the format setting; three sets and "Partition 4 Start" absent: three.
TEST(AdiPartitions, GuardedCountIsTheSetsRead) {
    for (u32 sets : {0u, 3u}) {
        SCOPED_TRACE(sets);
        Settings a;
        a.sets = sets;
        Adi t(Geometry{}, a);
        if (sets == 3) t.bench.Host().RemoveSetting("Partition 3 Length");
        Gbbm22Scheme& s = t.Create();
        t.bench.PowerUp({});
        const u32 entries = sets == 3 ? 2 : 0;
        EXPECT_EQ(s.PartitionEntries(), entries);
        EXPECT_EQ(t.bench.LogLines("Partition info number is"),
                  std::vector<std::string>{"Partition info number is " + std::to_string(entries) + " \n"});
        EXPECT_EQ(t.bench.Host().SettingReads(kFormat), entries);
        Bytes table{'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x00, 0x01, 0x00, u8(entries), 0, 0, 0};
        for (u32 k = 0; k < entries; ++k)
            for (u32 v : {0x10 + k, k, 8 + 100 * k, 100u})
                for (int b = 0; b < 4; ++b) table.push_back(u8(v >> (8 * b)));
        table.push_back(0xFF);
        EXPECT_EQ(Head(Built(s.KindPage(1, gbbm::kKindBlank), Geometry{}), 0, table.size()), table);
    }
}

// Large pages on this device and on 1024 words: the spare of every kind
// (and of the shared empty map) carries the 3-byte code of the bus before
// the swap; the UPCB page 0 [K0 K0 BL BL] and page 1 [K3 K3 K5 K5], the LPCB
// page 0 [K2 K2 K1 K1] and page 1 [K4 K4 K5 K5]; the blank blocks in mode 0,
// the partners and every later page blank.
TEST(AdiLargePages, SparesAndEveryPage) {
    for (const Geometry& base : {Geometry{}, Wide16(), Device(2048, 64, 8)}) {
        SCOPED_TRACE(std::to_string(base.mainWords) + "x" + std::to_string(base.width));
        Geometry g = base;
        g.pagesPerBlock = 4;
        Adi t(g);
        Gbbm22Scheme& s = t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists(kWorked, {}, {500, 1000})).badBlocksRead, 0u);
        const u32 main = t.MainBytes(), P = t.PageBytes();
        for (u8 kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(int(kind));
            const Bytes built = Built(s.KindPage(2, kind), g);
            const auto e = Code(built.data(), g.WordBytes());
            EXPECT_EQ(Head(built, main, 16), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2],
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
            EXPECT_TRUE(AllFF(built.data() + main + 16, P - main - 16));
        }
        // The shared empty map K5 as the buffer holds it: its sector and its
        // spare group, with the code of the sector as built.
        Bytes k5(P, 0xFF);
        {
            Bytes built(P, 0xFF);
            std::memcpy(built.data(), gbbm::kMapSignature, 4);
            const auto e = Code(built.data(), g.WordBytes());
            const u8 group[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2],
                                  0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            std::memcpy(built.data() + main, group, 16);
            k5 = g.width == 16 ? Swapped(built) : built;
        }
        gbbm22test::ExpectSixBlocksOfLargePages(t, R, [&](u32 d, u32 page, int i) {
            auto k = [&](u8 kind) { return s.KindPage(i, kind); };
            std::array<const u8*, 4> src{};
            if (d == 2) src = page == 0 ? decltype(src){k(0), k(0), nullptr, nullptr}
                                        : decltype(src){k(3), k(3), k5.data(), k5.data()};
            if (d == 4) src = page == 0 ? decltype(src){k(2), k(2), k(1), k(1)}
                                        : decltype(src){k(4), k(4), k5.data(), k5.data()};
            Bytes out(P, 0xFF);
            for (u32 n = 0; n < 4; ++n) {
                if (!src[n]) continue;
                std::memcpy(out.data() + 512 * n, src[n], 512);
                std::memcpy(out.data() + main + 16 * n, src[n] + main, 16);
            }
            return out;
        });
        EXPECT_EQ(CaughtHostError([&] { t.ControlPage(R + 2, g.pagesPerBlock); }).code, 40u);
    }
}

// 127 listed bad blocks are served; 128 reject the socket with the map line.
TEST(AdiMaps, AtMost127BadBlocksPerSocket) {
    Settings a;
    a.rbaStart = 1848;
    a.rbaBlocks = 200;
    for (u32 count : {127u, 128u}) {
        SCOPED_TRACE(count);
        Adi t(Geometry{}, a);
        t.Create();
        std::vector<u32> bad;
        for (u32 k = 0; k < count; ++k) bad.push_back(200 + k);
        EXPECT_EQ(t.bench.PowerUp(Lists({}, {}, {}, bad)).badBlocksRead, 0u);
        const auto lines = t.bench.LogLines("Map table is too small");
        if (count == 127)
            EXPECT_TRUE(lines.empty());
        else
            EXPECT_EQ(lines, std::vector<std::string>{"Map table is too small for 128 blocks on DUT4 \n"});
    }
}

// Small pages: the LPCB of an 8-bit 512-word device carries the header,
// the table and the map, the spare of kind 2 the page address of the last
// block; a 16-bit one the doubled pages.
TEST(AdiSmallPages, LpcbPages) {
    for (const Geometry& base : {Small8(), Device(512, 16, 16)}) {
        SCOPED_TRACE(int(base.width));
        Adi t(base);
        Gbbm22Scheme& s = t.Create();
        t.bench.PowerUp({});
        const PageAnswer p0 = t.ControlPage(R + 4, 0);
        EXPECT_EQ(p0.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(Head(Built(p0.data[3], base), 0, 8), (Bytes{'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'}));
        if (base.width == 8) {
            EXPECT_EQ(p0.data[3], s.KindPage(3, gbbm::kKindLockedHeader));
            EXPECT_EQ(t.ControlPage(R + 4, 2).data[1], s.KindPage(1, gbbm::kKindBlank));
            EXPECT_EQ(t.ControlPage(R + 4, 4).data[1], s.KindPage(1, gbbm::kKindLockedMap));
            const u32 a = (N - 1) * 64;
            EXPECT_EQ(Slice(p0.data[3], 512, 3), (Bytes{u8(a), u8(a >> 8), u8(a >> 16)}));
        } else {
            EXPECT_EQ(Slice(p0.data[3], 512, 512), Slice(p0.data[3], 0, 512));
            EXPECT_EQ(t.ControlPage(R + 4, 4).mode, DATA_MODE_IMAGE);
        }
    }
}

TEST(AdiLifecycle, RegistrationAndBuffers) {
    const schemebench::Registration r = schemebench::RegisteredAs(kAdi);
    EXPECT_EQ(r.name, "XSR with ADI solution");
    EXPECT_EQ(r.file, "..\\BBMgr_ADI_XSR.cpp");
    Adi t;
    t.Create();
    t.bench.PowerUp(Lists({500}));
    EXPECT_EQ(sim::console::Text().find(" m_first_UPCB_blk[0] = 1970 m_first_LPCB_blk[0] = 2047\n") !=
                  std::string::npos,
              true);
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_ADI_XSR: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
}
