// Scheme "Samsung PocketMory Filesystem" on the scheme bench: banks and the
// plane factor from partition 1's Option, the gaps taken off list 1, the
// block maps (TOC, pairs, reserved-block replacements, the VFL block), the
// VFL context and flag pages with their spare, blank pages, the limits a
// job must respect, and the sockets refused.
#include "reserved_area/BBMgr_SAM_PocketMory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SchemeBench.h"
#include "codes/PocketMoryPageCode.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::PageAnswer;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;
using Scheme = BBMgr_SAMSUNG_Pocketmory;

namespace {

constexpr u32 kId = 0x6f;

struct Partition {
    u32 start, end, length, option;
};
using Layout = std::array<Partition, 7>;

// The worked device's partitions.
const Layout kWorked = {{{1, 9, 9, 0},
                         {10, 19, 5, 0},
                         {20, 59, 20, 0},
                         {60, 99, 30, 0},
                         {100, 103, 1, 0},
                         {104, 299, 0, 0},
                         {300, 2047, 1200, 0}}};

// Partitions that fit a bank of 512 blocks (up to four banks on 2048).
Layout Banked(u32 option) {
    Layout l = kWorked;
    l[6] = {300, 511, 200, 0};
    l[0].option = option;
    return l;
}

void SetLayout(sim::SimHost& host, const Layout& l) {
    const char* fields[] = {"Start", "End", "Length", "Option"};
    for (u32 n = 0; n < 7; ++n) {
        const u32 v[] = {l[n].start, l[n].end, l[n].length, l[n].option};
        for (int f = 0; f < 4; ++f) host.SetSetting("PocketMory " + std::to_string(n + 1) + " " + fields[f], v[f]);
    }
}

// Four pages per block keep the images small; the layout does not depend on it.
Geometry Pages4(Geometry g = {}) {
    g.pagesPerBlock = 4;
    return g;
}

struct Bench {
    explicit Bench(const Layout& l = kWorked, Geometry g = Pages4(), u32 imageBlocks = 110) : bench(g) {
        SetLayout(bench.Host(), l);
        if (imageBlocks) bench.SetPatternImage(imageBlocks);
    }
    Scheme& Create() {
        bench.Create(kId);
        return bench.SchemeAs<Scheme>();
    }
    Scheme& Powered(const BadLists& bad, u32 expected = 0) {
        Scheme& s = Create();
        EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, expected);
        return s;
    }
    // Logical blocks the map of DUT dut sends elsewhere than themselves.
    std::map<u32, u32> Moved(int dut) {
        std::map<u32, u32> out;
        for (u32 log = 0; log < bench.Geo().devBlocks; ++log) {
            const u32 phys = bench.Translate(log)[size_t(dut)];
            if (phys != log) out[log] = phys;
        }
        return out;
    }
    Bytes Page(u32 blk, u32 page, int dut) {
        const PageAnswer a = bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return a.data[size_t(dut)] ? Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes())
                                   : Bytes{};
    }
    SchemeBench bench;
};

u32 Le16(const Bytes& p, size_t at) { return p[at] | p[at + 1] << 8; }
u32 Le32(const Bytes& p, size_t at) { return Le16(p, at) | Le16(p, at + 2) << 16; }

// A context page read back: the fields a test looks at.
struct Context {
    explicit Context(Bytes page) : p(std::move(page)) {}
    u32 Entry(u32 k) const { return Le16(p, 152 + 2 * k); }
    u32 Count() const { return Le16(p, 144); }
    u32 PlaneCount() const { return Le16(p, 150); }
    u32 VflIndex() const { return Le32(p, 140); }
    Bytes Flags() const { return Bytes(p.begin() + 2008, p.begin() + 2012); }
    // Bitmap bytes that are not 0xFF, by index.
    std::map<u32, u8> BitmapHoles() const {
        std::map<u32, u8> out;
        for (u32 k = 0; k < 256; ++k)
            if (p[1752 + k] != 0xFF) out[k] = p[1752 + k];
        return out;
    }
    std::vector<u32> Entries(u32 n) const {
        std::vector<u32> out;
        for (u32 k = 0; k < n; ++k) out.push_back(Entry(k));
        return out;
    }
    Bytes p;
};

