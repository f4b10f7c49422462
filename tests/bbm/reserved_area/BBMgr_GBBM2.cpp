// Scheme "Samsung GBBM2": the worked socket on small pages (8-bit) and on
// 2048 + 64-byte pages (16-bit), its page tables, the area checks in order,
// socket rejections, the page sizes it refuses, and its lifecycle.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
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

constexpr u32 D = 1900;  // 2048 image blocks - 148 RBA blocks

// A bench with the worked areas (or others); imageBlocks of a pattern image.
struct Gbbm2 : AreaSchemeBench<Gbbm2Scheme, kGbbm2> {
    explicit Gbbm2(Geometry g, Areas a = {}, u32 imageBlocks = 0) : AreaSchemeBench(g, imageBlocks) {
        SetAreas(bench.Host(), a);
    }
};

// Header bytes 0-11 as built: tag, version 1, partner (little-endian).
Bytes HeaderStart(const char* tag, u32 partner) {
    Bytes b(tag, tag + 8);
    for (u8 v : {u8(1), u8(0), u8(partner), u8(partner >> 8)}) b.push_back(v);
    return b;
}

class WorkedSocket : public ::testing::TestWithParam<Geometry> {};

}  // namespace

// Control blocks, replacements, headers, maps and translation of the worked
// socket on DUT index 0; the other sockets have no bad block.
TEST_P(WorkedSocket, ControlBlocksHeadersMapsAndTranslation) {
    Gbbm2 t(GetParam());
    Gbbm2Scheme& s = t.Create();
    const bool wide = GetParam().width == 16;
    EXPECT_EQ(t.bench.PowerUp({kWorkedBad, {}, {}, {}}).badBlocksRead, 0u);
    EXPECT_EQ(s.DataBlocks(), D);
    EXPECT_EQ(s.NumBlocksProgGet(), D + 3);
    EXPECT_EQ(s.NumBlocksReadGet(), D);

    const std::map<u32, u32> expectedRepl = {{5, 2045}, {1200, 1903}, {1900, 1900}, {2047, 2047}, {500, 2044}};
    std::map<u32, u32> repl;
    for (u32 j = 0; j < s.BadBlocksListed(0); ++j) repl[s.BadBlockList(0)[j].bad_blk] = s.BadBlockList(0)[j].repl_blk;
    EXPECT_EQ(repl, expectedRepl);

    struct Blocks {
        u32 lpcb, upcb1, upcb2;
    };
    const Blocks expected[4] = {{2046, 1901, 1902}, {2047, 1900, 1901}, {2047, 1900, 1901}, {2047, 1900, 1901}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("DUT " + std::to_string(i));
        const gbbm::ControlBlocks& c = s.Control(i);
        EXPECT_EQ(c.first_lpcb_blk, expected[i].lpcb);
        EXPECT_EQ(c.first_upcb_blk, expected[i].upcb1);
        EXPECT_EQ(c.second_upcb_blk, expected[i].upcb2);
        EXPECT_EQ(t.bench.Translate(D), (std::array<u32, 4>{1901, 1900, 1900, 1900}));
        auto built = [&](u8 kind, u32 n) {
            const Bytes b = PageBytes(s.KindPage(i, kind), 12 + (n > 12 ? n - 12 : 0));
            return wide ? Swapped(Bytes(b.begin(), b.begin() + n)) : Bytes(b.begin(), b.begin() + n);
        };
        EXPECT_EQ(built(gbbm::kKindUnlockedHeader, 12), HeaderStart("ULOCKPCH", expected[i].upcb2));
        EXPECT_EQ(built(gbbm::kKindLockedHeader, 12), HeaderStart("LOCKPCHD", expected[i].lpcb));
        const Bytes ubmp =
            i == 0 ? Bytes{0xFE, 0xFC, 0x01, 0x00, 0xB0, 0x04, 0x03, 0x00} : Bytes{0xFE, 0xFC, 0x01, 0x00};
        const Bytes lbmp = i == 0 ? Bytes{0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x91, 0x00, 0xF4, 0x01, 0x90, 0x00}
                                  : Bytes{0xFE, 0xFC, 0x01, 0x00};
        EXPECT_EQ(built(gbbm::kKindUnlockedMap, u32(ubmp.size())), ubmp);
        EXPECT_EQ(built(gbbm::kKindLockedMap, u32(lbmp.size())), lbmp);
        EXPECT_TRUE(AllFF(s.KindPage(i, gbbm::kKindUnlockedMap) + ubmp.size(), t.MainBytes() - u32(ubmp.size())));
        EXPECT_TRUE(AllFF(s.KindPage(i, gbbm::kKindLockedMap) + lbmp.size(), t.MainBytes() - u32(lbmp.size())));
        EXPECT_TRUE(AllFF(s.KindPage(i, gbbm::kKindUnlockedHeader) + 20, t.MainBytes() - 20));
        EXPECT_TRUE(AllFF(s.KindPage(i, gbbm::kKindBlank), t.MainBytes()));
    }

    // Data blocks: a block bad on one socket moves there only.
    EXPECT_EQ(t.bench.Translate(5), (std::array<u32, 4>{2045, 5, 5, 5}));
    EXPECT_EQ(t.bench.Translate(500), (std::array<u32, 4>{2044, 500, 500, 500}));
    EXPECT_EQ(t.bench.Translate(1200), (std::array<u32, 4>{1903, 1200, 1200, 1200}));
    EXPECT_EQ(t.bench.Translate(D - 1), (std::array<u32, 4>{D - 1, D - 1, D - 1, D - 1}));
    EXPECT_EQ(t.bench.Translate(D + 1), (std::array<u32, 4>{1902, 1901, 1901, 1901}));
    EXPECT_EQ(t.bench.Translate(D + 2), (std::array<u32, 4>{2046, 2047, 2047, 2047}));
    for (u32 log : {D + 3, D + 4}) EXPECT_EQ(CaughtHostError([&] { t.bench.Translate(log); }).code, 40u) << log;
}

