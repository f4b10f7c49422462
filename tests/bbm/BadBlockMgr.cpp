// The scheme base class: lists, base checks, summary, splitter, page data and
// the buffer services, seen through the plain skip scheme (ID 1), which keeps
// the base behaviour of all of them.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "LM_Phapi.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kSkip = 0x01;

Geometry SmallGeometry() { return Geometry::Small(128, 40); }

std::vector<u32> Range(u32 first, u32 count) {
    std::vector<u32> v(count);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// One socket's summary as written: its first line and the continuation
// lines after it, joined.
std::string SummaryOf(const SchemeBench& bench, const std::string& socket) {
    const auto& log = bench.Host().EventLog();
    size_t k = 0;
    while (k < log.size() && log[k].rfind(socket + " bad blocks= ", 0) != 0) ++k;
    std::string joined;
    for (size_t first = k; k < log.size() && (k == first || log[k].rfind("Skt", 0) != 0); ++k) joined += log[k];
    return joined;
}

class BaseTest : public ::testing::Test {
protected:
    explicit BaseTest(Geometry g = SmallGeometry()) : bench(g) {}
    BadBlockMgr& Create() { return bench.Create(kSkip); }
    SchemeBench bench;
};
}  // namespace

TEST_F(BaseTest, TooManyBadBlocksListsMaxPlusOneAndRejectsTheSocket) {
    BadBlockMgr& s = Create();
    BadLists bad;
    bad[0] = Range(1, 45);
    const auto answers = bench.PowerUp(bad);

    EXPECT_EQ(s.BadBlocksFound(0), 45u);
    // The summary runs before the base check cuts the list.
    const auto summary = bench.LogLines("Skt4 bad blocks= ");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_NE(summary[0].find("<45> found(only 41 listed)"), std::string::npos) << summary[0];
    std::string expected = "Skt4 bad blocks= <45> found(only 41 listed)";
    for (u32 b = 1; b <= 41; ++b) expected += " " + std::to_string(b) + ",";
    EXPECT_EQ(SummaryOf(bench, "Skt4"), expected);
    EXPECT_EQ(SummaryOf(bench, "Skt3"), "Skt3 bad blocks= < 0>");

    EXPECT_EQ(bench.LogLines("To many bad blocks on Skt4, need:42 blocks").size(), 1u);
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x1, 0, 1}));
    EXPECT_EQ(s.BadBlocksListed(0), 40u);
    EXPECT_EQ(answers.badBlocksRead, 0u);  // sockets are left
}