Bytes Code(const u8* data, u32 n) {
    Bytes c(kPocketMoryCodeBytes);
    enc_reg(n, data, c.data());
    return c;
}

// The spare of the scheme's pages built field by field: 0xFF, 0x00, 0xFF,
// 0xFF, the header bytes, each sector's code and a 0x00, the header's code
// and a 0x00, twice.
Bytes ExpectedSpare(const u8* main, u32 mainBytes, u32 spareBytes, u8 k) {
    Bytes s(spareBytes, 0xFF);
    s[1] = 0x00;
    s[8] = k;
    const u32 codes = mainBytes == 2048 ? 16 : 24, header = mainBytes == 2048 ? 48 : 88;
    for (u32 sec = 0; sec < mainBytes / 512; ++sec) {
        const Bytes c = Code(main + 512 * sec, 512);
        std::copy(c.begin(), c.end(), s.begin() + codes + 8 * sec);
        s[codes + 8 * sec + 7] = 0x00;
    }
    Bytes h(512, 0xFF);
    std::copy(s.begin() + 4, s.begin() + header, h.begin());
    const Bytes c = Code(h.data(), 512);
    for (u32 copy = 0; copy < 2; ++copy) {
        std::copy(c.begin(), c.end(), s.begin() + header + 8 * copy);
        s[header + 8 * copy + 7] = 0x00;
    }
    return s;
}

}  // namespace

// ---- Banks and the plane factor ----

