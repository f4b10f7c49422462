// Scheme Boot Rom (0xe1) on the bench: the relocation table page with its
// parity, the replacement search both ways, rejections, refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CodeModels.h"
#include "EngineRig.h"
#include "LM_Phapi.h"
#include "SchemeBench.h"
#include "partition/BBMgr_BootRom.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {
constexpr u32 kId = 0xe1;
constexpr u32 kLastPage = 63;

// The two geometries the table was made for: 2048 + 64 bytes on 8 bits,
// 1024 + 32 words on 16 bits.
Geometry Bytes8() { return Geometry::Large8(); }
Geometry Words16() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}

struct Entry {
    u32 bad, repl;
};

// The expected table page: the table of R slots over the image page, then
// the parity of the first 2080 bytes placed at spare bytes 32 to 61.
Bytes ExpectedPage(const u8* imagePage, u32 width, u32 reserved, const std::vector<Entry>& entries) {
    const u32 pageBytes = 2112;
    Bytes page(imagePage, imagePage + pageBytes);
    auto put = [&](u32 at, u32 v) {
        page[at + (width == 16 ? 1 : 0)] = u8(v);
        page[at + (width == 16 ? 0 : 1)] = u8(v >> 8);
    };
    std::fill(page.begin(), page.begin() + 4 + 4 * reserved, 0xFF);
    put(0, 0x524E);
    put(2, u32(entries.size()));
    for (size_t k = 0; k < entries.size(); ++k) {
        put(u32(4 + 4 * k), entries[k].bad);
        put(u32(6 + 4 * k), entries[k].repl);
    }
    const auto ecc = codemodel::BootRomParity(Bytes(page.begin(), page.begin() + 2080));
    for (u32 m = 0; m < 30; ++m) {
        const u32 at = 2080 + (width == 16 ? (m ^ 1) : m);
        page[at] = ecc[29 - m];
    }
    return page;
}

struct Settings {
    u32 reserved = 40;
    int start = -1;      // absent
    int direction = -1;  // absent
};

// A Boot Rom scheme with its settings and one block of pattern image.
struct BootRom {
    explicit BootRom(Geometry g = Bytes8(), Settings s = {}) : bench(g) {
        bench.SetPatternImage(1);
        bench.Host().SetSetting("RBA area: Number of blocks", s.reserved);
        if (s.start >= 0) bench.Host().SetSetting("RBA area: Start block", u32(s.start));
        if (s.direction >= 0) bench.Host().SetSetting("Reserved block direction", u32(s.direction));
    }
    BBMgr_BootRom& Make(const BadLists& bad = {}) {
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.SchemeAs<BBMgr_BootRom>();
    }
    Bytes Served(int dut) {
        const auto a = bench.PageData(0, kLastPage);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[dut], a.data[dut] + bench.Geo().PageBytes());
    }
    const u8* ImageTablePage() { return bench.ImagePage(0, kLastPage); }
    SchemeBench bench;
};

TEST(BootRomTable, WorkedExampleFromTheTopOnEightBits) {
    BootRom b;
    b.Make({{{5, 9, 2047}, {}, {}, {}}});
    EXPECT_EQ(b.Served(0), ExpectedPage(b.ImageTablePage(), 8, 40, {{5, 2046}, {9, 2045}, {2047, 0xFFFF}}));
    // A socket without bad blocks: magic, count 0, 0xFF, the image, the parity.
    EXPECT_EQ(b.Served(1), ExpectedPage(b.ImageTablePage(), 8, 40, {}));
    const Bytes first = b.Served(0);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 8), (Bytes{0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x07}));
    EXPECT_EQ(b.bench.Translate(5), (std::array<u32, 4>{2046, 5, 5, 5}));
    EXPECT_EQ(b.bench.Translate(9), (std::array<u32, 4>{2045, 9, 9, 9}));
    EXPECT_EQ(b.bench.Translate(6), (std::array<u32, 4>{6, 6, 6, 6}));
}

