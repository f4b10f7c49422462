// Scheme "Mixed style Multiple Partition" (ID 0x9c) on the scheme bench: the
// partition settings and their defaults, NO PADDING, the translation of each
// style, the pages withheld and the table pages laid over the image, the
// exchange of block 0 with the BB map block, the partition counts, the
// answers of the table-style scan, its errors, lines and traces.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "MixedStyleTableModel.h"
#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::MixedTablePage;
using testsupport::MixedTablePageSpec;

namespace {
constexpr u32 kMixed = 0x9c;

// slot counts from 0, while the setting names count from 1. A field missing from extra is never
// written to the host, so the scheme's own default applies.
struct Slot {
    u32 slot, start, end, length;
    std::vector<std::pair<const char*, u32>> extra = {};  // "Style", "maxBB", "Attribute"
};

std::string Name(u32 slot, const char* field) { return "QMP Partition " + std::to_string(slot + 1) + " " + field; }

void SetSlots(sim::SimHost& host, const std::vector<Slot>& slots) {
    for (const Slot& s : slots) {
        host.SetSetting(Name(s.slot, "Start"), s.start);
        host.SetSetting(Name(s.slot, "End"), s.end);
        host.SetSetting(Name(s.slot, "Length"), s.length);
        for (const auto& [field, v] : s.extra) host.SetSetting(Name(s.slot, field), v);
    }
}

// The event log as one text: lines cut by the splitter read whole again.
std::string LogText(const SchemeBench& b) {
    // The pieces are joined without a separator, because the splitter may cut a line anywhere;
    // line ends are in the text itself. A search over the joined text therefore also finds a
    // message that was logged in two pieces.
    std::string t;
    for (const std::string& line : b.Host().EventLog()) t += line;
    return t;
}

// No program or verify runs until a test says so: block 0 and the BB map
// block stay in place.
BadBlockMgr& Create(SchemeBench& b, const std::vector<Slot>& slots) {
    b.Host().SetCurrentOperation(0);
    // The settings must be on the host before Create, since Initialize reads them there.
    SetSlots(b.Host(), slots);
    return b.Create(kMixed);
}

// A geometry of 2048 blocks with two pages each, so that a whole image stays small.
Geometry TwoPageBlocks(Geometry g) {
    g.pagesPerBlock = 2;
    return g;
}
}  // namespace

// In Attribute the upper half is maxBB, bit 7 is NO PADDING and the low bits are the style:
// 0x00050082 gives maxBB 5, NO PADDING and style 2. All ones in a setting, in the upper half or in
// the low byte count as not set. Without a value the style is 1, and maxBB follows from the style:
// 100 - 60 = 40 for style 1, 99 for style 0 and 98 for style 3.
TEST(MixedStyleSettings, StyleNoPaddingAndMaxBBOfEachSource) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, u32>> extra;
        const char* expected;  // the end of the partition's line
    };
    // Partition [0, 99], Length 60.
    const Case cases[] = {
        {"attribute", {{"Attribute", 0x00050082}}, "NO PADDING style = 0x2, maxBB = #5 [IN BLOCK]\n"},
        {"attribute of all ones", {{"Attribute", 0xFFFFFFFF}}, "style = 0x1, maxBB = #40 [IN BLOCK]\n"},
        {"nothing", {}, "style = 0x1, maxBB = #40 [IN BLOCK]\n"},
        {"style and maxBB win", {{"Attribute", 0x00050082}, {"Style", 3}, {"maxBB", 7}},
         "style = 0x3, maxBB = #7 [IN BLOCK]\n"},
        {"style and maxBB of all ones", {{"Attribute", 0x00090003}, {"Style", 0xFFFFFFFF}, {"maxBB", 0xFFFFFFFF}},
         "style = 0x3, maxBB = #9 [IN BLOCK]\n"},
        {"style from the attribute, maxBB by style 0", {{"Attribute", 0xFFFF0000}},
         "style = 0x0, maxBB = #99 [IN BLOCK]\n"},
        {"maxBB by style 3", {{"Style", 3}}, "style = 0x3, maxBB = #98 [IN BLOCK]\n"},
        {"maxBB from the attribute, style by default", {{"Attribute", 0x000400FF}},
         "style = 0x1, maxBB = #4 [IN BLOCK]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeBench b;
        Create(b, {{0, 0, 99, 60, c.extra}});
        // The expected text joins directly after the datafile start, so a case without NO PADDING
        // in its text also checks that it is absent. That is so where Style is given, although bit
        // 7 of that Attribute is set.
        const std::string line =
            std::string("Partition#0: start = 0x0, end = 0x63, length = 0x3C, (datafile start = #0) ") + c.expected;
        EXPECT_NE(LogText(b).find(line), std::string::npos) << LogText(b);
    }
    // Style 3 with End = Start allows no bad block.
    SchemeBench b;
    // The rule that gives 98 for [0, 99] would give -1 for a single block; the expected value is
    // 0.
    Create(b, {{0, 5, 5, 1, {{"Style", 3}}}});
    EXPECT_NE(LogText(b).find("style = 0x3, maxBB = #0 [IN BLOCK]\n"), std::string::npos) << LogText(b);
}