TEST(PocketMoryOption, BanksAndPlanes) {
    const struct {
        u32 option, banks, planes;
    } cases[] = {
        {0x00000000, 1, 1}, {0x01000000, 2, 1}, {0x10000000, 2, 1}, {0x11000000, 4, 1},
        {0x00010000, 1, 2}, {0x0F0F0000, 2, 2}, {0xF0000000, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Bench t(Banked(c.option), Pages4(), 1637);
        sim::console::Clear();
        Scheme& s = t.Powered({{{1500}, {}, {}, {}}});
        EXPECT_EQ(s.Banks(), c.banks);
        EXPECT_NE(sim::console::Text().find("m_dwTotBankNum = " + std::to_string(c.banks) + "\n"), std::string::npos);
        // Bank b's context page in logical b x 512 + 100: its bank number and
        // the ten blocks from 300 / p.
        for (u32 b = 0; b < c.banks; ++b) {
            const Bytes page = t.Page(b * 512 + 100, 0, 0);
            EXPECT_EQ(Le32(page, 0), b);
            for (u32 k = 0; k < 65; ++k) EXPECT_EQ(Le16(page, 4 + 2 * k), k < 10 ? 300 / c.planes + k : 0xFFFF) << k;
            EXPECT_EQ(Le16(page, 134), 0u);
            EXPECT_EQ(Le32(page, 136), 0xFFFFFFFFu);
        }
        // 1500 lies in bank 2 of four, bank 1 of two (block 476 there), and
        // past partition 7's data with one bank.
        const u32 bank = 1500 / (2048 / c.banks), x = 1500 % (2048 / c.banks);
        const Context cxt(t.Page(bank * 512 + 100, 0, 0));
        EXPECT_EQ(cxt.Count(), 1u);
        EXPECT_EQ(cxt.Entry(0), x);
        EXPECT_EQ(cxt.PlaneCount(), 1u);  // (1 + 1) / 2 on two planes
    }
}

// With two planes a flag byte covers one block (every second from S(5)) and
// offset 150 holds half the count, rounded up from an odd count.
TEST(PocketMoryOption, TwoPlanesFlagsAndHalfCount) {
    Layout l = kWorked;
    l[0].option = 0x00010000;
    Bench t(l);
    t.Powered({{{60, 61, 62, 63, 101, 102}, {}, {}, {}}});
    const Bytes page = t.Page(100, 0, 0);
    const Context cxt(page);
    // 60 to 63 listed, 102 a flag: five; 101 is not a candidate block.
    EXPECT_EQ(cxt.Count(), 5u);
    EXPECT_EQ(cxt.PlaneCount(), 3u);
    EXPECT_EQ(cxt.Flags(), (Bytes{0x00, 0x01, 0xFF, 0xFF}));
    EXPECT_EQ(cxt.Entries(5), (std::vector<u32>{60, 61, 62, 63, 0}));
}

// ---- The worked device ----

TEST(PocketMoryMaps, WorkedDevice) {
    Bench t;
    t.Powered({{{10, 11, 60, 300, 1700, 2047}, {}, {}, {}}});
    EXPECT_EQ(t.Moved(0), (std::map<u32, u32>{{10, 12}, {60, 104}, {300, 105}}));
    const Bytes page = t.Page(100, 0, 0);
    const Context cxt(page);
    EXPECT_EQ(cxt.Count(), 4u);
    EXPECT_EQ(cxt.PlaneCount(), 4u);
    EXPECT_EQ(cxt.Entries(5), (std::vector<u32>{60, 300, 1700, 2047, 0}));
    EXPECT_EQ(cxt.BitmapHoles(), (std::map<u32, u8>{{0, 0xFE}, {4, 0xFB}, {26, 0xF7}, {31, 0xFE}}));
    EXPECT_EQ(cxt.Flags(), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(cxt.VflIndex(), 3u);
    // Past the context the main area is 0x00; the spare guards it.
    EXPECT_TRUE(std::all_of(page.begin() + 2012, page.begin() + 4096, [](u8 b) { return b == 0; }));
    EXPECT_EQ(Bytes(page.begin() + 4096, page.end()), ExpectedSpare(page.data(), 4096, 128, 0x00));
}

// A socket without bad blocks: every reserved block good (entry 0), counts
// 0, bitmap all 0xFF, all four candidates of partition 5 good.
TEST(PocketMoryMaps, CleanSocket) {
    Bench t;
    t.Powered({});
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_TRUE(t.Moved(dut).empty()) << dut;
        const Bytes page = t.Page(100, 0, dut);
        const Context cxt(page);
        EXPECT_EQ(cxt.Entries(800), std::vector<u32>(800, 0));
        EXPECT_EQ(cxt.Count(), 0u);
        EXPECT_EQ(cxt.PlaneCount(), 0u);
        EXPECT_TRUE(cxt.BitmapHoles().empty());
        EXPECT_EQ(cxt.Flags(), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
        EXPECT_EQ(cxt.VflIndex(), 3u);
    }
}

// Each socket its own case: the TOC's first two blocks, a pair partition
// with a bad block, a bad reserved block, a bad block of partition 7 above
// half the device.
TEST(PocketMoryMaps, PerSocketCases) {
    Layout pairs = kWorked;
    pairs[2] = {100, 199, 4, 0};
    pairs[3] = {200, 299, 30, 0};
    pairs[4] = {300, 303, 1, 0};
    pairs[5] = {304, 499, 0, 0};
    pairs[6] = {500, 2047, 1200, 0};
    const struct {
        const char* what;
        Layout layout;
        std::vector<u32> bad;
        std::map<u32, u32> moved;
    } cases[] = {
        {"TOC's first two blocks bad", kWorked, {10, 11}, {{10, 12}}},
        {"pair partition 100-103 with 101 bad", pairs, {101}, {{100, 102}, {101, 103}, {102, 104}, {103, 105}}},
        // Reserved block 105 bad: its word 0xFFFF is overwritten by the
        // second bad block, which then goes to it.
        {"bad reserved block", kWorked, {61, 105, 301}, {{61, 104}, {301, 105}}},
        {"1200 reaches its replacement", kWorked, {1200}, {{1200, 104}}},
        {"partition 7's last pair", kWorked, {1500, 1501, 1502}, {{1500, 104}, {1501, 105}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bench t(c.layout);
        t.Powered({{c.bad, {}, {}, {}}});
        EXPECT_EQ(t.Moved(0), c.moved);
        EXPECT_TRUE(t.Moved(1).empty());
    }
}

// ---- List 1 ----

TEST(PocketMoryLists, GapsOffListOneAndTheVflBlockAndBlockZeroBackOn) {
    Bench t;
    sim::console::Clear();
    Scheme& s = t.Create();
    // Partition 7 down to 1: the gap's blocks off, then 100 on; block 0 on.
    const std::vector<std::pair<u32, u32>> gaps = {{1500, 2047}, {101, 103}, {90, 99}, {40, 59},
                                                   {15, 19},     {1, 0},     {0, 0}};
    std::vector<std::pair<u32, u32>> expected;  // (block, value)
    for (const auto& g : gaps) {
        for (u32 b = g.first; b <= g.second && g.first <= g.second; ++b) expected.push_back({b, 0});
        expected.push_back({100, 1});
        expected.push_back({0, 1});
    }
    std::vector<std::pair<u32, u32>> got;
    for (const auto& c : t.bench.Host().SelectionCalls())
        if (c.set) {
            EXPECT_EQ(c.list, 1u);
            got.push_back({c.sector, c.value});
        }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(t.bench.Host().SelectionUpdates(), 1u);
    const u32 pads[] = {1, 0, 5, 20, 10, 3, 548};
    for (u32 n = 0; n < 7; ++n) EXPECT_EQ(s.Pad(n), pads[n]) << n;
    EXPECT_NE(sim::console::Text().find("dwBankCnt = 0, dwStart = 0, m_dwPad[6] = 548\n"), std::string::npos);
}

// With two banks each bank's gaps go off at its logical base (E(7) + 1 = 512).
TEST(PocketMoryLists, TwoBanksAtTheirLogicalBases) {
    Bench t(Banked(0x01000000));
    t.Create();
    for (u32 b : {0u, 512u}) {
        EXPECT_TRUE(t.bench.Host().Selected(1, b + 100));
        for (u32 blk : {b + 15, b + 40, b + 90, b + 101, b + 500, b + 511})
            EXPECT_FALSE(t.bench.Host().Selected(1, blk)) << blk;
        for (u32 blk : {b + 1, b + 20, b + 499}) EXPECT_TRUE(t.bench.Host().Selected(1, blk)) << blk;
    }
    EXPECT_TRUE(t.bench.Host().Selected(1, 0));
    EXPECT_FALSE(t.bench.Host().Selected(1, 512));  // bank 1's block below partition 1
    EXPECT_TRUE(t.bench.Host().Selected(1, 1024));  // past both banks: untouched
}

// ---- Pages ----

// All-0xFF image pages are not written; image pages pass through; the
// context page is built whatever the image holds there.
TEST(PocketMoryPages, BlankImagePagesAndTheContextPage) {
    Bench t;
    t.Powered({});
    std::fill_n(t.bench.ImagePage(50, 2), t.bench.Geo().PageBytes(), 0xFF);
    std::fill_n(t.bench.ImagePage(100, 0), t.bench.Geo().PageBytes(), 0xFF);
    t.bench.ImagePage(50, 3)[t.bench.Geo().PageBytes() - 1] = 0xFE;
    std::fill_n(t.bench.ImagePage(50, 3), t.bench.Geo().PageBytes() - 1, 0xFF);

    PageAnswer a = t.bench.PageData(50, 2);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[0], nullptr);
    a = t.bench.PageData(50, 3);  // one spare byte not erased
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[0], t.bench.ImagePage(50, 3));
    a = t.bench.PageData(100, 1);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[0], t.bench.ImagePage(100, 1));
    EXPECT_EQ(t.Page(100, 0, 2).size(), t.bench.Geo().PageBytes());
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
}

// With 128 pages per block the flag page (page 126 of logical 0) carries the
// four flag bytes and the flag-page spare, on a 2048-byte main area.
TEST(PocketMoryPages, FlagPageOnLongBlocks) {
    Geometry g;
    g.pagesPerBlock = 128;
    g.mainWords = 1024;
    g.spareWords = 32;
    Bench t(kWorked, g, 1);
    t.Powered({{{}, {}, {101}, {}}});
    for (int dut : {0, 2}) {
        const Bytes page = t.Page(0, 126, dut);
        const Bytes flags = dut == 2 ? Bytes{0x01, 0x00, 0xFF, 0xFF} : Bytes{0x00, 0x00, 0xFF, 0xFF};
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 4), flags);
        EXPECT_TRUE(std::all_of(page.begin() + 4, page.begin() + 2048, [](u8 b) { return b == 0xFF; }));
        EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), ExpectedSpare(page.data(), 2048, 64, 0xFF));
    }
    EXPECT_EQ(t.bench.PageData(0, 125).mode, DATA_MODE_IMAGE);
}