TEST_F(BaseTest, BaseChecksRejectPerSocketWithItsOwnLine) {
    struct Case {
        const char* name;
        u32 areaStart, areaSize;  // 0, 0: settings absent
        BadLists bad;
        const char* line;  // null: no rejection
        u8 mask;
    };
    const Case cases[] = {
        {"block 0 on DUT 3 names socket 1", 0, 0, {{{}, {}, {}, {0, 7}}}, "Block 0 is bad on Skt1", 0x8},
        {"no area settings: no area rejection", 0, 0, {{{12, 13}, {}, {}, {}}}, nullptr, 0},
        {"bad block inside the area", 10, 5, {{{}, {14}, {}, {}}}, "Bad block in Required good block area on Skt3", 0x2},
        {"area end is exclusive", 10, 5, {{{9, 15}, {}, {}, {}}}, nullptr, 0},
        {"block 0 found first", 0, 4, {{{0, 1}, {}, {}, {}}}, "Block 0 is bad on Skt4", 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench b(SmallGeometry());
        if (c.areaSize) {
            b.Host().SetSetting(BadBlockMgr::m_spec_func_needed_good_blk_start, c.areaStart);
            b.Host().SetSetting(BadBlockMgr::m_spec_func_needed_good_blk_size, c.areaSize);
        }
        b.Create(kSkip);
        b.PowerUp(c.bad);
        if (!c.line) {
            EXPECT_TRUE(b.Host().DutFails().empty());
            continue;
        }
        EXPECT_EQ(b.LogLines(c.line).size(), 1u);
        ASSERT_EQ(b.Host().DutFails().size(), 1u);
        EXPECT_EQ(b.Host().DutFails()[0], (sim::DutFailRecord{READ, c.mask, 0, 1}));
    }
}

TEST_F(BaseTest, RejectionThatLeavesNoSocketAnswersOne) {
    bench.Host().SetDutsInUse(0x1);
    Create();
    bench.Host().ScriptDutFailAnswers({0});
    BadLists bad;
    bad[0] = {0};
    EXPECT_EQ(bench.PowerUp(bad).badBlocksRead, 1u);
}

TEST_F(BaseTest, RequiredAreaBeyondTheDeviceStopsInitialize) {
    bench.Host().SetSetting(BadBlockMgr::m_spec_func_needed_good_blk_start, 100);
    bench.Host().SetSetting(BadBlockMgr::m_spec_func_needed_good_blk_size, 29);
    const auto e = CaughtHostError([&] { Create(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "BadBlockMgr");
    EXPECT_EQ(e.message, "NeededGoodBlock area exceeds device size.");
}

TEST_F(BaseTest, ReportsBeforeInitializeAreAssertions) {
    BadBlockMgr& s = bench.Construct(kSkip);
    for (auto call : {+[](BadBlockMgr& m) { m.NewDevicesNotify(); },
                      +[](BadBlockMgr& m) { m.ReportBadBlock(1, 5); }}) {
        const auto e = CaughtHostError([&] { call(s); });
        EXPECT_EQ(e.code, ERR_ASSERT);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, "not intialized");
    }
}

TEST_F(BaseTest, NewPowerUpClearsTheListsAndSecondInitializeStartsEmpty) {
    BadBlockMgr& s = Create();
    BadLists bad;
    bad[2] = {5, 6, 7};
    bench.PowerUp(bad);
    EXPECT_EQ(s.BadBlocksListed(2), 3u);
    bench.PowerUp(BadLists{});
    EXPECT_EQ(s.BadBlocksListed(2), 0u);
    EXPECT_EQ(s.BadBlocksFound(2), 0u);

    bench.PowerUp(bad);
    s.Initialize();
    EXPECT_EQ(s.BadBlocksListed(2), 0u);
    ASSERT_NE(s.BadBlockList(2), nullptr);
    bench.PowerUp(bad);
    EXPECT_EQ(s.BadBlockList(2)[2].bad_blk, 7u);
    EXPECT_EQ(s.BadBlockList(2)[2].repl_blk, 0u);
}

namespace {
// A scheme that raises its bad block maximum after the lists were made.
struct RaisedMaxScheme : BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    void Initialize() override {
        BBMgr_Skip::Initialize();
        m_blk_bad_max += 10;
    }
};
constexpr u32 kRaisedMaxId = 0xFFFF0002;
constexpr SchemeInfo kRaisedMaxInfo{"Raised maximum (test)", kRaisedMaxId, "RaisedMaxScheme"};
}  // namespace
BB_REGISTER_SCHEME(RaisedMaxScheme, kRaisedMaxInfo)

TEST(BaseLists, ReportsStopAtTheEntriesMadeEvenWhenTheMaximumGrowsLater) {
    SchemeBench bench(Geometry::Small(64, 4));
    BadBlockMgr& s = bench.Create(kRaisedMaxId);
    BadLists bad;
    bad[1] = Range(1, 12);
    bench.PowerUp(bad);
    EXPECT_EQ(s.BadBlocksFound(1), 12u);
    EXPECT_EQ(s.BadBlocksListed(1), 5u);  // the 4 + 1 entries Initialize made
    EXPECT_EQ(s.BadBlockList(1)[4].bad_blk, 5u);
}

TEST_F(BaseTest, SummaryShowsDisabledSocketsAndTheListedBlocks) {
    bench.Host().SetDutsInUse(0x7);  // DUT 3 (socket 1) not in use
    Create();
    BadLists bad;
    bad[0] = {5, 9};
    bench.PowerUp(bad);
    EXPECT_EQ(bench.LogLines("Skt4 bad blocks= ")[0], "Skt4 bad blocks= < 2> 5, 9,");
    EXPECT_EQ(bench.LogLines("Skt3 bad blocks= ")[0], "Skt3 bad blocks= < 0>");
    EXPECT_EQ(bench.LogLines("Skt1 bad blocks= ")[0], "Skt1 bad blocks= <disabled> ");
}

TEST_F(BaseTest, LongSummaryIsSplitIntoLinesOfAtMost85) {
    Create();
    BadLists bad;
    bad[1] = Range(60, 40);
    bench.PowerUp(bad);
    const auto& log = bench.Host().EventLog();
    for (const auto& l : log) EXPECT_LE(l.size(), 85u) << l;
    std::string expected = "Skt3 bad blocks= <40>";
    for (u32 b = 60; b < 100; ++b) expected += " " + std::to_string(b) + ",";
    EXPECT_EQ(SummaryOf(bench, "Skt3"), expected);
    EXPECT_EQ(bench.Host().LongEventLines(), 0u);
}

TEST(SocketNumChange, DutIndexPlusOneToSocketNumber) {
    EXPECT_EQ(BadBlockMgr::SocketNumChange(1), 4u);
    EXPECT_EQ(BadBlockMgr::SocketNumChange(4), 1u);
}

TEST_F(BaseTest, SplitterCutsAfterTheLastCommaAndLosesNothing) {
    struct Case {
        const char* name;
        std::string text;
        int len;  // -1: the whole text
        std::vector<size_t> lineSizes;
    };
    const std::string comma84 = std::string(83, 'a') + "," + std::string(30, 'b');  // comma is character 84
    const std::string comma86 = std::string(85, 'a') + "," + std::string(5, 'b');   // comma just outside
    const Case cases[] = {
        {"short", "a, b, c", -1, {7}},
        {"exactly 85", std::string(85, 'x'), -1, {85}},
        {"86 without commas", std::string(86, 'x'), -1, {85, 1}},
        {"200 without commas", std::string(200, 'x'), -1, {85, 85, 30}},
        {"comma at 84", comma84, -1, {84, 30}},
        {"comma outside the first 85", comma86, -1, {85, 6}},
        {"len shorter than the text", std::string(120, 'x'), 90, {85, 5}},
        {"empty", "", -1, {}},
    };
    std::string list = "Skt4 bad blocks= <30>";
    for (int b = 1000; b < 1030; ++b) list += " " + std::to_string(b) + ",";

    BadBlockMgr& probe = Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = bench.Host().EventLog().size();
        const int len = c.len < 0 ? int(c.text.size()) : c.len;
        probe.MgrLogMsg(c.text.c_str(), len);
        const std::vector<std::string> lines(bench.Host().EventLog().begin() + before, bench.Host().EventLog().end());
        std::vector<size_t> sizes;
        std::string joined;
        for (const auto& l : lines) sizes.push_back(l.size()), joined += l;
        EXPECT_EQ(sizes, c.lineSizes);
        EXPECT_EQ(joined, c.text.substr(0, size_t(len)));
    }
    // A bad block list: every line ends at a comma except the last.
    const size_t before = bench.Host().EventLog().size();
    probe.MgrLogMsg(list.c_str(), int(list.size()));
    std::string joined;
    for (size_t k = before; k < bench.Host().EventLog().size(); ++k) {
        const std::string& l = bench.Host().EventLog()[k];
        EXPECT_LE(l.size(), 85u);
        EXPECT_EQ(l.back(), ',');
        joined += l;
    }
    EXPECT_EQ(joined, list);
}