// Which page every socket gets in each control block: kinds, the blank
// page, image data and (on large pages) the composites.
TEST_P(WorkedSocket, ControlPagesServed) {
    Geometry g = GetParam();
    g.pagesPerBlock = 8;  // a smaller image; still pages past the map's first
    Gbbm2 t(g, {}, D + 3);
    Gbbm2Scheme& s = t.Create();
    t.bench.PowerUp({kWorkedBad, {}, {}, {}});
    const bool large = GetParam().mainWords == 1024;
    const gbbm::PageLayout layout = s.Layout();
    const u32 pages = g.pagesPerBlock;

    for (u32 d = 0; d < 3; ++d)
        for (u32 page = 0; page < pages; ++page) {
            SCOPED_TRACE("D + " + std::to_string(d) + " page " + std::to_string(page));
            const PageAnswer a = t.bench.PageData(D + d, page);
            const u8* image = t.bench.ImagePage(D + d, page);
            if (d == 2 && !large && (page == 2 || page == 3)) {
                EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
                for (u8* p : a.data) EXPECT_EQ(p, image);
                continue;
            }
            EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
            for (int i = 0; i < 4; ++i) {
                Bytes expected(t.PageBytes(), 0xFF);
                auto kind = [&](u8 k) { return s.KindPage(i, k); };
                if (!large) {
                    if (d == 0 && page != 2 && page != 3)
                        expected = PageBytes(kind(page < 2 ? gbbm::kKindUnlockedHeader : gbbm::kKindUnlockedMap),
                                             t.PageBytes());
                    if (d == 2) expected = PageBytes(kind(page < 2 ? gbbm::kKindLockedHeader : gbbm::kKindLockedMap),
                                                     t.PageBytes());
                } else if (d != 1 && page < 2) {
                    const bool locked = d == 2;
                    if (page == 1)
                        gbbm::ComposeMap(expected.data(), layout,
                                         kind(locked ? gbbm::kKindLockedMap : gbbm::kKindUnlockedMap));
                    else if (locked)
                        gbbm::ComposeHeaderOverImage(expected.data(), layout, kind(gbbm::kKindLockedHeader), image);
                    else
                        gbbm::ComposeHeader(expected.data(), layout, kind(gbbm::kKindUnlockedHeader));
                }
                ASSERT_EQ(PageBytes(a.data[size_t(i)], t.PageBytes()), expected) << "DUT " << i;
            }
        }
    // The UBMP repeats to the last page of UPCB#1 on small pages.
    if (!large) {
        EXPECT_EQ(t.bench.PageData(D, pages - 1).data[0], s.KindPage(0, gbbm::kKindUnlockedMap));
    }
    // Data blocks come straight from the window.
    EXPECT_EQ(t.bench.PageData(7, 3).data[0], t.bench.ImagePage(7, 3));
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(D, pages + 1); }).code, 40u);
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(D + 4, 0); }).code, 40u);
}