TEST(MixedStyleSettings, LinesOfInitialize) {
    {
        SchemeBench b;  // this device: 16-bit
        // The console text is shared by the benches, so it is emptied to make the later matches
        // come from this scheme.
        sim::console::Clear();
        Create(b, {{2, 0x10, 0x1F, 8, {{"Attribute", 0x00030081}}}});
        const std::string log = LogText(b);
        EXPECT_NE(log.find("Partition#2: start = 0x10, end = 0x1F, length = 0x8, (datafile start = #16) NO PADDING "
                           "style = 0x1, maxBB = #3 [IN BLOCK]\n"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not "
                           "supportted!\n"),
                  std::string::npos);
        EXPECT_NE(log.find("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping "
                           "function under 16bit mode.\n"),
                  std::string::npos);
        // 8 sectors of 528 bytes: (4224 - 15 - 2048 words) / 2.
        EXPECT_NE(log.find("BB Mark Location = #1080, m_bbmarkmask = 0xFF00\n"), std::string::npos) << log;
        EXPECT_EQ(b.Host().LongEventLines(), 0u) << "long lines go through the splitter";
        const std::string console = sim::console::Text();
        EXPECT_NE(console.find("BBMgr_MixedStyleMPF: construct\n"), std::string::npos);
        EXPECT_NE(console.find("*******StdNand was built at "), std::string::npos);
        // The only partition has style 1, so there are no table pages, although one page per block
        // would be enough for the table of 2048 blocks.
        EXPECT_NE(console.find("m_BBTablepagesPerBlock = #1, m_BBTablepages = #0\n"), std::string::npos) << console;
    }
    // The 16-bit warning must be absent on the 8-bit device.
    SchemeBench eight(Geometry::Large8());
    Create(eight, {{0, 0, 9, 4}});
    EXPECT_EQ(LogText(eight).find("Warning: Mixed style"), std::string::npos);
}

// Attribute 0xFFFF0081 is NO PADDING with style 1 and no maxBB of its own. The 60 blocks of the
// first partition are then followed directly by those of the second, so image block 60, not 100,
// is its first block.
TEST(MixedStyleSettings, NoPaddingMovesTheLaterPartitionDownInTheImage) {
    SchemeBench b;
    BadBlockMgr& s = Create(b, {{0, 0, 99, 60, {{"Attribute", 0xFFFF0081}}}, {1, 100, 199, 50}});
    EXPECT_NE(LogText(b).find("Partition#1: start = 0x64, end = 0xC7, length = 0x32, (datafile start = #60) style"),
              std::string::npos)
        << LogText(b);
    // Image blocks 60 to 109 are partition 2's: none of them is left out.
    EXPECT_EQ(testsupport::ProgramListDeselected(b.Host(), 2048), testsupport::BlockRange(110, 2047));
    b.PowerUp({{{}, {100, 120}, {5}, {}}});
    EXPECT_EQ(b.Translate(59), (std::array<u32, 4>{59, 59, 60, 59}));
    // Image block 60 is offset 0 of [100, 199]. Socket 1 has block 100 bad and moves to 101; at
    // offset 49 block 120 has been passed as well, so 149 becomes 151.
    EXPECT_EQ(b.Translate(60), (std::array<u32, 4>{100, 101, 100, 100}));
    EXPECT_EQ(b.Translate(109), (std::array<u32, 4>{149, 151, 149, 149}));
    // The image ends at block 109, that is 60 + 50 - 1, and a block after it raises an error.
    EXPECT_EQ(CaughtHostError([&] { b.Translate(110); }).code, ERR_PAGE_RANGE);
    (void)s;
}