TEST(PocketMorySpare, HeaderCodesOfAnErasedMainArea) {
    const Bytes main(4096, 0xFF);
    const Bytes sector = {0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80};
    const struct {
        u8 kind, k;
        Bytes headerCode;
    } kinds[] = {
        {Scheme::kFlagPageSpare, 0xFF, {0xD7, 0xF4, 0xF8, 0x80, 0xB7, 0x66, 0x68}},
        {Scheme::kContextPageSpare, 0x00, {0x86, 0x61, 0x21, 0x33, 0xEA, 0xE8, 0x70}},
    };
    for (const auto& c : kinds) {
        Bytes spare(64, 0xAA);
        Scheme::MakeSpareData(main.data(), 2048, spare.data(), c.kind);
        Bytes expected = {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          c.k,  0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        for (int s = 0; s < 4; ++s) {
            expected.insert(expected.end(), sector.begin(), sector.end());
            expected.push_back(0x00);
        }
        for (int copy = 0; copy < 2; ++copy) {
            expected.insert(expected.end(), c.headerCode.begin(), c.headerCode.end());
            expected.push_back(0x00);
        }
        EXPECT_EQ(spare, expected) << int(c.k);

        // 4096 bytes: eight sector codes from byte 24, the header code at 88
        // and 96; bytes 104 on are not written.
        Bytes large(128, 0xAA);
        Scheme::MakeSpareData(main.data(), 4096, large.data(), c.kind);
        Bytes want = ExpectedSpare(main.data(), 4096, 104, c.k);
        want.resize(128, 0xAA);
        EXPECT_EQ(large, want);
        for (int s = 0; s < 8; ++s) EXPECT_EQ(Bytes(large.begin() + 24 + 8 * s, large.begin() + 31 + 8 * s), sector);

        Bytes other(64, 0xAA);  // another main size: bytes 0-3 only
        Scheme::MakeSpareData(main.data(), 8192, other.data(), c.kind);
        Bytes only(64, 0xAA);
        only[0] = 0xFF, only[1] = 0x00, only[2] = only[3] = 0xFF;
        EXPECT_EQ(other, only);
    }
}

// ---- Refusals in Initialize ----

TEST(PocketMoryInitialize, EndPastTheDeviceAndMissingSettings) {
    {
        Layout l = kWorked;
        l[2].end = 2049;
        Bench t(l);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Partition End Address exceeds device size.");
        EXPECT_EQ(e.file, "BBMgr_SAM_PocketMory");
    }
    {
        Layout l = kWorked;
        l[2].end = 0xFFFFFFFF;  // "no end": accepted
        Bench t(l);
        EXPECT_NO_THROW(t.Create());
    }
    Bench t;
    t.bench.Host().RemoveSetting("PocketMory 3 Option");
    const sim::HostError e = CaughtHostError([&] { t.Create(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "Missing parameter: PocketMory 3 Option");
}

// Layouts the maps, the table, the flags or the bitmap cannot hold stop
// with 553 naming the limit, before list 1 is touched.
TEST(PocketMoryInitialize, LimitsStopBeforeAnyListEdit) {
    struct Case {
        const char* what;
        Layout layout;
        Geometry geometry;
        const char* message;
    };
    auto with = [](auto edit, Layout l = kWorked) {
        edit(l);
        return l;
    };
    Geometry bigDevice = Pages4();
    bigDevice.devBlocks = bigDevice.imgBlocks = 16385;
    Geometry bigImage = Pages4();
    bigImage.imgBlocks = 2049;
    Geometry smallMain = Pages4();
    smallMain.mainWords = 1000;  // 2000 bytes
    const Case cases[] = {
        {"801 reserved blocks", with([](Layout& l) {
             l[6] = {905, 2047, 1000, 0};
             l[5].end = 904;
         }),
         Pages4(), "PocketMory 7 Start - PocketMory 6 Start exceeds the 800 entries of the VFL table."},
        {"9 candidate blocks", with([](Layout& l) { l[5].start = 109; }), Pages4(),
         "PocketMory 6 Start - PocketMory 5 Start exceeds the 8 blocks of the VFL flags."},
        {"16385 blocks", kWorked, bigDevice, "Device has more than 16384 blocks."},
        {"partition 4 overlapping 3", with([](Layout& l) { l[3].start = 39; }), Pages4(),
         "PocketMory partitions out of order: negative gap at partition 4."},
        {"partition 7 longer than its range", with([](Layout& l) { l[6].length = 1749; }), Pages4(),
         "PocketMory partitions out of order: negative gap at partition 7."},
        {"image larger than the device", kWorked, bigImage, "Image has more blocks than the device."},
        {"partition 7 ending past the device", with([](Layout& l) { l[6].end = 0xFFFFFFFF; }), Pages4(),
         "PocketMory banks reach past the block map."},
        {"two banks of 1024 with E(7) = 1024", with([](Layout& l) {
             l[6].end = 1024;
             l[6].length = 100;
             l[0].option = 0x01000000;
         }),
         Pages4(), "PocketMory banks reach past the block map."},
        {"pairs up to the last block", with([](Layout& l) {
             l[2] = {2000, 2047, 47, 0};
             for (u32 n = 3; n < 7; ++n) l[n] = {2047, 2047, 0, 0};
         }),
         Pages4(), "PocketMory 3 pairs reach past the block map."},
        {"partition 7's last pair past the map", with([](Layout& l) { l[6].length = 1747; }), Pages4(),
         "PocketMory 7 replacements reach past the block map."},
        {"main area of 2000 bytes", kWorked, smallMain, "Main area smaller than the 2012-byte VFL context."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench t(c.layout, c.geometry, 0);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.message);
        for (const auto& call : t.bench.Host().SelectionCalls()) EXPECT_FALSE(call.set) << call.sector;
        EXPECT_EQ(t.bench.Host().SelectionUpdates(), 0u);
    }
}

TEST(PocketMoryInitialize, NoHostMemoryNamesTheBuffer) {
    const struct {
        u64 failingCall;
        const char* message;
    } cases[] = {{1, "Not enough memory for the block map"},
                 {2, "Not enough memory for the VFL context"},
                 {7, "Not enough memory for the block map"}};
    for (const auto& c : cases) {
        Bench t(kWorked, Pages4(), 0);
        t.bench.Host().FailAllocAt(c.failingCall);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.message);
        t.bench.Destroy();
        EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u) << c.failingCall;
    }
}

// A second Initialize keeps the buffers; the destructor frees them all.
TEST(PocketMoryInitialize, BuffersLiveUntilTheDestructor) {
    Bench t(Banked(0x01000000), Pages4(), 0);
    sim::console::Clear();
    Scheme& s = t.Create();
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 4u + 4u * 2u);
    const u64 calls = t.bench.Host().AllocCalls();
    s.Initialize();
    EXPECT_EQ(t.bench.Host().AllocCalls(), calls);
    t.bench.Destroy();
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
    const std::string console = sim::console::Text();
    EXPECT_NE(console.find("BBMgr_SAMSUNG_Pocketmory: ctor\nBBMgr_SAMSUNG_Pocketmory: Initialize\n"),
              std::string::npos);
    EXPECT_NE(console.find("BBMgr_SAMSUNG_Pocketmory: dtor\nBadBlockMgr: dtor\n"), std::string::npos);
}