INSTANTIATE_TEST_SUITE_P(Geometries, WorkedSocket,
                         ::testing::Values(Small8(), Device(512, 16, 16), Wide16()),
                         [](const auto& info) {
                             return std::to_string(info.param.mainWords) + "x" + std::to_string(info.param.width);
                         });

// The spare of each kind as built: the small-page spare on 8 bits, 0xFF on
// a 16-bit bus with 512 words, the large-page spare on 1024 words.
TEST(Gbbm2Spares, PerPageSizeAndBus) {
    const struct {
        Geometry g;
        Bytes kind0, kind4;  // the first spare bytes as built (ECC bytes left out)
    } cases[] = {
        {Small8(), {0x00, 0xDB, 0x01, 0xFE, 0xFF, 0xFF}, {0xFE, 0xFF, 0xFF}},
        {Device(512, 16, 16), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {Wide16(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.g.mainWords) + "x" + std::to_string(c.g.width));
        Gbbm2 t(c.g);
        Gbbm2Scheme& s = t.Create();
        t.bench.PowerUp({});
        const u32 main = t.MainBytes();
        auto spare = [&](u8 kind, size_t n) {
            const Bytes b = PageBytes(s.KindPage(1, kind) + main, t.PageBytes() - main);
            const Bytes built = c.g.width == 16 ? Swapped(b) : b;
            return Bytes(built.begin(), built.begin() + std::ptrdiff_t(n));
        };
        EXPECT_EQ(spare(gbbm::kKindUnlockedHeader, c.kind0.size()), c.kind0);
        EXPECT_EQ(spare(gbbm::kKindLockedMap, c.kind4.size()), c.kind4);
        if (c.g.width == 8) {
            EccGen3(s.KindPage(1, gbbm::kKindUnlockedHeader), false);
            EXPECT_EQ(spare(gbbm::kKindUnlockedHeader, 9), (Bytes{0x00, 0xDB, 0x01, 0xFE, 0xFF, 0xFF, ecc_gen[0],
                                                                  ecc_gen[1], ecc_gen[2]}));
        }
    }
}

// Initialize's event-log lines, and the control blocks selected on both
// host lists whatever the host had.
TEST(Gbbm2Initialize, LinesAndHostLists) {
    Gbbm2 t(Small8());
    t.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    t.Create();
    EXPECT_EQ(t.bench.LogLines("m_"), (std::vector<std::string>{"m_usRBAStartNo=1900, m_usRBABlkAmount=148",
                                                                 "m_usUBAStartNo=0", "m_UnlockedAreaStartBlk=1000"}));
    std::vector<std::tuple<u32, u32, u32>> calls;
    for (const sim::SelectionCall& c : t.bench.Host().SelectionCalls())
        if (c.set) calls.emplace_back(c.list, c.sector, c.value);
    const std::vector<std::tuple<u32, u32, u32>> expected = {{1, D, 1},     {0, D, 1},     {1, D + 1, 1},
                                                             {0, D + 1, 1}, {1, D + 2, 1}, {0, D + 2, 1}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    EXPECT_EQ(t.bench.Scheme().NumWordsProgPerPageGet(0, 0), 512u + 16u);
    EXPECT_EQ(t.bench.Scheme().NumWordsReadPerPageGet(0, 0), 512u + 16u);
}

// Before Initialize the spare is programmed only in the control blocks
// (every block is one while D is 0) and never read.
TEST(Gbbm2Initialize, WordCountsBeforeInitialize) {
    Gbbm2 t(Small8());
    BadBlockMgr& s = t.bench.Construct(kGbbm2);
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 512u + 16u);
    EXPECT_EQ(s.NumWordsReadPerPageGet(0, 0), 512u);
}

// The area checks stop Initialize in their order, the first failing one
// named; nothing is selected on the host lists then.
TEST(Gbbm2Initialize, AreaChecksInOrder) {
    ExpectAreaRefusals<Gbbm2>({
        {2049, {}, "Image blks exceed device blks"},
        {2048, {1900, 148, 2048, 2048}, "UBA area exceeds device size."},
        {2048, {1900, 149, 0, 1000}, "RBA area exceeds device size."},
        {2048, {1900, 100, 0, 1000}, "RBA area is not at the end of the device"},
        {2048, {1900, 148, 1950, 1960}, "UBA start block is in RBA area."},
        {2048, {1900, 148, 1900, 1960}, "UBA start block is in RBA area."},
        {2048, {1900, 148, 10, 5}, "Start of second partition is below UBA start"},
        {2048, {1900, 148, 0, 1900}, "Start of second partition overlaps with RBA area"},
        // Sums that would wrap in 32 bits are refused, and so is an image
        // shorter than the UBA start and the RBA (D would wrap).
        {2048, {0xFFFFFF00u, 0x900, 0, 1000}, "RBA area exceeds device size."},
        {100, {1900, 148, 0, 1000}, "Image blks below UBA start plus RBA blocks"},
        {147, {1900, 148, 0, 1000}, "Image blks below UBA start plus RBA blocks"},
    });
    // The smallest image that passes: exactly U + S blocks, no data block.
    Geometry g = Small8();
    g.imgBlocks = 148 + 4;
    Gbbm2 t(g, {1900, 148, 4, 1000});
    EXPECT_EQ(t.Create().DataBlocks(), 0u);
}

TEST(Gbbm2Initialize, MissingSettingsAndAnRbaBelowThreeBlocks) {
    for (const char* name : {"Unlocked area: Start block", "RBA area: Number of blocks", "RBA area: Start block",
                             "UBA area: Start block", "OS: Start block", "OS: Number of blocks"}) {
        Gbbm2 t(Small8());
        t.bench.Host().RemoveSetting(name);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u) << name;
        EXPECT_EQ(e.message, std::string("Missing parameter: ") + name);
    }
    // Stopped before the base initialisation (no "Spare Area settings" line,
    // no list): S - 3 would wrap to a room of every block.
    for (u32 blocks : {0u, 2u}) {
        Gbbm2 t(Small8(), {2046, blocks, 0, 1000});
        t.bench.Host().SetSetting("Spare area", 1);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "RBA area: Number of blocks = " + std::to_string(blocks) + " is below 3");
        EXPECT_TRUE(t.bench.LogLines("Spare Area settings").empty());
        EXPECT_EQ(t.bench.Scheme().BadBlockList(0), nullptr);
    }
    // Three blocks are only the control blocks: no room for a bad block.
    Gbbm2 t(Small8(), {2045, 3, 0, 1000});
    t.Create();
    t.bench.PowerUp({});
    EXPECT_EQ(t.Scheme().Control(0).first_lpcb_blk, 2047u);
    EXPECT_EQ(t.Scheme().Control(0).second_upcb_blk, 2046u);
}