TEST(MixedStyleSettings, SelectionUpdatedAfterEachCallAndTheBBMapBlockSelected) {
    SchemeBench b;
    // With nothing selected at the start, a block found selected later was selected by the scheme.
    // Blocks 0 to 3 of the style 1 partition stay deselected in this test, so only the table
    // partition's data blocks are set.
    b.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    Create(b, {{0, 0, 9, 4}, {1, 10, 19, 5, {{"Style", 2}}}});
    u32 sets = 0;
    // Adds one for each call that sets a selection; the host must have seen exactly as many
    // updates.
    for (const sim::SelectionCall& c : b.Host().SelectionCalls()) sets += c.set;
    EXPECT_EQ(b.Host().SelectionUpdates(), sets);
    // Style 2's data is at the top of its partition: 15 to 19, the last of them the BB map block.
    for (u32 blk = 0; blk < 20; ++blk) EXPECT_EQ(b.Host().Selected(SECTOR_LIST_PROGRAM, blk), blk >= 15) << blk;
    EXPECT_NE(sim::console::Text().find("Found BBMAP block, setting program flag for block #19\n"), std::string::npos);
}

TEST(MixedStyleTranslate, EachStyle) {
    SchemeBench b;
    // Slot 2 has style 2, so its ten data blocks are 190 to 199 and bad blocks push them down. The
    // list of socket 0 is given unsorted on purpose of this check: 199 and 197 are bad, so logical
    // 199 goes to 198, 198 to 196 and 190 to 188.
    Create(b, {{0, 0, 49, 40, {{"Style", 0}}},
               {1, 50, 99, 40},
               {2, 100, 199, 10, {{"Style", 2}}},
               {3, 200, 209, 10, {{"Style", 3}}},
               {4, 210, 219, 10, {{"Style", 5}}}});
    b.PowerUp({{{199, 197, 55}, {7, 205}, {}, {}}});
    struct Case {
        u32 log;
        std::array<u32, 4> phys;
    };
    const Case cases[] = {
        {7, {7, 7, 7, 7}},          // style 0: no skip
        {55, {56, 55, 55, 55}},     // style 1: skip up from 50
        {199, {198, 199, 199, 199}},  // style 2: down from 199
        {198, {196, 198, 198, 198}},
        {190, {188, 190, 190, 190}},
        {205, {205, 205, 205, 205}},  // style 3: no skip
    };
    for (const Case& c : cases) EXPECT_EQ(b.Translate(c.log), c.phys) << c.log;
    // Block 40 is past the Length of slot 0, 189 lies below the data of the style 2 partition, 210
    // belongs to the unsupported style 5, and 2047 is in no partition.
    for (u32 log : {40u, 189u, 210u, 2047u})
        EXPECT_EQ(CaughtHostError([&] { b.Translate(log); }).code, ERR_PAGE_RANGE) << log;
}