TEST_F(BaseTest, SwapEndian) {
    BadBlockMgr& s = Create();
    struct Case {
        std::vector<u8> in;
        u8 width;
        std::vector<u8> out;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 16, {2, 1, 4, 3, 6, 5, 8, 7}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, 32, {4, 3, 2, 1, 8, 7, 6, 5}},
        {{1, 2, 3, 4}, 8, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 0, {2, 1, 4, 3}},  // the bus width
    };
    for (const Case& c : cases) {
        std::vector<u8> copy(c.in.size()), in_place = c.in, src = c.in;
        s.BBMgr_SwapEndian(src.data(), u32(src.size()), copy.data(), c.width);
        EXPECT_EQ(copy, c.out) << int(c.width);
        EXPECT_EQ(src, c.in);
        s.BBMgr_SwapEndian(in_place.data(), u32(in_place.size()), nullptr, c.width);
        EXPECT_EQ(in_place, c.out) << int(c.width);
    }
    // Count 0 is one whole page.
    std::vector<u8> page(bench.Geo().PageBytes() + 2, 0);
    page[0] = 1;
    page[page.size() - 2] = 9;
    s.BBMgr_SwapEndian(page.data(), 0, nullptr, 16);
    EXPECT_EQ(page[1], 1);
    EXPECT_EQ(page[page.size() - 2], 9);  // beyond the page: untouched
}

