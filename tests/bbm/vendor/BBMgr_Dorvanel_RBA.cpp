// Scheme Dorvanel RBA style (0xde) on the bench and through the engine: the
// header and entry pages with their codes, the byte orders of the swap
// modes, replacement chains, the table read-back as the next job's bad
// blocks, rejections and refusals.
#include "vendor/BBMgr_Dorvanel_RBA.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "MonahansCodeModels.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {
constexpr u32 kId = 0xde;
constexpr const char* kFile = "BBMgr_Dorvanel_RBA";

Geometry Large8() { return Geometry::Large8(); }
// 1024 words of two bytes give the same 2048 main bytes as Large8, so both use entry page 63 and
// list offset 130048. Only the counts given in bus words differ between them.
Geometry Large16() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}
// With 512-byte main areas and 32 pages per block the layout changes: the list starts at byte 0 of
// page 30 instead of byte 1024 of page 63.
Geometry Small8() {
    Geometry g = Geometry::Large8();
    g.mainWords = 512;
    g.spareWords = 16;
    g.pagesPerBlock = 32;
    return g;
}

// What a socket's two pages hold, built by hand from the image pages.
struct Model {
    // The order of these fields matters, because the fixture and the engine test fill the struct
    // by position. mainBytes and pageBytes are in bytes on either bus; badMax goes into the header
    // as it is.
    u32 mainBytes, pageBytes, blocks, pagesPerBlock, badMax, swapMode;
    u32 manuf = 0xEC, device = 0xBC;

    // Writes v at byte offset at in the order of the swap mode. For 0x000A07FE, mode 2 stores FE
    // 07 0A 00 (low byte first), mode 1 stores 0A 00 FE 07 (16-bit halves exchanged), and every
    // other value stores 00 0A 07 FE. That is why mode 7 is expected to give the same bytes as
    // mode 0.
    void Put32(Bytes& page, u32 at, u32 v) const {
        const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
        const int order2[4] = {0, 1, 2, 3}, order1[4] = {2, 3, 0, 1}, order0[4] = {3, 2, 1, 0};
        const int* o = swapMode == 2 ? order2 : swapMode == 1 ? order1 : order0;
        for (int k = 0; k < 4; ++k) page[at + k] = b[o[k]];
    }
    u32 EntryOffset() const { return mainBytes == 512 ? 0 : 1024; }
    // Fills the 16 spare bytes that belong to one 512-byte sector: byte 0 is 0x00, bytes 1 to 3
    // repeat the crc, and bytes 4 to 15 hold the low four ecc bytes three times, lowest first. It
    // reads the sector as it stands, so every Put32 into that sector has to come first.
    void Protect(Bytes& page, u32 sector) const {
        u8 rev[512];
        // k ^ 3 reverses the bytes inside each group of four (0, 1, 2, 3 become 3, 2, 1, 0). The
        // codes are computed over that order whatever the swap mode is.
        for (u32 k = 0; k < 512; ++k) rev[k] = page[512 * sector + (k ^ 3)];
        const auto code = codemodel::Dorvanel(rev);
        u8* sp = page.data() + mainBytes + 16 * sector;
        sp[0] = 0x00;
        sp[1] = sp[2] = sp[3] = code.crc;
        for (u32 c = 0; c < 3; ++c)
            for (u32 b = 0; b < 4; ++b) sp[4 + 4 * c + b] = u8(code.ecc >> (8 * b));
    }
    // Starts from a copy of the image page, so whatever is not a header field or sector 0's spare
    // must still equal the image. All fields lie below byte 512, which is why protecting sector 0
    // alone covers them.
    Bytes HeaderPage(const u8* image, u32 wordSize) const {
        Bytes page(image, image + pageBytes);
        // Counted in bus words, not bytes: 2048 * 64 = 131072 on an 8-bit bus, but 65536 on a
        // 16-bit one.
        const u32 blockWords = mainBytes / wordSize * pagesPerBlock;
        Put32(page, 68, (manuf & 0xFF) | (device & 0xFF) << 8);
        Put32(page, 72, blockWords);
        Put32(page, 76, blocks * blockWords);
        Put32(page, 104, badMax);
        // The list's byte offset from the start of block 0: 30 * 512 = 15360 for small pages, 63 *
        // 2048 + 1024 = 130048 for large ones. It must agree with EntryOffset and with the
        // fixture's EntryPage.
        Put32(page, 108, mainBytes == 512 ? 15360 : 130048);
        Put32(page, 132, mainBytes);
        Protect(page, 0);
        return page;
    }
    // Each entry is a 32-bit value with the bad block in the high half and its replacement in the
    // low half, so {10, 2046} becomes 0x000A07FE. Slots after the last entry keep the image's
    // bytes.
    Bytes EntryPage(const u8* image, const std::vector<std::pair<u32, u32>>& entries) const {
        Bytes page(image, image + pageBytes);
        for (size_t j = 0; j < entries.size(); ++j)
            Put32(page, u32(EntryOffset() + 4 * j), (entries[j].first & 0xFFFF) << 16 | (entries[j].second & 0xFFFF));
        // Only the sector where the list starts gets codes, sector 2 of a large page or sector 0
        // of a small one. The spare bytes of the other sectors stay as in the image.
        Protect(page, EntryOffset() / 512);
        return page;
    }
};