TEST(MixedStyleTranslate, BelowBlockZeroIsAnErrorOnASocketInUseOnly) {
    // 0xF has the four sockets in use; 0xD clears bit 1, the socket that has the bad blocks.
    for (const u8 inUse : {u8(0xF), u8(0xD)}) {
        SchemeBench b(Geometry{}, inUse);
        // maxBB 10 keeps the four bad blocks from rejecting socket 1 before the translation is
        // reached. Logical 4 passes blocks 4 to 1 and lands on block 0, so nothing is left for
        // logical 3.
        Create(b, {{0, 0, 4, 2, {{"Style", 2}, {"maxBB", 10}}}});
        b.PowerUp({{{}, {1, 2, 3, 4}, {}, {}}});
        EXPECT_EQ(b.Translate(4)[1], 0u);
        const auto err = testsupport::RaisedHostError([&] { b.Translate(3); });
        EXPECT_EQ(err.has_value(), inUse == 0xF) << int(inUse);
        if (err) {
            EXPECT_EQ(err->code, ERR_PAGE_RANGE);
        }
    }
}

TEST(MixedStyleTranslate, AStyleTwoPartitionFilledFromBlockZeroIsPlaced) {
    SchemeBench b;
    // Length equals the partition's size, so the data that is aligned to End 9 begins at block 0,
    // the lowest possible start.
    Create(b, {{0, 0, 9, 10, {{"Style", 2}}}});
    EXPECT_EQ(testsupport::ProgramListDeselected(b.Host(), 2048), testsupport::BlockRange(10, 2047));
    b.PowerUp({});
    EXPECT_EQ(b.Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
}

TEST(MixedStylePageData, SocketsWithTheBlockListedBadGetNoPageInStylesZeroAndThree) {
    SchemeBench b(TwoPageBlocks(Geometry{}));
    b.SetPatternImage(40);
    // The third slot is filled completely, so its default maxBB would be 10 - 10 = 0 and block 35
    // would reject socket 3; the explicit 5 prevents that.
    Create(b, {{0, 10, 19, 10, {{"Style", 3}}}, {1, 20, 29, 10, {{"Style", 0}}}, {2, 30, 39, 10, {{"maxBB", 5}}}});
    b.PowerUp({{{25}, {}, {12}, {35}}});
    const auto page1 = b.PageData(12, 1);  // not a table page
    EXPECT_EQ(page1.mode, DATA_MODE_BUFFERS);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page1.data[i], i == 2 ? nullptr : b.ImagePage(12, 1)) << i;
    const auto table = b.PageData(12, 0);
    EXPECT_EQ(table.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(table.data[2], nullptr);
    // The other three sockets get a page of their own with the table laid over it, hence a pointer
    // different from the image's.
    for (int i : {0, 1, 3}) EXPECT_NE(table.data[i], b.ImagePage(12, 0)) << "a table page for DUT " << i;
    const auto none = b.PageData(25, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(none.data[i], i == 0 ? nullptr : b.ImagePage(25, 1)) << i;
    // Skip styles give every socket its page; a block nobody lists is the image's.
    for (u32 blk : {35u, 13u}) {
        // Block 35 is bad on socket 3, but style 1 moves the data to another block, so the page is
        // still needed there. Block 13 is in the style 3 partition and is listed by no socket.
        const auto p = b.PageData(blk, 1);
        EXPECT_EQ(p.mode, DATA_MODE_IMAGE) << blk;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(p.data[i], b.ImagePage(blk, 1));
    }
}

namespace {
struct TableCase {
    const char* name;
    Geometry geometry;
};
class MixedStyleTablePages : public ::testing::TestWithParam<TableCase> {};
}  // namespace

// Random lists per socket, the table partition at the device's top.
TEST_P(MixedStyleTablePages, LaidOverTheImagePageOfEachSocket) {
    const Geometry g = GetParam().geometry;
    SchemeBench b(g);
    b.SetPatternImage(2048);
    // The second partition fills [2040, 2047] with its eight blocks. A table of 2048 blocks takes
    // one page in each, which gives the eight table pages expected below.
    BadBlockMgr& s = Create(b, {{0, 0, 2039, 1900, {{"maxBB", 200}}}, {1, 2040, 2047, 8, {{"Style", 2}}}});
    EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_TABLE));
    EXPECT_EQ(s.BB_TableGetNumPages(), 8u);
    std::mt19937 rng(27);
    BadLists bad;
    for (auto& list : bad) {
        // The draws are 1 to 2039, so block 0 and the table partition stay good. Sorting comes
        // before erase because unique only removes neighbouring duplicates.
        for (int n = 0; n < 30; ++n) list.push_back(1 + rng() % 2039);
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
    bad[1] = {6, 900, 2038};  // block 6 alone in its byte
    b.PowerUp(bad);
    ASSERT_TRUE(b.Host().DutFails().empty());
    const u32 wordBytes = g.WordBytes();
    // Block 2047 is the last one and carries the text Bbt0; 2043 stands for the other table
    // blocks, which carry 1tbB.
    for (u32 blk : {2047u, 2043u}) {
        const auto p = b.PageData(blk, 0);
        EXPECT_EQ(p.mode, DATA_MODE_BUFFERS);
        const MixedTablePageSpec spec{g.PageBytes(), g.mainWords * wordBytes, wordBytes, g.devBlocks, 0, blk == 2047};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("block " + std::to_string(blk) + " DUT " + std::to_string(i));
            ASSERT_NE(p.data[i], nullptr);
            const std::vector<u8> got(p.data[i], p.data[i] + g.PageBytes());
            EXPECT_EQ(got, MixedTablePage(spec, b.ImagePage(blk, 0), bad[i]));
            // The host's page is turned into device byte order first, so that the byte offsets
            // below hold for both bus widths.
            const std::vector<u8> device = testsupport::DeviceByteOrder(got, wordBytes);
            EXPECT_EQ(std::string(device.begin() + 514, device.begin() + 518), blk == 2047 ? "Bbt0" : "1tbB");
            EXPECT_EQ(device[1040], 0x01);
            // Each block takes two bits and a byte holds four blocks. Block 6 is the third in byte
            // 1, so clearing its bits 4 and 5 turns 0xFF into 0xCF; blocks 4, 5 and 7 must be good
            // for this value.
            if (i == 1) {
                EXPECT_EQ(device[1], 0xCF);
            }
        }
    }
    const auto page1 = b.PageData(2047, 1);
    EXPECT_EQ(page1.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(page1.data[0], b.ImagePage(2047, 1));
}

INSTANTIATE_TEST_SUITE_P(Devices, MixedStyleTablePages,
                         ::testing::Values(TableCase{"ThisDevice", TwoPageBlocks(Geometry{})},
                                           TableCase{"Large8", TwoPageBlocks(Geometry::Large8())}),
                         [](const auto& info) { return std::string(info.param.name); });

// 4096 blocks on 512-byte main areas: pages 0 and 1 hold the table, page 2
// starts at block 4096 and carries the image.
TEST(MixedStyleTableGeometry, APageIsATablePageWhileItsFirstBlockIsOnTheDevice) {
    Geometry g = Geometry::Small(4096, 60);
    SchemeBench b(g);
    b.SetPatternImage(24);
    BadBlockMgr& s = Create(b, {{0, 0, 19, 15}, {1, 20, 23, 4, {{"Style", 3}}}});
    // At two bits per block, 4096 blocks need 1024 bytes, two main areas of 512. Four blocks with
    // two table pages each give 8.
    EXPECT_EQ(s.BB_TableGetNumPages(), 8u);
    // Blocks 2047 and 2048 lie on either side of the page boundary: the last entry of page 0 and
    // the first of page 1.
    const BadLists bad = {{{3000, 4095}, {}, {2047, 2048}, {}}};
    b.PowerUp(bad);
    for (u32 page : {0u, 1u}) {
        const auto p = b.PageData(21, page);
        const MixedTablePageSpec spec{g.PageBytes(), 512, 2, 4096, page, false};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::vector<u8>(p.data[i], p.data[i] + g.PageBytes()),
                      MixedTablePage(spec, b.ImagePage(21, page), bad[i]))
                << "page " << page << " DUT " << i;
    }
    for (u32 page : {2u, 3u}) EXPECT_EQ(b.PageData(21, page).data[0], b.ImagePage(21, page)) << page;
}