TEST_F(BaseTest, SwapEndianErrors) {
    BadBlockMgr& s = Create();
    u8 buf[8] = {};
    struct Case {
        u8* src;
        u32 count;
        u8 width;
        const char* message;
    };
    const Case cases[] = {
        {buf, 3, 16, "wrong parameters A\n"},
        {buf, 6, 32, "wrong parameters A\n"},
        {buf, 4, 12, "wrong parameters 2\n"},
        {nullptr, 4, 16, "wrong parameters 1\n"},
    };
    for (const Case& c : cases) {
        const auto e = CaughtHostError([&] { s.BBMgr_SwapEndian(c.src, c.count, nullptr, c.width); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, c.message);
    }
    const auto e = CaughtHostError([&] { s.BBMgr_SwapEndian(nullptr, 4, buf, 16); });
    EXPECT_EQ(e.message, "wrong parameters 1\n");
}

TEST_F(BaseTest, FlexmemcpyTakesWholeWordsOrTheirLowBytes) {
    BadBlockMgr& s = Create();
    const u8 src[8] = {0xA1, 0x01, 0xA2, 0x02, 0xA3, 0x03, 0xA4, 0x04};
    u8 dst[8] = {};
    s.BBTable_Flexmemcpy(dst, src, 4, 8);
    EXPECT_EQ(std::vector<u8>(dst, dst + 5), (std::vector<u8>{1, 2, 3, 4, 0}));
    s.BBTable_Flexmemcpy(dst, src, 3, 16);
    EXPECT_EQ(std::vector<u8>(dst, dst + 8), (std::vector<u8>{0xA1, 1, 0xA2, 2, 0xA3, 3, 0, 0}));
    const auto e = CaughtHostError([&] { s.BBTable_Flexmemcpy(dst, src, 1, 32); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "BBTable_Flexmemcpy Error\n");
}

TEST_F(BaseTest, WordsPerPageIncludeTheSpareOnceInitialized) {
    BadBlockMgr& s = bench.Construct(kSkip);
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 256u);
    s.Initialize();
    EXPECT_EQ(s.NumWordsProgPerPageGet(0, 0), 264u);
    EXPECT_EQ(s.NumWordsReadPerPageGet(3, 1), 264u);
}

TEST_F(BaseTest, SpareAreaSettingIsNamedInTheEventLog) {
    const std::pair<u32, const char*> cases[] = {{0, "unused"},    {1, "enabled"},          {2, "ecc"},
                                                 {3, "ecc linux"}, {4, "update ecc field"}, {5, "ecc imx31"},
                                                 {6, "unkonw option"}};
    for (const auto& [value, name] : cases) {
        SchemeBench b(SmallGeometry());
        b.Host().SetSetting(BadBlockMgr::m_spec_func_spare_area_type, value);
        b.Create(kSkip);
        EXPECT_EQ(b.LogLines("Spare Area settings = ").at(0), std::string("Spare Area settings = ") + name);
    }
}

TEST(BaseInitialize, DebugLinesWithAndWithoutTheSpareAreaSetting) {
    const std::string note =
        "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n";
    const std::string checks = "BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n";
    for (bool spare : {false, true}) {
        SchemeBench b(SmallGeometry());
        if (spare) b.Host().SetSetting(BadBlockMgr::m_spec_func_spare_area_type, 1);
        BadBlockMgr& s = b.Construct(kSkip);
        sim::console::Clear();
        s.Initialize();
        EXPECT_EQ(sim::console::Text(), spare ? note + checks : checks);
        EXPECT_EQ(b.LogLines("Spare Area").size(), spare ? 1u : 0u);
    }
}

TEST_F(BaseTest, MissingMandatorySettingNamesItWithTheCallersPlace) {
    BadBlockMgr& s = Create();
    u32 v = 0;
    const auto e = CaughtHostError([&] { s.SFValueGetPrivate("UBA area: Start block", &v, 321, "BBMgr_Some"); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.line, 321);
    EXPECT_EQ(e.file, "BBMgr_Some");
    EXPECT_EQ(e.message, "Missing parameter: UBA area: Start block");
    bench.Host().SetSetting("UBA area: Start block", 17);
    EXPECT_EQ(s.SFValueGetPrivate("UBA area: Start block", &v, 1, "x"), 1u);
    EXPECT_EQ(v, 17u);
}

TEST_F(BaseTest, DefaultAnswersTheEngineActsOn) {
    BadBlockMgr& s = Create();
    EXPECT_EQ(s.GetBlocksToMarkBad(nullptr, nullptr, nullptr, nullptr), 2);
    u32 blk = 0;
    EXPECT_EQ(s.GetPreProgBlock(0, &blk), -1);
    EXPECT_EQ(s.BB_InitialHandleBBMark(), 1u);
    EXPECT_EQ(s.BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00u);
    EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_DEFAULT));
    EXPECT_EQ(s.GetBadBlockMarkOffset(), 0u);
}

