// Scheme "BBM_ReadBack" (0x8c): its notices, the read window one to one and
// moved, null pages for bad blocks and blocks outside the window, the mark
// table and the scan that uses it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "SchemeBench.h"
#include "base/BBMgr_ReadBack.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;

namespace {
constexpr u32 kReadBack = 0x8c;

// 2048 blocks of 4 small pages: this device's block count, a small image.
Geometry Device2048() { return Geometry::Small(2048, 40); }

// Has to be applied to the host before the scheme is set up, as the tests below do. The names are
// kept as bare pointers, so they must be literals or outlive this object.
struct Settings {
    std::vector<std::pair<const char*, u32>> values;
    void Apply(sim::SimHost& h) const {
        for (const auto& [name, v] : values) h.SetSetting(name, v);
    }
};

// Adds no separator: line ends must come from the logged pieces themselves. The comparison thus
// covers the whole text, wherever it was cut into lines.
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
}

// Must stay above kOpening, which uses it: strings at namespace scope in one source file are
// initialised in the order they are defined.
const std::string kBang(58, '!');
// Compared character for character, so the wording and spelling here have to match what the scheme
// prints.
const std::string kOpening = "BBMgr_ReadBack::Initialize()\n\n" + kBang +
                             "\nThis BBM can only be used for 'Load Master' or 'Read Job'\n"
                             "If you machine get dead while read or verify, Please ask Velmora Algo Engineer\n"
                             "wether the algo had handled the NULL return of data_p of PageDataGet() and "
                             "PageDataGetRead() properly\n"
                             "\nAnd, it's prefered to close the 'partial download' feature\n" +
                             kBang + "\n\n";
const std::string kAccording =
    "\nAccording the default settings and/or the special feature settings, \n"
    "This BBM will work as below information: \n";
// Expected only when "BBM RB: Read Bad Blocks" is set.
const std::string kReadBadNotes =
    "As enabled to read the bad block, Please pay attention to the below settings:\n"
    "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n"
    "___2nd, Verify may have errors because of the error-bits;\n\n";
const std::string kClosing =
    "\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over range!\n";

}  // namespace