TEST(MixedStylePageData, BlockZeroAndTheBBMapBlockTradePlacesInProgramAndVerify) {
    SchemeBench b(TwoPageBlocks(Geometry{}));
    b.SetPatternImage(20);
    Create(b, {{0, 0, 9, 8}, {1, 10, 19, 4, {{"Style", 2}}}});
    const BadLists bad = {{{}, {18}, {}, {3}}};
    b.PowerUp(bad);
    // Both translations are taken while the operation is still 0, as the reference for the
    // exchanged ones in the loop.
    const std::array<u32, 4> top = b.Translate(19), zero = b.Translate(0);
    EXPECT_EQ(top, (std::array<u32, 4>{19, 19, 19, 19}));
    // The last field is false although block 19 is the BB map block here; the tests set it only
    // for block 2047, the last block of the device.
    const MixedTablePageSpec spec{b.Geo().PageBytes(), 4096, 2, 2048, 0, false};
    for (u32 op : {u32(HOST_OP_PROGRAM), u32(HOST_OP_VERIFY)}) {
        SCOPED_TRACE(op);
        b.Host().SetCurrentOperation(op);
        EXPECT_EQ(b.Translate(0), top);
        EXPECT_EQ(b.Translate(19), zero);
        // In these operations a request for block 0 delivers the data of block 19: its image page
        // with each socket's table laid over it.
        const auto first = b.PageData(0, 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(std::vector<u8>(first.data[i], first.data[i] + b.Geo().PageBytes()),
                      MixedTablePage(spec, b.ImagePage(19, 0), bad[i]));
        // The reverse direction hands out block 0's page. It is compared by content, not by
        // pointer, because the exchanged page need not be the image's own memory.
        const auto last = b.PageData(19, 1);
        EXPECT_EQ(last.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(std::vector<u8>(last.data[0], last.data[0] + b.Geo().PageBytes()),
                  std::vector<u8>(b.ImagePage(0, 1), b.ImagePage(0, 1) + b.Geo().PageBytes()));
    }
    // Reads and other operations keep the blocks in place.
    b.Host().SetCurrentOperation(HOST_OP_READ_VERIFY);
    EXPECT_EQ(b.Translate(0), zero);
    EXPECT_EQ(b.Translate(19), top);
    // Outside the exchange, the page for reading is the image page itself, with no table laid over
    // it.
    EXPECT_EQ(b.PageDataRead(19, 0), b.ImagePage(19, 0));
}

// Block 0 in no partition: the BB map block's turn in program has no block.
TEST(MixedStylePageData, TheBBMapBlockWithoutABlockZeroIsARangeError) {
    SchemeBench b;
    // Style 3 places its data from Start upwards, so the BB map block is 10 + 4 - 1 = 13. In
    // program, block 13 has to trade with block 0, which belongs to no partition.
    Create(b, {{0, 10, 19, 4, {{"Style", 3}}}});
    b.PowerUp({});
    b.Host().SetCurrentOperation(HOST_OP_PROGRAM);
    EXPECT_EQ(b.Translate(0), (std::array<u32, 4>{13, 13, 13, 13}));
    EXPECT_EQ(CaughtHostError([&] { b.Translate(13); }).code, ERR_PAGE_RANGE);
}

// The BB map block's page past the image the host holds: no page of stale bytes.
TEST(MixedStylePageData, AShortImageFetchIsARangeError) {
    SchemeBench b(TwoPageBlocks(Geometry{}));
    b.SetPatternImage(20);
    // The style 2 data is 46 to 49, so the BB map block is 49, while the pattern image ends at
    // block 19. In program, block 0 asks for the page of block 49 and finds none.
    Create(b, {{0, 0, 9, 8}, {1, 10, 49, 4, {{"Style", 2}}}});
    b.PowerUp({});
    b.Host().SetCurrentOperation(HOST_OP_PROGRAM);
    EXPECT_EQ(CaughtHostError([&] { b.PageData(0, 0); }).code, ERR_PAGE_RANGE);
    // Fifty blocks is the smallest area that includes block 49.
    b.Host().SetImageArea(50 * b.Geo().BlockBytes());  // erased up to the device's image area
    EXPECT_EQ(b.PageData(0, 0).mode, DATA_MODE_BUFFERS);
}

TEST(MixedStyleCounts, APartitionOverItsMaxBBRejectsTheSocket) {
    {
        SchemeBench b;
        // Slot 1: maxBB 2; slot 2 (Length beyond its partition): maxBB -1, no limit.
        Create(b, {{0, 0, 9, 6, {{"maxBB", 2}}}, {1, 10, 19, 11}});
        // Socket 0 has exactly the two bad blocks allowed and passes, socket 1 has three and is
        // rejected. Socket 2 has all ten blocks of slot 1 bad and still passes, since 10 - 11 = -1
        // sets no limit.
        b.PowerUp({{{1, 2}, {1, 2, 3}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, {}}});
        EXPECT_EQ(b.Host().DutFails(), (std::vector<sim::DutFailRecord>{{BB_CHECK, 0x2, 0, 1}}));
        EXPECT_EQ(b.LogLines("too many"),
                  (std::vector<std::string>{
                      "There are too many bad blocks(3) in partition#0 on DUT1, only #2 BB allowed\n"}));
    }
    SchemeBench last;
    Create(last, {{0, 0, 9, 6, {{"maxBB", 0}}}});
    // Sockets 2 and 3 both exceed a maxBB of 0, but the answer 0 to the first report ends the
    // check, so one fail is recorded.
    last.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(last.PowerUp({{{}, {}, {4}, {5}}}).badBlocksRead, 1u) << "no socket left";
    EXPECT_EQ(last.Host().DutFails().size(), 1u);
}

TEST(MixedStyleAnswers, ScanStyleAndBlankCheckByTheUsedStyles) {
    struct Case {
        std::vector<u32> styles;
        u32 queryStyle, disturb;
    };
    // A used slot of style 2 or 3 asks for the table-style scan. A used slot of style 0 or 3, the
    // styles that do not skip, makes the blank check answer 1.
    const Case cases[] = {{{1}, BBMARK_DEFAULT, 0}, {{1, 2}, BBMARK_TABLE, 0}, {{0, 1}, BBMARK_DEFAULT, 1},
                          {{3}, BBMARK_TABLE, 1}};
    for (const Case& c : cases) {
        SchemeBench b;
        std::vector<Slot> slots;
        for (u32 k = 0; k < c.styles.size(); ++k) slots.push_back({k, 10 * k, 10 * k + 9, 5, {{"Style", c.styles[k]}}});
        // An unused slot's style does not count.
        slots.push_back({7, 100, 109, 0, {{"Style", 3}}});
        BadBlockMgr& s = Create(b, slots);
        EXPECT_EQ(s.BB_QueryStyle(), c.queryStyle);
        EXPECT_EQ(s.BBMDisturbBlankCheck(), c.disturb);
        EXPECT_EQ(s.BBMDisturbBlankCheck(), c.disturb) << "kept per object";
    }
}

TEST(MixedStyleAnswers, TablePagesNamedInTheTablePartition) {
    int blk = -1, page = -1;
    {
        SchemeBench b(Geometry::Small(4096, 60));
        // The scan uses the style 2 partition, whose data is 27 to 29, and not the style 3 one at
        // 40: three blocks with two table pages give 6, where the other would give 4.
        BadBlockMgr& s = Create(b, {{0, 0, 9, 5}, {3, 20, 29, 3, {{"Style", 2}}}, {4, 40, 49, 2, {{"Style", 3}}}});
        ASSERT_EQ(s.BB_TableGetNumPages(), 6u);
        sim::console::Clear();
        // The index runs through the pages of a block first: index 3 is block 28, page 1.
        const std::pair<int, int> expected[] = {{27, 0}, {27, 1}, {28, 0}, {28, 1}, {29, 0}, {29, 1}};
        for (int idx = 0; idx < 6; ++idx) {
            ASSERT_EQ(s.BB_TableQueryPage(idx, blk, page), 1u);
            EXPECT_EQ(std::make_pair(blk, page), expected[idx]) << idx;
        }
        // Index 6 is one past the last table page and is answered with 0.
        EXPECT_EQ(s.BB_TableQueryPage(6, blk, page), 0u);
        EXPECT_NE(sim::console::Text().find("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#29, page#1(0 based)\n"),
                  std::string::npos);
    }
    SchemeBench none;
    BadBlockMgr& n = Create(none, {{0, 40, 49, 2, {{"Style", 3}}}});
    // With 2048 blocks there is one table page per block, so index 1 is already the second block,
    // 41.
    ASSERT_EQ(n.BB_TableQueryPage(1, blk, page), 1u);
    EXPECT_EQ(std::make_pair(blk, page), std::make_pair(41, 0));
}

TEST(MixedStyleErrors, EndBeyondTheDeviceStopsBeforeAnySelection) {
    {
        SchemeBench b;
        // Slot 0 is valid, and still no selection call is made: the End of slot 1 is checked
        // before the first one.
        const auto e = CaughtHostError([&] { Create(b, {{0, 0, 9, 5}, {1, 2000, 2049, 5}}); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Partition End Address exceeds device size.");
        EXPECT_EQ(e.file, "BBMgr_MixedStyleMPF");
        EXPECT_TRUE(b.Host().SelectionCalls().empty());
    }
    // End equal to the device size passes, as does an End not set.
    SchemeBench edge;
    // The largest block number is 2047, yet End 2048 is accepted, because only a value above the
    // device size is refused. All ones is the value of a setting that is not set.
    Create(edge, {{0, 0, 2048, 5}, {1, 100, 0xFFFFFFFF, 5}});
}

TEST(MixedStyleErrors, NoMemoryForABuffer) {
    struct Case {
        u64 failingCall;
        u32 code;
        const char* message;
    };
    // Calls 1 to 4 take the table page buffers, one per socket, so the cases cover the first and
    // the last of them. Call 5 is the BB map page, and call 6 is the buffer whose failure is
    // reported by an assert.
    const Case cases[] = {{1, ERR_RUNTIME, "Not enough memory for the table page buffers"},
                          {4, ERR_RUNTIME, "Not enough memory for the table page buffers"},
                          {5, ERR_RUNTIME, "Not enough memory for the BB map page"},
                          {6, ERR_ASSERT, "assert failed: m_BadBlockInfo_p"}};
    for (const Case& c : cases) {
        SchemeBench b;
        SetSlots(b.Host(), {{0, 0, 9, 5}});
        b.Construct(kMixed);
        b.Host().FailAllocAt(c.failingCall);
        const auto e = CaughtHostError([&] { b.Scheme().Initialize(); });
        EXPECT_EQ(e.code, c.code) << c.failingCall;
        EXPECT_EQ(e.message, c.message);
        // Initialize stopped half way, so the destructor must free just the buffers already taken:
        // four of them when call 5 fails.
        b.Destroy();
        EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    }
}

TEST(MixedStyleLife, DestructorLineAndNothingLeft) {
    SchemeBench b;
    Create(b, {{0, 0, 9, 5}, {1, 10, 19, 5, {{"Style", 3}}}});
    b.Scheme().Initialize();  // a second Initialize takes no new buffers
    // Four table page buffers, the BB map page and the bad block info make six. A second set taken
    // by the repeated Initialize would show here as a higher count.
    EXPECT_EQ(b.Host().LiveAllocations(), 6u);
    sim::console::Clear();
    b.Destroy();
    // The whole text is compared, so the order from derived to base class is checked, as is the
    // absence of other lines.
    EXPECT_EQ(sim::console::Text(), "BBMgr_MixedStyleMPF: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(b.Host().LiveAllocations(), 0u);
    EXPECT_EQ(b.Host().DoubleFrees(), 0u);
}