// ---- Sockets refused at power-up ----

TEST(PocketMoryPowerUp, SystemBlockTocAndReservedArea) {
    Bench t(Banked(0x01000000));
    // DUT 0: bank 1's system block; DUT 1: five of the TOC's ten blocks, one
    // more than it may lose; DUT 2: bank 1's partitions 4 and 7 with more
    // bad blocks than its reserved area holds (E(6) - S(6) = 195).
    std::vector<u32> toc = {10, 11, 12, 13, 14, 15};
    std::vector<u32> vfs;
    for (u32 b = 1024 + 300; b < 1024 + 300 + 40; ++b) vfs.push_back(b);
    t.bench.Host().SetSetting("PocketMory 6 End", 130);  // 26 reserved blocks
    t.Powered({{{1024}, toc, vfs, {}}});
    EXPECT_EQ(t.bench.LogLines("System block"),
              (std::vector<std::string>{"System block is bad, 1024 bad block in socket 4 \n"}));
    EXPECT_EQ(t.bench.LogLines("TOC"), (std::vector<std::string>{"Not enough blocks in TOC on DUT3 \n"}));
    // Bank 0 of DUT 2 has none of them.
    EXPECT_EQ(t.bench.LogLines("VFS"), (std::vector<std::string>{"Not enough blocks in VFS reserved area on DUT2 \n"}));
    std::vector<u8> masks;
    for (const auto& f : t.bench.Host().DutFails()) {
        EXPECT_EQ(f.op, READ);
        masks.push_back(f.mask);
    }
    EXPECT_EQ(masks, (std::vector<u8>{1, 2, 4}));
}