TEST(BootRomTable, SixteenBitFormHighBytesFirstAndPairsExchanged) {
    BootRom b(Words16());
    b.Make({{{}, {5, 9, 2047}, {}, {}}});
    const Bytes page = b.Served(1);
    EXPECT_EQ(page, ExpectedPage(b.ImageTablePage(), 16, 40, {{5, 2046}, {9, 2045}, {2047, 0xFFFF}}));
    EXPECT_EQ(Bytes(page.begin(), page.begin() + 8), (Bytes{0x52, 0x4E, 0x00, 0x03, 0x00, 0x05, 0x07, 0xFE}));
}

TEST(BootRomTable, FromTheStartAndInListOrder) {
    {
        BootRom b(Bytes8(), {.reserved = 40, .start = 2008, .direction = 0});
        auto& s = b.Make({{{5, 9, 2008}, {}, {}, {}}});
        EXPECT_FALSE(s.FromTop());
        EXPECT_EQ(b.Served(0), ExpectedPage(b.ImageTablePage(), 8, 40, {{5, 2009}, {9, 2010}, {2008, 0xFFFF}}));
        EXPECT_EQ(b.bench.Translate(5)[0], 2009u);
        EXPECT_EQ(b.bench.Translate(9)[0], 2010u);
    }
    {
        // Reported in descending order: the table keeps it, ranks count every
        // listed block.
        BootRom b;
        b.bench.Create(kId);
        BadBlockMgr& s = b.bench.Scheme();
        s.NewDevicesNotify();
        s.ReportBadBlock(0x4, 2047);
        s.ReportBadBlock(0x4, 5);
        EXPECT_EQ(s.BadBlocksReadNotify(), 0u);
        EXPECT_EQ(b.Served(2), ExpectedPage(b.ImageTablePage(), 8, 40, {{2047, 0xFFFF}, {5, 2046}}));
        EXPECT_EQ(b.bench.Translate(5)[2], 2046u);
    }
}