// More than 127 listed blocks: the map line names the count and DUT index
// + 1, and only that socket is failed; its pages stay unbuilt.
TEST(Gbbm2Rejections, MapTableTooSmall) {
    for (int dut : {0, 2}) {
        Gbbm2 t(Small8(), {1908, 140, 0, 1000});
        Gbbm2Scheme& s = t.Create();
        BadLists bad;
        for (u32 b = 10; b < 138; ++b) bad[size_t(dut)].push_back(b);
        EXPECT_EQ(t.bench.PowerUp(bad).badBlocksRead, 0u);
        EXPECT_EQ(t.bench.LogLines("Map table"),
                  (std::vector<std::string>{"Map table is too small for 128 blocks on DUT" + std::to_string(dut + 1) +
                                            " \n"}));
        EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, u8(1u << dut), 0, 1}}));
        EXPECT_TRUE(AllFF(s.KindPage(dut, gbbm::kKindUnlockedHeader), t.PageBytes()));
        EXPECT_TRUE(AllFF(s.KindPage(dut, gbbm::kKindLockedMap), t.PageBytes()));
        EXPECT_EQ(s.KindPage(dut ^ 1, gbbm::kKindLockedMap)[0], 0xFE);
    }
    // When the host answers that no socket is left, power-up says so.
    Gbbm2 t(Small8(), {1908, 140, 0, 1000});
    t.Create();
    t.bench.Host().ScriptDutFailAnswers({0});
    BadLists bad;
    for (u32 b = 10; b < 138; ++b) bad[0].push_back(b);
    EXPECT_EQ(t.bench.PowerUp(bad).badBlocksRead, 1u);
}