// The second case moves a window of 50 blocks starting at 100, so its text names 100 + 50 - 1 =
// 149 as the last device block and 49 as the last image block. Its mark line comes between the
// opening and the summary.
TEST(ReadBack, NoticesInOrderInLinesOfAtMost85) {
    const struct {
        const char* name;
        Settings settings;
        std::string text;
    } cases[] = {
        {"defaults", {},
         kOpening + kAccording +
             "Only blocks #0th ~ #2047th of the chip will be read and other location of the image file is "
             "meaningless\n"
             "#0th ~ #2047th blocks of the chip will located at the same location of the image file.\n" +
             kClosing},
        {"moved, bad blocks read, a mark table",
         {{{"BBM RB: Move Read Blocks", 1},
           {"BBM RB: Read Chip Blocks From", 100},
           {"BBM RB: Total Read Blocks", 50},
           {"BBM RB: Read Bad Blocks", 1},
           {"BBM RB: BB Mark Style", 3},
           {"BBM RB: BB Mark Location", 2}}},
         kOpening + "BB mark located at #2th of spare area, style is 0x3\n" + kAccording + kReadBadNotes +
             "Only blocks #100th ~ #149th of the chip will be read and other location of the image file is "
             "meaningless\n"
             "#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks of the image file.\n" +
             kClosing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(Device2048());
        c.settings.Apply(bench.Host());
        BadBlockMgr& s = bench.Construct(kReadBack);
        // Remembered between construction and Initialize(), so only what Initialize() logs is
        // compared.
        const size_t first = bench.Host().EventLog().size();
        s.Initialize();
        const auto log = bench.LogSince(first);
        EXPECT_EQ(Joined(log), c.text);
        // The sentence about which blocks are read is longer than 85 characters, so it must arrive
        // in several pieces; the host's own count of overlong lines has to agree.
        for (const auto& l : log) EXPECT_LE(l.size(), 85u) << l;
        EXPECT_EQ(bench.Host().LongEventLines(), 0u);
    }
}

// A total of 0, a missing total and one reaching past the end all become "up to the end": 2048 -
// 100 = 1948. A moved window is also cut to the image, so 1948 becomes 1000 for an image of 1000
// blocks. A start outside the range falls back to 0; in the one-to-one case an image of 1000
// blocks already rules out 1500, although the device has that block.
TEST(ReadBack, WindowSettingsAndTheirCorrections) {
    struct Case {
        const char* name;
        u32 img;
        Settings settings;
        bool moved;
        // The first two describe the window on the device; blocks is the count the scheme reports.
        // Moved, it equals total. One to one it stays at the full 2048 or 1000, since blocks
        // outside the window are passed over and not renumbered.
        u32 from, total, blocks;
    };
    const char* const kMove = "BBM RB: Move Read Blocks";
    const char* const kFrom = "BBM RB: Read Chip Blocks From";
    const char* const kTotal = "BBM RB: Total Read Blocks";
    const Case cases[] = {
        {"no setting", 2048, {}, false, 0, 2048, 2048},
        {"moved 100 + 50", 2048, {{{kMove, 1}, {kFrom, 100}, {kTotal, 50}}}, true, 100, 50, 50},
        {"moved, total 0", 2048, {{{kMove, 1}, {kFrom, 100}, {kTotal, 0}}}, true, 100, 1948, 1948},
        {"moved, no total", 2048, {{{kMove, 1}, {kFrom, 100}}}, true, 100, 1948, 1948},
        {"moved past the device", 2048, {{{kMove, 1}, {kFrom, 100}, {kTotal, 2000}}}, true, 100, 1948, 1948},
        {"moved, small image", 1000, {{{kMove, 1}, {kFrom, 100}, {kTotal, 0}}}, true, 100, 1000, 1000},
        {"moved, from past the device", 2048, {{{kMove, 1}, {kFrom, 3000}}}, true, 0, 2048, 2048},
        {"from past the device", 2048, {{{kFrom, 3000}}}, false, 0, 2048, 2048},
        {"one to one 100 + 50", 2048, {{{kFrom, 100}, {kTotal, 50}}}, false, 100, 50, 2048},
        {"one to one past the end", 2048, {{{kFrom, 100}, {kTotal, 2000}}}, false, 100, 1948, 2048},
        {"one to one, from past a small image", 1000, {{{kFrom, 1500}}}, false, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g = Device2048();
        g.imgBlocks = c.img;
        SchemeBench bench(g);
        c.settings.Apply(bench.Host());
        bench.Create(kReadBack);
        auto& s = bench.SchemeAs<BBMgr_ReadBack>();
        EXPECT_EQ(s.Moved(), c.moved);
        EXPECT_EQ(s.ReadFrom(), c.from);
        EXPECT_EQ(s.ReadTotal(), c.total);
        EXPECT_EQ(s.NumBlocksProgGet(), c.blocks);
        EXPECT_EQ(s.NumBlocksReadGet(), c.blocks);
    }
}

// Moved: logical b reads device block b + 100; a block bad on a socket is
// looked up there, not at b.
TEST(ReadBack, MovedWindowReadsAndLooksUpDeviceBlocks) {
    SchemeBench bench(Device2048());
    bench.SetPatternImage(60);
    Settings{{{"BBM RB: Move Read Blocks", 1}, {"BBM RB: Read Chip Blocks From", 100},
              {"BBM RB: Total Read Blocks", 50}}}
        .Apply(bench.Host());
    bench.Create(kReadBack);
    // Block 21 on DUT 1 and block 120 on DUT 2 are chosen so that looking up the logical number
    // instead of the device number would give wrong answers for both logical 20 and logical 21.
    bench.PowerUp(BadLists{{{}, {21}, {120}, {}}});
    EXPECT_EQ(bench.Translate(0), (Phys{100, 100, 100, 100}));
    EXPECT_EQ(bench.Translate(49), (Phys{149, 149, 149, 149}));
    // The data keeps its image position: device block 149 is compared with image block 149 - 100 =
    // 49.
    EXPECT_EQ(bench.PageDataRead(49, 3), bench.ImagePage(49, 3));
    EXPECT_EQ(bench.PageDataRead(50, 0), nullptr);  // past the window
    // Device block 120 is bad on DUT 2: that socket reads its block 0 there,
    // and nobody gets logical 20's data.
    EXPECT_EQ(bench.Translate(20), (Phys{120, 120, 0, 120}));
    EXPECT_EQ(bench.PageDataRead(20, 0), nullptr);
    // The programming side agrees with the read side: image mode, but a null pointer for each of
    // the four sockets, although the block is bad on DUT 2 alone.
    const auto a = bench.PageData(20, 1);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data, (std::array<u8*, 4>{}));
    // Block 21 is bad on DUT 1, but logical 21 reads device block 121.
    EXPECT_EQ(bench.Translate(21), (Phys{121, 121, 121, 121}));
    EXPECT_EQ(bench.PageDataRead(21, 0), bench.ImagePage(21, 0));
}

// The window covers blocks 10 to 14, so 9 and 15 are its nearest neighbours outside. Block 12 is
// bad on DUT 0: left out, it gives a null page for everyone and sends DUT 0 to block 0; with bad
// blocks read, it behaves like any other block.
TEST(ReadBack, OneToOneWindowAndBadBlocks) {
    for (const bool readBad : {false, true}) {
        SCOPED_TRACE(readBad ? "bad blocks read" : "bad blocks left out");
        SchemeBench bench(Device2048());
        bench.SetPatternImage(20);
        Settings{{{"BBM RB: Read Chip Blocks From", 10}, {"BBM RB: Total Read Blocks", 5},
                  {"BBM RB: Read Bad Blocks", readBad}}}
            .Apply(bench.Host());
        bench.Create(kReadBack);
        bench.PowerUp(BadLists{{{0, 12}, {}, {}, {}}});
        EXPECT_EQ(bench.PageDataRead(9, 0), nullptr);
        EXPECT_EQ(bench.PageDataRead(10, 0), bench.ImagePage(10, 0));
        EXPECT_EQ(bench.PageDataRead(14, 3), bench.ImagePage(14, 3));
        EXPECT_EQ(bench.PageDataRead(15, 0), nullptr);
        EXPECT_EQ(bench.PageDataRead(12, 2), readBad ? bench.ImagePage(12, 2) : nullptr);
        EXPECT_EQ(bench.Translate(12), readBad ? (Phys{12, 12, 12, 12}) : (Phys{0, 12, 12, 12}));
    }
}

// Every bad block a socket reports counts, also past its listed maximum;
// no socket is refused, not even for a bad block 0.
TEST(ReadBack, MoreBadBlocksThanTheListHolds) {
    SchemeBench bench(Geometry::Small(64, 4));
    bench.SetPatternImage(16);
    bench.Create(kReadBack);
    const auto answers = bench.PowerUp(BadLists{{{3, 5, 7, 9, 11, 13}, {}, {}, {0}}});
    EXPECT_EQ(answers.badBlocksRead, 0u);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    // With a maximum of 4 the list stops at five entries, but DUT 0 reported six. Block 13 is the
    // one that no longer fits, and the checks below show that it is still treated as bad.
    EXPECT_EQ(bench.Scheme().BadBlocksListed(0), 5u);
    EXPECT_EQ(bench.Translate(13), (Phys{0, 13, 13, 13}));
    EXPECT_EQ(bench.PageDataRead(13, 0), nullptr);
    EXPECT_EQ(bench.PageDataRead(0, 0), nullptr);  // bad on DUT 3
    EXPECT_EQ(bench.PageDataRead(14, 0), bench.ImagePage(14, 0));
    // A new power-up forgets the earlier blocks.
    bench.PowerUp({});
    EXPECT_EQ(bench.PageDataRead(13, 0), bench.ImagePage(13, 0));
}

// The table has one entry per spare word up to the marked one: zeros before it, then the style,
// then 15 to the end. Style 2 at location 5 gives five zeros, a 2, and 15 in entries 6 to 32.
TEST(ReadBack, MarkTable) {
    const struct {
        u32 style, location;
        std::vector<u16> head;  // entries before the run of end codes
    } cases[] = {{3, 0, {3}}, {2, 5, {0, 0, 0, 0, 0, 2}}};
    for (const auto& c : cases) {
        Geometry g = Device2048();
        g.spareWords = 32;
        SchemeBench bench(g);
        Settings{{{"BBM RB: BB Mark Style", c.style}, {"BBM RB: BB Mark Location", c.location}}}.Apply(bench.Host());
        BadBlockMgr& s = bench.Create(kReadBack);
        EXPECT_EQ(s.HasSpecialBBmark(), 1u);
        const u16* table = s.GetSpecialBBmark();
        ASSERT_NE(table, nullptr);
        std::vector<u16> expected = c.head;
        // With 32 spare words the run of end codes goes up to and including index 32, hence 33
        // entries.
        expected.resize(33, 15);  // entries 0 to 32
        EXPECT_EQ(std::vector<u16>(table, table + 33), expected) << c.style;
    }
    // Without a style setting the scheme offers no table.
    SchemeBench bench(Device2048());
    BadBlockMgr& s = bench.Create(kReadBack);
    EXPECT_EQ(s.HasSpecialBBmark(), 0u);
    EXPECT_EQ(s.GetSpecialBBmark(), nullptr);
}

// A style without a location is an error, and so is a location past the last spare word. With 8
// spare words the valid ones are 0 to 7, which makes 8 the first bad value.
TEST(ReadBack, MarkLocationMissingOrOutsideTheSpareArea) {
    const struct {
        bool given;
        u32 location;
        const char* message;
    } cases[] = {{false, 0, "'BBM RB: BB Mark Location' missed"},
                 {true, 8, "'BBM RB: BB Mark Location' has bad value"}};
    for (const auto& c : cases) {
        SchemeBench bench(Device2048());  // 8 spare words
        bench.Host().SetSetting("BBM RB: BB Mark Style", 1);
        if (c.given) bench.Host().SetSetting("BBM RB: BB Mark Location", c.location);
        const auto e = CaughtHostError([&] { bench.Create(kReadBack); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_ReadBack");
        EXPECT_EQ(bench.LogLines("partial download").size(), 1u);  // after the opening notices
        // Destroying after the failed set-up must still give back whatever had been allocated up
        // to the error.
        bench.Destroy();
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

// The window handed in here covers blocks 2 to 5. Page 3 of block 5 is its last page and is
// served; blocks 6 and 1 lie directly outside it. Asking beyond this window raises an error,
// unlike a block outside the configured read range, which yields a null page.
TEST(ReadBack, PageBeyondTheWindowIsARangeError) {
    SchemeBench bench(Device2048());
    bench.SetPatternImage(8);
    bench.Create(kReadBack);
    bench.PowerUp({});
    ImagePageInfo window = bench.Window(2, 4);
    u8* dst = nullptr;
    EXPECT_NO_THROW(bench.Scheme().PageDataGetRead(5, 3, dst, window));
    EXPECT_EQ(dst, bench.ImagePage(5, 3));
    for (u32 blk : {6u, 1u}) {
        const auto e = CaughtHostError([&] { bench.Scheme().PageDataGetRead(blk, 0, dst, window); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE) << blk;
        EXPECT_EQ(e.file, "BBMgr_ReadBack");
    }
}

TEST(ReadBack, DestructorNamesTheClassAndFreesItsTables) {
    SchemeBench bench(Device2048());
    // A mark style is set so that the scheme has a mark table, whose memory the check at the end
    // includes.
    Settings{{{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 0}}}.Apply(bench.Host());
    bench.Create(kReadBack);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

// The engine scans with the scheme's table: a mark in spare word 3 counts,
// one in word 0 alone does not.
TEST(ReadBack, EngineScansWithTheMarkTable) {
    // The scheme is chosen through the host setting here, so the engine creates it and fetches the
    // table itself. Location 3 makes spare word 3 the one that counts.
    rig::EngineRig r(rig::Small16());
    r.host.SetSetting("Bad block handling type", kReadBack);
    r.host.SetSetting("BBM RB: BB Mark Style", 2);
    r.host.SetSetting("BBM RB: BB Mark Location", 3);
    r.MarkSpareWord(1, 5, 0, 3, 0x0000);
    r.MarkSpareWord(2, 7, 0, 0, 0x0000);
    ASSERT_NE(r.StartPowered(), nullptr);
    const u8* info = r.engine->PrimaryBadBlockInfo();
    // One bit per DUT: the mark on DUT 1 gives 1 << 1 = 2 for block 5. Block 7 was marked in word
    // 0, which the table leaves out, so it stays 0.
    EXPECT_EQ(info[5], 0x2);
    EXPECT_EQ(info[7], 0x0);
    // Exactly one entry may be set, which rules out stray hits in the other blocks.
    EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }), 1);
    EXPECT_TRUE(r.host.DutFails().empty());
}