TEST(BootRomTable, ServedAnewAtEachRequestFromTheCurrentImage) {
    BootRom b;
    b.Make({{{7}, {}, {}, {}}});
    u8* image = b.bench.ImagePage(0, kLastPage);
    image[2000] ^= 0xFF;  // after the table region: taken from the image
    image[2] ^= 0xFF;     // inside it: the table stays
    EXPECT_EQ(b.Served(0), ExpectedPage(image, 8, 40, {{7, 2047}}));
    // Other pages of block 0 and the read answer are the image's.
    const auto other = b.bench.PageData(0, kLastPage - 1);
    EXPECT_EQ(other.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(other.data[3], b.bench.ImagePage(0, kLastPage - 1));
    EXPECT_EQ(b.bench.PageDataRead(0, kLastPage), image);
}

TEST(BootRomRejection, MoreBadBlocksThanReservedRejectThatSocketOnly) {
    BootRom b(Bytes8(), {.reserved = 3});
    auto& s = b.Make({{{5, 6, 7}, {5, 6, 7, 8}, {}, {9}}});
    EXPECT_EQ(b.bench.LogLines("Found too many"),
              (std::vector<std::string>{"Found too many bad blocks: 4, on DUT3, max allowed is 3 \n"}));
    ASSERT_EQ(b.bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(b.bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
    EXPECT_EQ(b.Served(0), ExpectedPage(b.ImageTablePage(), 8, 3, {{5, 2047}, {6, 2046}, {7, 2045}}));
    // The rejected socket translates one to one, its fourth entry included.
    for (u32 blk : {5u, 6u, 7u, 8u}) EXPECT_EQ(b.bench.Translate(blk)[1], blk);
    EXPECT_EQ(b.bench.Translate(8), (std::array<u32, 4>{8, 8, 8, 8}));
    EXPECT_EQ(b.bench.Translate(9)[3], 2047u);
    EXPECT_EQ(s.NumBlocksProgGet(), 2045u);
}

TEST(BootRomRejection, ABaseRejectionLeavingNoSocketTranslatesOneToOne) {
    BootRom b(Bytes8(), {.reserved = 3});
    b.Make({{{5}, {}, {}, {}}});
    EXPECT_EQ(b.bench.Translate(5)[0], 2047u);
    // Next power-up: block 0 bad on the last socket in use.
    b.bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(b.bench.PowerUp({{{0, 5, 6, 7, 8}, {}, {}, {}}}).badBlocksRead, 1u);
    for (u32 blk : {5u, 8u}) EXPECT_EQ(b.bench.Translate(blk)[0], blk);
}

TEST(BootRomTranslate, AReplacementPastTheDeviceIsErrorForty) {
    // An area started in the top block leaves room for one replacement upward.
    BootRom b(Bytes8(), {.reserved = 40, .start = 2047, .direction = 0});
    b.Make({{{5, 9}, {}, {}, {}}});
    EXPECT_EQ(b.bench.Translate(5)[0], 2047u);
    const auto e = CaughtHostError([&] { b.bench.Translate(9); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, "BBMgr_BootRom");
}

TEST(BootRomArea, WithoutAStartTheAreaIsTheTopBlocks) {
    for (int direction : {0, 1}) {
        BootRom b(Bytes8(), {.reserved = 20, .direction = direction});
        b.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
        auto& s = b.Make({{{5, 2030}, {}, {}, {}}});
        EXPECT_EQ(s.AreaStart(), 2028u);
        EXPECT_EQ(s.AreaEnd(), 2048u);
        EXPECT_EQ(s.NumBlocksProgGet(), 2028u);
        EXPECT_EQ(s.NumBlocksReadGet(), 2028u);
        EXPECT_TRUE(b.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2027));
        for (u32 blk = 2028; blk < 2048; ++blk) EXPECT_FALSE(b.bench.Host().Selected(SECTOR_LIST_PROGRAM, blk)) << blk;
        EXPECT_EQ(b.bench.Host().SelectionUpdates(), 1u);
        EXPECT_EQ(b.bench.Translate(5)[0], direction ? 2047u : 2028u);
        EXPECT_EQ(b.Served(0), ExpectedPage(b.ImageTablePage(), 8, 20, {{5, direction ? 2047u : 2028u}, {2030, 0xFFFF}}));
    }
}

TEST(BootRomPageData, OutOfRangeIsErrorForty) {
    BootRom b;
    b.Make();
    for (auto [blk, page] : {std::pair<u32, u32>{2008, 0}, {0, 64}}) {
        const auto e = CaughtHostError([&] { b.bench.PageData(blk, page); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE) << blk << " " << page;
        EXPECT_EQ(e.file, "BBMgr_BootRom");
        EXPECT_EQ(e.message, "");
    }
}

struct Refusal {
    const char* what;
    Geometry geometry;
    Settings settings;
    const char* message;
    bool settingAbsent = false;
    bool noMemory = false;
};

TEST(BootRomRefusals, InitializeStopsBeforeAnythingChanges) {
    Geometry thisDevice;  // 2048 + 64 16-bit words: a 128-byte spare area
    Geometry small8 = Bytes8();
    small8.mainWords = 512;
    small8.spareWords = 16;
    Geometry shortMain8 = Bytes8();  // a 64-byte spare, but the parity would read past the page
    shortMain8.mainWords = 512;
    const char* large = "Only Large page devices supportted by this BBM now";
    const char* rangeR = "the value of 'RBA area: Number of blocks' is over range!";
    const Refusal cases[] = {
        {"this device", thisDevice, {}, large},
        {"a 16-byte spare area", small8, {}, large},
        {"a 512-byte main area", shortMain8, {}, large},
        {"no reserve given", Bytes8(), {}, "Missed Special Feature 'RBA area: Number of blocks'", true},
        {"more than the device", Bytes8(), {.reserved = 2049}, rangeR},
        {"a table reaching the parity", Bytes8(), {.reserved = 520}, rangeR},
        {"a table reaching it on 16 bits", Words16(), {.reserved = 520}, rangeR},
        {"an area below the top blocks", Bytes8(), {.reserved = 40, .start = 2007},
         "the value of 'RBA area: Start block' is over range!"},
        {"no memory", Bytes8(), {}, "No Enough memory allocated\n", false, true},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        BootRom b(c.geometry, c.settings);
        if (c.settingAbsent) b.bench.Host().RemoveSetting("RBA area: Number of blocks");
        if (c.noMemory) b.bench.Host().FailAllocAt(3);
        b.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
        const auto e = CaughtHostError([&] { b.bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_BootRom");
        if (!c.noMemory) {
            EXPECT_TRUE(b.bench.Host().Selected(SECTOR_LIST_PROGRAM, c.geometry.devBlocks - 1));
            EXPECT_EQ(b.bench.Host().SelectionUpdates(), 0u);
        }
        b.bench.Destroy();
        EXPECT_EQ(b.bench.Host().LiveAllocations(), 0u);
    }
    // The limits themselves are taken.
    for (Settings s : {Settings{.reserved = 519}, Settings{.reserved = 40, .start = 2008},
                       Settings{.reserved = 40, .start = 2040}, Settings{.reserved = 0}}) {
        BootRom b(Bytes8(), s);
        EXPECT_EQ(testsupport::HostErrorOf([&] { b.Make({{{}, {}, {}, {}}}); }).message, "") << s.reserved;
    }
}

TEST(BootRomLifecycle, ConsoleLinesAndNothingLeft) {
    BootRom b(Bytes8(), {.reserved = 12});
    sim::console::Clear();
    b.Make({{{4}, {}, {}, {}}});
    const std::string text = sim::console::Text();
    EXPECT_NE(text.find("BBMgr_BootRom::Initialize () m_dev_word_size = #1Byte\n"), std::string::npos);
    EXPECT_NE(text.find("Number of Reserved blocks=#12\n"), std::string::npos);
    EXPECT_EQ(b.bench.MarkOffset(), 0u);
    EXPECT_GT(b.bench.Host().LiveAllocations(), 0u);
    sim::console::Clear();
    b.bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_BootRom: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(b.bench.Host().LiveAllocations(), 0u);
}

// The rank-th block down from the end that is not bad, rank counting the bad
// blocks at or below b: a model of the search, block by block.
u32 ModelFromTop(const std::set<u32>& bad, u32 b, u32 end) {
    u32 rank = 0;
    for (u32 x : bad) rank += x <= b;
    for (u32 blk = end; blk-- > 0;)
        if (!bad.count(blk) && --rank == 0) return blk;
    return ~0u;
}

// Through the engine: four sockets of an 8-bit 2048 + 64 device with their
// own bad blocks, program and verify.
TEST(BootRomEngine, EachSocketsTablePageAndRelocatedBlocks) {
    constexpr u32 kBlocks = 128, kReserved = 8, kImageBlocks = 16;
    rig::EngineRig r(rig::Large8(kBlocks, 64));
    r.host.SetSetting("Bad block handling type", kId);
    r.host.SetSetting("RBA area: Number of blocks", kReserved);
    // Spare byte 0 erased: the image carries no bad block mark.
    const Bytes image = r.MakeImage(kImageBlocks, [](u32 b, u32 p, u32 x) {
        return x == 2048 ? u8(0xFF) : u8(b * 31 + p * 7 + x * 13 + (x >> 8));
    });
    r.host.SetImage(image);
    const std::set<u32> bad[4] = {{}, {5, 127}, {3, 9, 60}, {2, 121, 122, 15}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    Bytes buf = image;
    ImagePageInfo window = rig::EngineRig::Window(buf, 0, 0, kImageBlocks);
    ASSERT_EQ(e->Program(window), 0u);
    ASSERT_EQ(e->Verify(window), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());

    const u32 pageBytes = r.PageBytes();
    auto imagePage = [&](u32 blk, u32 p) { return image.data() + (size_t(blk) * 64 + p) * pageBytes; };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        std::vector<Entry> entries;
        for (u32 b : bad[i]) entries.push_back({b, b >= kBlocks - kReserved ? 0xFFFFu : ModelFromTop(bad[i], b, kBlocks)});
        EXPECT_EQ(r.ReadPage(i, 0, 63), ExpectedPage(imagePage(0, 63), 8, kReserved, entries));
        for (u32 log = 0; log < kImageBlocks; ++log) {
            const u32 phys = bad[i].count(log) ? ModelFromTop(bad[i], log, kBlocks) : log;
            for (u32 p = 0; p < (log == 0 ? 63u : 64u); ++p)
                ASSERT_EQ(r.ReadPage(i, phys, p), Bytes(imagePage(log, p), imagePage(log, p) + pageBytes))
                    << "logical " << log << " page " << p;
        }
    }
    EXPECT_EQ(ModelFromTop(bad[3], 2, kBlocks), 127u);
    EXPECT_EQ(ModelFromTop(bad[3], 15, kBlocks), 126u);
}
}  // namespace