// A socket refused and no socket left: power-up answers 1 and builds no map.
TEST(PocketMoryPowerUp, LastSocketRefusedAnswersOne) {
    Bench t(Banked(0x01000000));
    t.bench.Host().SetDutsInUse(0x1);
    t.Powered({{{1024}, {}, {}, {}}}, 1);
    EXPECT_EQ(t.bench.Translate(5)[0], 0xFFFFFFFFu);
}

// More bad blocks in partitions 4 and 7 than the table's 800 entries: the
// socket is refused and the table stops at entry 799 (bitmap and flags
// still as the scan found them).
TEST(PocketMoryPowerUp, MoreBadBlocksThanTableEntries) {
    Geometry g = Pages4();
    g.blkBadMax = 900;
    Bench t(kWorked, g);
    std::vector<u32> bad;
    for (u32 b = 400; b < 400 + 801; ++b) bad.push_back(b);
    t.Powered({{bad, {}, {}, {}}});
    EXPECT_EQ(t.bench.LogLines("VFL table"),
              (std::vector<std::string>{"More than 800 bad blocks for the VFL table on DUT4 \n"}));
    ASSERT_FALSE(t.bench.Host().DutFails().empty());
    EXPECT_EQ(t.bench.Host().DutFails()[0].mask, 1u);
    const Bytes page = t.Page(100, 0, 0);
    const Context cxt(page);
    EXPECT_EQ(cxt.Entry(799), 1199u);
    EXPECT_EQ(cxt.Count(), 801u);
    EXPECT_EQ(cxt.Flags(), (Bytes{0x00, 0x00, 0xFF, 0xFF}));
    std::map<u32, u8> holes;  // all 801 blocks in the bitmap
    for (u32 x = 400; x <= 1200; ++x) holes.try_emplace(x >> 6, 0xFF).first->second &= u8(~(0x80u >> ((x >> 3) & 7)));
    EXPECT_EQ(cxt.BitmapHoles(), holes);
}