TEST_F(BaseTest, ArenaSlotIsReturnedByDeleteObj) {
    const u32 live = LM_Phapi::AlignedBufLive();
    Create();
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), live + 1);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), live);
    EXPECT_EQ(sim::console::Text(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

// ---- Page data ----

namespace {
Geometry PageGeometry() {
    Geometry g = Geometry::Small(16, 2);
    g.imgBlocks = 8;
    return g;
}
}  // namespace

TEST(BasePageData, PointsIntoTheWindowForEverySocket) {
    SchemeBench bench(PageGeometry());
    bench.SetPatternImage(8);
    bench.Create(kSkip);
    const auto a = bench.PageData(5, 3);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    for (u8* p : a.data) EXPECT_EQ(p, bench.ImagePage(5, 3));
    EXPECT_EQ(bench.PageDataRead(5, 3), bench.ImagePage(5, 3));

    ImagePageInfo window = bench.Window(4, 2);
    const auto w = bench.PageData(5, 0, window);
    EXPECT_EQ(w.data[0], bench.ImagePage(5, 0));
}

TEST(BasePageData, PagesOutsideTheImageOrTheWindowAreRangeErrors) {
    SchemeBench bench(PageGeometry());
    bench.SetPatternImage(8);
    bench.Create(kSkip);
    struct Case {
        const char* name;
        u32 blk, page, first, count;
    };
    const Case cases[] = {
        {"beyond the image blocks", 8, 0, 0, 8},
        {"page beyond the block", 1, 5, 0, 8},
        {"after the window", 6, 0, 4, 2},
        {"before the window", 3, 3, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImagePageInfo window = bench.Window(c.first, c.count);
        const auto e = CaughtHostError([&] { bench.PageData(c.blk, c.page, window); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, "");
    }
}

namespace {
// A scheme that builds its own program pages: reads must still land in the window.
u8 g_own_page[8];
struct OwnPagesScheme : BBMgr_Skip {
    using BBMgr_Skip::BBMgr_Skip;
    u32 PageDataGet(u32, u32, DATA_MODE_E& mode, u8* data[4], ImagePageInfo&) override {
        mode = DATA_MODE_BUFFERS;
        data[0] = data[1] = data[2] = data[3] = g_own_page;
        return 0;
    }
};
constexpr u32 kOwnPagesId = 0xFFFF0001;
constexpr SchemeInfo kOwnPagesInfo{"Own pages (test)", kOwnPagesId, "OwnPagesScheme"};
}  // namespace
BB_REGISTER_SCHEME(OwnPagesScheme, kOwnPagesInfo)

TEST(BasePageData, ReadDestinationIgnoresTheSchemesOwnPages) {
    SchemeBench bench(PageGeometry());
    bench.SetPatternImage(8);
    bench.Create(kOwnPagesId);
    EXPECT_EQ(bench.PageData(2, 1).data[0], g_own_page);
    EXPECT_EQ(bench.PageDataRead(2, 1), bench.ImagePage(2, 1));
}

// ---- User data size ----

TEST(UserDataSize, EachLimitWithItsMessage) {
    struct Case {
        const char* name;
        u32 image, size, devUserMax, dieStart, dieEnd, dieImgStart, dieImgEnd;
        const char* message;  // null: passes
    };
    const Case cases[] = {
        {"fits", 1000, 1000, 0, 0, 0, 0, 0, nullptr},
        {"over the maximum", 1001, 1000, 0, 0, 0, 0, 0,
         "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
        {"over the whole device", 5000, 9000, 4000, 0, 0, 0, 0,
         "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes provided, 4000 "
         "bytes max)"},
        {"die image span over the die", 100, 9000, 4000, 0, 300, 0, 301,
         "User data image size for the Die exceeds maximum available size on the Die (301 bytes provided, 300 bytes "
         "max)"},
        {"die over the scheme's size", 100, 200, 4000, 100, 400, 100, 300,
         "User data image size exceeds maximum available size on the Die for the requirement of the BadBlockScheme "
         "(300 bytes provided, 200 bytes max)"},
        {"die case fits", 100, 300, 4000, 100, 400, 100, 300, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g = PageGeometry();
        g.devUserMax = c.devUserMax;
        g.dieStart = c.dieStart;
        g.dieEnd = c.dieEnd;
        g.dieImgStart = c.dieImgStart;
        g.dieImgEnd = c.dieImgEnd;
        SchemeBench bench(g);
        bench.Host().SetImage(std::vector<u8>(c.image));
        BadBlockMgr& s = bench.Create(kSkip);
        if (!c.message) {
            EXPECT_EQ(s.UserDataSizeCheck(c.size), c.image);
            continue;
        }
        const auto e = CaughtHostError([&] { s.UserDataSizeCheck(c.size); });
        EXPECT_EQ(e.code, ERR_USER_DATA_SIZE);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, c.message);
    }
}