// For the three int members -1 means that the host setting is not made at all, which differs from
// setting it to 0; the two flags do the same for the IDs.
struct Settings {
    int reserved = 40;  // -1 absent
    int next = -1;
    int swap = -1;
    bool manuf = true, device = true;
};

// Puts the settings into the host before the scheme is created, since creation already checks
// them, and keeps a Model with the same geometry to compare the served pages with. Tests that need
// a step between creation and power-up call the bench directly instead of Make.
struct Dorvanel {
    // duts is a mask with one bit per socket index: 0xF uses all four, 0x7 leaves out index 3.
    explicit Dorvanel(Geometry g = Large8(), Settings s = {}, u8 duts = 0xF) : bench(g, duts) {
        bench.SetPatternImage(8);
        if (s.manuf) bench.Host().SetSetting("Dor: Manufactory ID", 0x1EC);  // only the low byte is written
        if (s.device) bench.Host().SetSetting("Dor: Device ID", 0xBC);
        if (s.reserved >= 0) bench.Host().SetSetting("Dor: Number of Reserved blocks", u32(s.reserved));
        if (s.next >= 0) bench.Host().SetSetting("Dor: Next Block of Reserved Area", u32(s.next));
        if (s.swap >= 0) bench.Host().SetSetting("Dor: Data Swap Mode", u32(s.swap));
        const Geometry& geo = bench.Geo();
        // Without a swap setting the model uses mode 2, so the tests that leave it absent also
        // check that default.
        model = {geo.mainWords * geo.WordBytes(), geo.PageBytes(), geo.devBlocks, geo.pagesPerBlock, geo.blkBadMax,
                 s.swap < 0 ? 2u : u32(s.swap)};
    }
    BBMgrDorvanelRBA& Make(const BadLists& bad = {}) {
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.SchemeAs<BBMgrDorvanelRBA>();
    }
    u32 EntryPage() const { return model.mainBytes == 512 ? 30 : 63; }
    // Returns a copy of what one socket gets for a page of block 0, and expects the scheme to
    // answer with its own buffers rather than the image.
    Bytes Served(int dut, u32 page) {
        const auto a = bench.PageData(0, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[dut], a.data[dut] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
    Model model{};
};

TEST(DorvanelRegistration, NameUnitAndConsoleTexts) {
    schemebench::ExpectRegisteredAs(kId, "Dorvanel RBA style");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_Dorvanel_RBA.cpp");
    Dorvanel d;
    // The console is cleared first so that the constructor's line must be the very first text;
    // rfind with position 0 matches only at the start.
    sim::console::Clear();
    d.Make();
    EXPECT_EQ(sim::console::Text().rfind("BBMgrDorvanelRBA: ctor\n", 0), 0u);
    EXPECT_EQ(d.bench.MarkOffset(), 0u);
    EXPECT_EQ(d.bench.Scheme().BB_QueryStyle(), u32(BBMARK_TABLE));
    EXPECT_EQ(d.bench.Scheme().BB_TableGetNumPages(), 1u);
    schemebench::ExpectDestroyedCleanly(d.bench, "BBMgrDorvanelRBA: dtor\nBadBlockMgr: dtor\n");
}

TEST(DorvanelTable, EntriesInEachSwapMode) {
    struct Case {
        int swap;
        Bytes first, second;
    };
    const Case cases[] = {
        {-1, {0xFE, 0x07, 0x0A, 0x00}, {0xFF, 0x07, 0x05, 0x00}},
        {2, {0xFE, 0x07, 0x0A, 0x00}, {0xFF, 0x07, 0x05, 0x00}},
        {1, {0x0A, 0x00, 0xFE, 0x07}, {0x05, 0x00, 0xFF, 0x07}},
        {0, {0x00, 0x0A, 0x07, 0xFE}, {0x00, 0x05, 0x07, 0xFF}},
        {7, {0x00, 0x0A, 0x07, 0xFE}, {0x00, 0x05, 0x07, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swap);
        Dorvanel d(Large8(), {.swap = c.swap});
        d.bench.Create(kId);
        BadBlockMgr& s = d.bench.Scheme();
        s.NewDevicesNotify();
        // 0x4 is the mask of socket index 2, whose pages are read below. Block 10 is reported
        // before 5, yet 5 gets the top block 2047 and 10 gets 2046, while the entries keep the
        // order of the reports. Reporting in ascending order would not show that difference.
        s.ReportBadBlock(0x4, 10);
        s.ReportBadBlock(0x4, 5);
        ASSERT_EQ(s.BadBlocksReadNotify(), 0u);
        const Bytes page = d.Served(2, 63);
        EXPECT_EQ(Bytes(page.begin() + 1024, page.begin() + 1028), c.first);
        EXPECT_EQ(Bytes(page.begin() + 1028, page.begin() + 1032), c.second);
        EXPECT_EQ(page, d.model.EntryPage(d.bench.ImagePage(0, 63), {{10, 2046}, {5, 2047}}));
        EXPECT_EQ(d.Served(2, 0), d.model.HeaderPage(d.bench.ImagePage(0, 0), 1));
    }
}

TEST(DorvanelTable, HeaderFieldsOfBothPageSizes) {
    struct Case {
        Geometry g;
        int swap;
        Bytes id, listOffset;
    };
    // The offset 130048 is 0x0001FC00, so mode 2 gives 00 FC 01 00, mode 1 gives 01 00 00 FC and
    // mode 0 gives 00 01 FC 00. For small pages 15360 is 0x3C00.
    const Case cases[] = {
        {Large8(), 2, {0xEC, 0xBC, 0x00, 0x00}, {0x00, 0xFC, 0x01, 0x00}},
        {Large8(), 1, {0x00, 0x00, 0xEC, 0xBC}, {0x01, 0x00, 0x00, 0xFC}},
        {Large8(), 0, {0x00, 0x00, 0xBC, 0xEC}, {0x00, 0x01, 0xFC, 0x00}},
        {Small8(), 2, {0xEC, 0xBC, 0x00, 0x00}, {0x00, 0x3C, 0x00, 0x00}},
        {Large16(), 2, {0xEC, 0xBC, 0x00, 0x00}, {0x00, 0xFC, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.g.mainWords) + " words, mode " + std::to_string(c.swap));
        Dorvanel d(c.g, {.swap = c.swap});
        auto& s = d.Make({{{}, {3}, {}, {}}});
        EXPECT_EQ(s.ListOffset(), c.g.mainWords == 512 ? 15360u : 130048u);
        const Bytes header = d.Served(1, 0);
        EXPECT_EQ(Bytes(header.begin() + 68, header.begin() + 72), c.id);
        EXPECT_EQ(Bytes(header.begin() + 108, header.begin() + 112), c.listOffset);
        EXPECT_EQ(header, d.model.HeaderPage(d.bench.ImagePage(0, 0), c.g.WordBytes()));
        EXPECT_EQ(d.Served(1, d.EntryPage()), d.model.EntryPage(d.bench.ImagePage(0, d.EntryPage()), {{3, 2047}}));
        // Every other page of block 0 is the image's.
        EXPECT_EQ(d.bench.PageData(0, 1).data[1], d.bench.ImagePage(0, 1));
        // The read side gets the plain image page even for page 0, whose programmed data comes
        // from the scheme's buffers.
        EXPECT_EQ(d.bench.PageDataRead(0, 0), d.bench.ImagePage(0, 0));
    }
}

TEST(DorvanelTable, AllZeroAndAllOneSectorsCodes) {
    for (u8 fill : {0x00, 0xFF}) {
        Dorvanel d;
        // No socket has a bad block here, so no entry is written and sector 2 stays uniform. This
        // pins the codes to fixed bytes, independently of the code model: the ecc is 0 for both
        // fills and only the crc differs.
        u8* image = d.bench.ImagePage(0, 63);
        std::fill(image, image + 2112, fill);
        d.Make();
        const Bytes page = d.Served(0, 63);
        const u8 k = fill ? 0x96 : 0x68;
        EXPECT_EQ(Bytes(page.begin() + 2048 + 32, page.begin() + 2048 + 48),
                  (Bytes{0x00, k, k, k, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        // Sector 3's spare bytes must keep the fill, which shows that the codes go to the list's
        // sector only.
        EXPECT_EQ(Bytes(page.begin() + 2048 + 48, page.end()), Bytes(16, fill));
    }
}

TEST(DorvanelTranslate, ReplacementsCountedDownAndChainsFollowed) {
    Dorvanel d;
    d.Make({{{100, 2047}, {100, 2046, 2047}, {}, {7}}});
    // 100 -> 2047, which is listed: on to 2046.
    EXPECT_EQ(d.Served(0, 63), d.model.EntryPage(d.bench.ImagePage(0, 63), {{100, 2047}, {2047, 2046}}));
    // On socket index 1 the blocks 100, 2046 and 2047 are given 2047, 2046 and 2045 in turn. Block
    // 100 therefore goes to 2047, which is itself listed, and from there to 2045. Sockets that do
    // not list block 100 keep it unchanged.
    EXPECT_EQ(d.bench.Translate(100), (std::array<u32, 4>{2046, 2045, 100, 100}));
    EXPECT_EQ(d.bench.Translate(7), (std::array<u32, 4>{7, 7, 7, 2047}));
    EXPECT_EQ(d.bench.Translate(101), (std::array<u32, 4>{101, 101, 101, 101}));
}

TEST(DorvanelTranslate, TopBlockSettingAndItsLimits) {
    {
        Geometry g = Large8();
        g.imgBlocks = 100;
        Dorvanel d(g, {.reserved = 20, .next = 1000});
        // Everything is selected beforehand, so a block found unselected below was taken out by
        // the scheme.
        d.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
        auto& s = d.Make({{{5, 6}, {}, {}, {}}});
        EXPECT_EQ(s.ReservedNext(), 1000u);
        EXPECT_EQ(s.NumBlocksProgGet(), 100u);
        // Replacements count down from one below the setting: block 5 gets 999 and block 6 gets
        // 998.
        EXPECT_EQ(d.bench.Translate(6)[0], 998u);
        // The blocks left out of the program list are the device's last 20, from 2048 - 20 = 2028
        // on, even though the replacements start below 1000.
        EXPECT_TRUE(d.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2027));
        for (u32 b = 2028; b < 2048; ++b) EXPECT_FALSE(d.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    }
    // Past the device: error 40 for the block that lands there.
    Dorvanel d(Large8(), {.next = 2049});
    d.Make({{{5, 6}, {}, {}, {}}});
    // Counting down from 2049, block 5 gets 2048, one past the last block, and block 6 gets 2047,
    // which is still valid. The bad value raises its error only when block 5 is translated, not at
    // power-up.
    EXPECT_EQ(d.bench.Translate(6)[0], 2047u);
    const auto e = CaughtHostError([&] { d.bench.Translate(5); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, kFile);
}

TEST(DorvanelRejection, TooManyBadBlocksRejectThatSocketOnly) {
    Dorvanel d(Large8(), {.reserved = 2});
    d.Make({{{5}, {4, 5, 6}, {}, {}}});
    // Socket index 1 appears as DUT3 in the log, since the printed numbers run down from 4, while
    // the fail record holds its mask 0x2.
    EXPECT_EQ(d.bench.LogLines("Found too many"),
              (std::vector<std::string>{"Found too many bad blocks: 3, on DUT3, max allowed is 2 \n"}));
    EXPECT_EQ(d.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 0x2, 0, 1}}));
    // A rejected socket has no replacements, so its bad blocks translate to themselves, while
    // socket index 0 still gets 2047 for the same block 5.
    for (u32 b : {4u, 5u, 6u}) EXPECT_EQ(d.bench.Translate(b)[1], b);
    EXPECT_EQ(d.bench.Translate(5)[0], 2047u);
    // The rejected socket's pages carry no entries of a list it never got.
    Bytes image(d.bench.ImagePage(0, 63), d.bench.ImagePage(0, 63) + 2112);
    // The page still gets its codes although it has no entries, so the expected page is the image
    // with sector 2 protected.
    d.model.Protect(image, 2);
    EXPECT_EQ(d.Served(1, 63), image);
    // With the host's answer to the failure scripted as 0, power-up is expected to return 1
    // instead of going on with the other sockets.
    d.bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(d.bench.PowerUp({{{1, 2, 3}, {}, {}, {}}}).badBlocksRead, 1u);
}

TEST(DorvanelOtherPages, NoStructuresOnOtherMainAreas) {
    Dorvanel d(Geometry{}, {});  // this device: 4096-byte main areas
    auto& s = d.Make({{{9}, {}, {}, {}}});
    EXPECT_EQ(s.ListOffset(), 0u);
    for (u32 p : {0u, 30u, 63u}) {
        const auto a = d.bench.PageData(0, p);
        EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(a.data[0], d.bench.ImagePage(0, p));
    }
    // Replacement still works without the table pages; only the header, the entry page and the
    // read-back are absent.
    EXPECT_EQ(d.bench.Translate(9)[0], 2047u);
    // -5 is a value no query would return, so it shows that a refused query leaves the block
    // argument untouched.
    int blk = -5, page = -5;
    EXPECT_EQ(s.BB_TableQueryPage(0, blk, page), 0u);
    EXPECT_EQ(blk, -5);
}

TEST(DorvanelPageData, OutOfRangeIsErrorForty) {
    Dorvanel d;
    d.Make();
    // Block 2008 still lies inside the device's 2048 blocks, so the limit is not the end of the
    // device. Page 64 is one past the last page of a block.
    for (auto [blk, page] : {std::pair<u32, u32>{2008, 0}, {0, 64}}) {
        const auto e = CaughtHostError([&] { d.bench.PageData(blk, page); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(e.message, "");
    }
}

TEST(DorvanelRefusals, InitializeStopsBeforeTheListsChange) {
    Geometry img100 = Large8();
    img100.imgBlocks = 100;
    const char* rangeR = "the value of 'Dor: Number of Reserved blocks' is over range!";
    const char* rangeT = "the value of 'Dor: Next Block of Reserved Area' is over range!";
    struct Refusal {
        const char* what;
        Geometry g;
        Settings s;
        const char* message;
        bool noMemory = false;
    };
    // The limits come from the room for 4-byte entries: 257 * 4 = 1028 bytes exceed the 1024 left
    // on a large entry page, and 129 * 4 = 516 exceed a 512-byte page. With 100 programmed blocks,
    // an area of 16 below 115 starts at 99 and would overlap the last of them.
    const Refusal cases[] = {
        {"no maker", Large8(), {.manuf = false}, "Missed Special Feature 'Dor: Manufactory ID'"},
        {"no device", Large8(), {.device = false}, "Missed Special Feature 'Dor: Device ID'"},
        {"no reserve", Large8(), {.reserved = -1}, "Missed Special Feature 'Dor: Number of Reserved blocks'"},
        {"more than the device", Large8(), {.reserved = 2049}, rangeR},
        {"a list past the large entry page", Large8(), {.reserved = 257}, rangeR},
        {"a list past the small entry page", Small8(), {.reserved = 129}, rangeR},
        {"an area over the programmed blocks", img100, {.reserved = 16, .next = 115}, rangeT},
        {"no memory", Large8(), {}, "No Enough memory allocated\n", true},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Dorvanel d(c.g, c.s);
        // Makes an allocation fail during creation, after which the count of live allocations must
        // still come back to zero.
        if (c.noMemory) d.bench.Host().FailAllocAt(2);
        const auto e = CaughtHostError([&] { d.bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, kFile);
        // No selection update may have happened when a setting is refused. The allocation case is
        // left out, so nothing is claimed about its program list.
        if (!c.noMemory) {
            EXPECT_EQ(d.bench.Host().SelectionUpdates(), 0u);
        }
        d.bench.Destroy();
        EXPECT_EQ(d.bench.Host().LiveAllocations(), 0u);
    }
    // The largest accepted values, each one step from a refusal above: 256 * 4 = 1024, 128 * 4 =
    // 512, and 116 - 16 = 100, just above the programmed blocks. An empty message means that no
    // error was raised.
    for (auto [g, s] : {std::pair{Large8(), Settings{.reserved = 256}}, {Small8(), Settings{.reserved = 128}},
                        {img100, Settings{.reserved = 16, .next = 116}}}) {
        Dorvanel d(g, s);
        EXPECT_EQ(testsupport::HostErrorOf([&] { d.Make(); }).message, "");
    }
}

// The engine's read buffers: each bus word big-endian, an 8-bit bus's byte
// in the word's low half.
std::vector<u8> AsReadWords(const Bytes& page, u32 wordSize) {
    std::vector<u8> words;
    if (wordSize == 2) return page;
    // Each byte takes two in the result, so FE 07 becomes 00 FE 00 07 and the buffer is twice the
    // page's size.
    for (u8 b : page) words.insert(words.end(), {0x00, b});
    return words;
}

TEST(DorvanelReadBack, EntriesOfTheOldListBecomeTheBadBlocks) {
    for (Geometry g : {Large8(), Large16(), Small8()}) {
        SCOPED_TRACE(g.mainWords);
        Dorvanel d(g, {}, 0x7);  // socket index 3 not in use
        const u32 ep = d.EntryPage();
        // The image leaves the list's 64 slots erased: whatever it holds
        // after the entries reads back as entries.
        std::fill_n(d.bench.ImagePage(0, ep) + d.model.EntryOffset(), 256, 0xFF);
        auto& s = d.Make({{{5, 2047}, {9}, {}, {}}});
        std::vector<u8> bufs[4];
        for (int i = 0; i < 3; ++i) {
            Bytes page = d.Served(i, ep);
            if (i == 2) {
                // An old page holding something else: a number past the device is no block.
                Bytes erased(page.size(), 0xFF);
                const u32 e = d.model.EntryOffset();
                // Mode 2 stores the low half first, so bytes 2 and 3 of a slot are the bad block:
                // 00 08 is 0x0800 = 2048, one past the last block. The replacement half stays
                // 0xFFFF and plays no part in the read-back.
                erased[e + 2] = 0x00, erased[e + 3] = 0x08;  // 2048
                erased[e + 6] = 0x0C, erased[e + 7] = 0x00;  // 12
                page = erased;
            }
            bufs[i] = AsReadWords(page, g.WordBytes());
        }
        // These pointers refer to storage owned by bufs, which therefore has to stay unchanged
        // until the analysis is done. The unused socket passes null.
        u16* words[4] = {reinterpret_cast<u16*>(bufs[0].data()), reinterpret_cast<u16*>(bufs[1].data()),
                         reinterpret_cast<u16*>(bufs[2].data()), nullptr};
        // Filled with 0xAA so that any block the scheme fails to write shows up as a bad block in
        // the map below.
        std::vector<u8> info(g.devBlocks, 0xAA);
        ASSERT_EQ(s.BB_InitialHandleBBMark(), 1u);
        int blk = -1, page = -1;
        ASSERT_EQ(s.BB_TableQueryPage(0, blk, page), 1u);
        EXPECT_EQ(blk, 0);
        EXPECT_EQ(page, int(ep));
        EXPECT_EQ(s.BB_TableQueryPage(1, blk, page), 0u);
        EXPECT_EQ(s.BB_GetBadBlockInfo(info.data()), 0u);  // nothing read yet
        EXPECT_EQ(s.BB_TableAnalyzeResult(1, words), 0u);
        ASSERT_EQ(s.BB_TableAnalyzeResult(0, words), 1u);
        ASSERT_EQ(s.BB_GetBadBlockInfo(info.data()), 1u);
        std::map<u32, u8> got;
        for (u32 b = 0; b < g.devBlocks; ++b)
            if (info[b]) got[b] = info[b];
        // Each value is the mask of the sockets that list the block: 5 and 2047 come from index 0,
        // 9 from index 1 and 12 from index 2. The erased slots read as 65535, past the device, and
        // add nothing.
        EXPECT_EQ(got, (std::map<u32, u8>{{5, 0x1}, {9, 0x2}, {12, 0x4}, {2047, 0x1}}));
        EXPECT_EQ(s.BB_GetBadBlockInfo(nullptr), 0u);
    }
}

// Through the engine: four sockets of an 8-bit 2048 + 64 device; the first
// job programs the header and entry pages, the next one with "bad block
// detection" on takes its bad blocks from them, not from the marks.
TEST(DorvanelEngine, PagesOfOneJobGiveTheNextItsBadBlocks) {
    for (rig::DeviceSpec spec : {rig::Large8(128, 64), rig::Large16(128, 64)}) {
        constexpr u32 kBlocks = 128, kReserved = 8, kImageBlocks = 12;
        rig::EngineRig r(spec);
        SCOPED_TRACE(int(r.spec.geometry.busWidth));
        r.host.SetSetting("Bad block handling type", kId);
        r.host.SetSetting("Dor: Manufactory ID", 0xEC);
        r.host.SetSetting("Dor: Device ID", 0xF1);
        r.host.SetSetting("Dor: Number of Reserved blocks", kReserved);
        // The header's spare byte 0 is 0x00, where the engine looks for a mark.
        r.host.SetSetting("Check BB Marker In DataFile", 0);
        const u32 wordSize = r.spec.geometry.busWidth / 8;
        // The entry page's 64 list slots erased, as the next job reads all of them.
        const Bytes image = r.MakeImage(kImageBlocks, [](u32 b, u32 p, u32 x) {
            const bool slots = b == 0 && p == 63 && x >= 1024 && x < 1280;
            return x >= 2048 || slots ? u8(0xFF) : u8(b * 29 + p * 3 + x * 11 + (x >> 7));
        });
        r.host.SetImage(image);
        // Some of these blocks lie in the replacement area itself. On index 1 block 5 goes to 127,
        // which is bad, and then to 126; on index 2 block 9 goes to 126 and then to 125. The sets
        // iterate in ascending order, which is the order the ranks below rely on.
        const std::set<u32> bad[4] = {{}, {5, 127}, {3, 9, 126}, {2, 121, 122, 11}};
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
        Model m{2048, pageBytes, kBlocks, 64, 40, 2, 0xEC, 0xF1};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("socket index " + std::to_string(i));
            std::vector<std::pair<u32, u32>> entries;
            std::map<u32, u32> repl;
            u32 rank = 0;
            // The first bad block gets 127, the next 126 and so on; the same assignment fills both
            // the expected entry and the map used to follow chains.
            for (u32 b : bad[i]) entries.push_back({b, repl[b] = kBlocks - ++rank});
            EXPECT_EQ(r.ReadPage(i, 0, 0), m.HeaderPage(imagePage(0, 0), wordSize));
            EXPECT_EQ(r.ReadPage(i, 0, 63), m.EntryPage(imagePage(0, 63), entries));
            // Starts at 1 because pages 0 and 63 of block 0 differ from the image and were
            // compared with the model above.
            for (u32 log = 1; log < kImageBlocks; ++log) {
                u32 phys = log;
                while (repl.count(phys)) phys = repl[phys];
                for (u32 p = 0; p < 64; ++p)
                    ASSERT_EQ(r.ReadPage(i, phys, p), Bytes(imagePage(log, p), imagePage(log, p) + pageBytes))
                        << "logical " << log << " page " << p;
            }
        }
        // The first engine has to be gone before the detection setting is changed and a second one
        // is started on the same devices, which keep their contents.
        r.Destroy();

        // A mark made after the first job is not in the lists: the lists, not the marks, are read.
        r.MarkSpareWord(1, 40, 0, 0, 0x0000);
        r.host.SetSetting("bad block detection", 1);
        e = r.StartPowered();
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(r.host.DutFails().empty());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(schemebench::Listed(*e->Scheme(), i), std::vector<u32>(bad[i].begin(), bad[i].end()))
                << "DUT " << i;
        r.Destroy();
    }
}
}  // namespace