// Two banks: each bank's VFL block goes into its own logical block, its
// partition-7 scan ends at the bank's end, and its reserved area check
// counts its own blocks.
TEST(PocketMoryBanks, EachBankKeepsToItself) {
    Bench t(Banked(0x01010000), Pages4(), 620);  // two banks, two planes
    // DUT 0: bank 1's candidate 100 bad; DUT 1: 700 (bank 0's partition 7
    // past its data) and bank 1's 1400.
    t.Powered({{{1124}, {700, 1400}, {}, {}}});
    EXPECT_EQ(t.bench.Translate(612)[0], 1024u + 100 + 1);  // flag 1 is the first good one
    EXPECT_EQ(t.bench.Translate(100)[0], 100u);
    const Context bank1(t.Page(612, 0, 0));
    EXPECT_EQ(bank1.Flags(), (Bytes{0x01, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(bank1.VflIndex(), 0u);

    const Context bank0(t.Page(100, 0, 1)), other(t.Page(612, 0, 1));
    EXPECT_EQ(bank0.Count(), 1u);
    EXPECT_EQ(bank0.Entries(2), (std::vector<u32>{700, 0}));
    EXPECT_EQ(other.Count(), 1u);
    EXPECT_EQ(other.Entries(2), (std::vector<u32>{376, 0}));
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
}

// ---- Pages a socket must not write ----

// The worked device's socket: logical 11 stays on its bad block (the TOC
// moves only its first block) and logical 12 is where logical 10 went; the
// socket is refused at the first page it would write there, and gets no
// data for it; the other sockets keep the image page.
TEST(PocketMoryPages, PageOnABadOrTakenBlockRefusesTheSocket) {
    const struct {
        u32 blk;
        const char* line;
    } cases[] = {
        {11, "Logical block 11 maps to bad block 11 on DUT4 \n"},
        {12, "Logical block 12 maps to block 12 of logical block 10 on DUT4 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blk);
        Bench t;
        t.Powered({{{10, 11}, {}, {}, {}}});
        EXPECT_EQ(t.bench.PageData(10, 0).mode, DATA_MODE_IMAGE);
        std::fill_n(t.bench.ImagePage(c.blk, 0), t.bench.Geo().PageBytes(), 0xFF);
        EXPECT_EQ(t.bench.PageData(c.blk, 0).data[0], nullptr);  // blank: nothing to refuse
        EXPECT_TRUE(t.bench.Host().DutFails().empty());

        const PageAnswer a = t.bench.PageData(c.blk, 1);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(a.data[0], nullptr);
        for (int dut = 1; dut < 4; ++dut) EXPECT_EQ(a.data[size_t(dut)], t.bench.ImagePage(c.blk, 1));
        EXPECT_EQ(t.bench.LogSince(0).back(), c.line);
        ASSERT_EQ(t.bench.Host().DutFails().size(), 1u);
        EXPECT_EQ(t.bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 1, (c.blk << 12) | 1, 1}));
        // Refused: later pages go to the other sockets only, without a line.
        const size_t lines = t.bench.Host().EventLog().size();
        EXPECT_EQ(t.bench.PageData(c.blk, 2).mode, DATA_MODE_IMAGE);
        EXPECT_EQ(t.bench.Host().EventLog().size(), lines);
    }
}

// The VFL block candidate chosen is the bad block S(5) + 1: the context page
// is not written on that socket, which is refused.
TEST(PocketMoryPages, ContextPageOnABadCandidateRefusesTheSocket) {
    Bench t;
    t.Powered({{{}, {}, {101}, {}}});
    EXPECT_EQ(t.bench.Translate(100)[2], 101u);
    const PageAnswer a = t.bench.PageData(100, 0);
    EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(a.data[2], nullptr);
    EXPECT_NE(a.data[0], nullptr);
    EXPECT_EQ(t.bench.LogLines("Logical block"),
              (std::vector<std::string>{"Logical block 100 maps to bad block 101 on DUT2 \n"}));
}