// The scheme's own guard on the RBA room, behind the base check: its line
// shows the listed count itself.
TEST(Gbbm2Rejections, ReservedBlockArrayTooSmall) {
    Gbbm2 t(Small8(), {2038, 10, 0, 1000});
    Gbbm2Scheme& s = t.Create();
    s.NewDevicesNotify();
    for (u32 b = 10; b < 20; ++b) s.ReportBadBlock(0x4, b);  // the list keeps room + 1 = 8
    EXPECT_EQ(s.CalculateReplacementBlks(), 0u);
    EXPECT_EQ(t.bench.LogLines("Reserved"),
              (std::vector<std::string>{"Reserved block array too small, need:8 blocks on DUT3 \n"}));
    EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x4, 0, 1}}));
    t.bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(s.CalculateReplacementBlks(), 1u);
}

// Page sizes without pages stop power-up with 552 before any page is built.
TEST(Gbbm2PageSizes, RefusedAtPowerUp) {
    const struct {
        Geometry g;
        const char* message;
        const char* console;
    } cases[] = {
        {Device(256, 8, 16), "Under development.", ""},
        {Device(2048, 64, 16), "Under development.", ""},
        {Device(2048, 64, 8), "Under development.", ""},
        {Device(1024, 32, 8), "Not defined spare area.", "m_page_size = 1024\n"},
        {Device(4096, 128, 8), "Not defined spare area.", "m_page_size = 4096\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.g.mainWords) + "x" + std::to_string(c.g.width));
        Gbbm2 t(c.g);
        Gbbm2Scheme& s = t.Create();
        sim::console::Clear();
        const sim::HostError e = CaughtHostError([&] { t.bench.PowerUp(BadLists{std::vector<u32>{5}, {}, {}, {}}); });
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(sim::console::Text(), c.console);
        EXPECT_TRUE(AllFF(s.KindPage(0, gbbm::kKindUnlockedHeader), t.PageBytes()));
        // And so is a control page asked for anyway.
        t.bench.SetPatternImage(1);
        ImagePageInfo window = t.bench.Window(0, 1);
        EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(D + 2, 0, window); }).message, c.message);
    }
}

TEST(Gbbm2Lifecycle, RegistrationDestructorAndBuffers) {
    schemebench::ExpectRegisteredAs(kGbbm2, "Samsung GBBM2");

    Gbbm2 t(Small8());
    t.Create();
    t.bench.PowerUp({kWorkedBad, {}, {}, {}});
    EXPECT_GT(t.bench.Host().LiveAllocations(), 0u);
    t.Create();  // a second Initialize replaces its buffers
    sim::console::Clear();
    t.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_GBBM2: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(t.bench.Host().DoubleFrees(), 0u);

    // Stopped halfway through Initialize: the destructor still frees.
    Gbbm2 stopped(Small8());
    stopped.bench.Host().RemoveSetting("OS: Number of blocks");
    CaughtHostError([&] { stopped.Create(); });
    stopped.bench.Destroy();
    EXPECT_EQ(stopped.bench.Host().LiveAllocations(), 0u);
}
