// Scheme "File System style": replacements from the top blocks for lists in
// ascending and in report order, the map table over block 0 page 0 in each
// bus byte order, the initialisation lines and area checks, the user data
// maximum, a bad block 0, a list longer than the map page holds, and the
// scheme's host buffers.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SchemeBench.h"
#include "SchemeLifecycle.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

using Bytes = std::vector<u8>;
using Pairs = std::vector<std::pair<u32, u32>>;  // {bad block, replacement}

constexpr u32 kFs = 0x0b;

BadLists Lists(std::vector<u32> dut0, std::vector<u32> dut1 = {}) { return {std::move(dut0), std::move(dut1), {}, {}}; }

// 1024 blocks of 4 pages of 1024 + 32 words, 20 bad blocks at most: the
// reserve starts at 1004.
Geometry Device(u8 width = 16) {
    Geometry g;
    g.devBlocks = g.imgBlocks = 1024;
    g.pagesPerBlock = 4;
    g.blkBadMax = 20;
    g.mainWords = 1024;
    g.spareWords = 32;
    g.width = width;
    return g;
}

struct Fs {
    explicit Fs(Geometry g = Device(), u32 imageBlocks = 2) : bench(g) { bench.SetPatternImage(imageBlocks); }
    BadBlockMgr& Create() { return bench.Create(kFs); }
    // A power-up whose reports come in the order given (one socket, DUT 0).
    u32 PowerUpInOrder(const std::vector<u32>& blocks) {
        BadBlockMgr& s = bench.Scheme();
        s.NewDevicesNotify();
        for (u32 b : blocks) EXPECT_EQ(s.ReportBadBlock(1, b), 0u);
        s.ReportBackBadBlock(nullptr);
        s.PostBadBlockInfo();
        return s.BadBlocksReadNotify();
    }
    Pairs Replacements(int dut) {
        Pairs out;
        const BadBlockMgr& s = bench.Scheme();
        for (u32 k = 0; k < s.BadBlocksListed(dut); ++k)
            out.push_back({s.BadBlockList(dut)[k].bad_blk, s.BadBlockList(dut)[k].repl_blk});
        return out;
    }
    // Block 0 page 0 as served to socket dut.
    Bytes FirstPage(int dut) {
        const schemebench::PageAnswer a = bench.PageData(0, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    SchemeBench bench;
};

// The map page as built: the image's first 8 bytes, the entries with each
// field low byte first (or high first), 0xFF to the end.
Bytes MapPage(const u8* image, u32 pageBytes, const Pairs& entries, bool highFirst) {
    Bytes p(pageBytes, 0xFF);
    std::copy(image, image + 8, p.begin());
    auto put = [&](size_t at, u32 v) {
        p[at + (highFirst ? 1 : 0)] = u8(v);
        p[at + (highFirst ? 0 : 1)] = u8(v >> 8);
    };
    for (size_t k = 0; k < entries.size(); ++k) {
        put(8 + 4 * k, entries[k].first);
        put(10 + 4 * k, entries[k].second);
    }
    return p;
}

struct ListCase {
    const char* name;
    std::vector<u32> reported;  // in report order
    Pairs expected;             // in list order
};

class FsReplacement : public ::testing::TestWithParam<ListCase> {};

}  // namespace

// The one-pass rule: the candidate R + j + k, stepped over each listed block
// it meets in list order; a block of the reserve also gets its own.
TEST_P(FsReplacement, ReplacementsMapAndTranslation) {
    Fs t;
    t.Create();
    ASSERT_EQ(t.PowerUpInOrder(GetParam().reported), 0u);
    const Pairs& expected = GetParam().expected;
    EXPECT_EQ(t.Replacements(0), expected);
    EXPECT_EQ(t.FirstPage(0), MapPage(t.bench.ImagePage(0, 0), t.bench.Geo().PageBytes(), expected, true));
    for (const auto& [bad, repl] : expected) {
        if (bad >= 1004) continue;  // the engine asks only below the reserve
        EXPECT_EQ(t.bench.Translate(bad), (std::array<u32, 4>{repl, bad, bad, bad})) << bad;
    }
    EXPECT_EQ(t.bench.Translate(6), (std::array<u32, 4>{6, 6, 6, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FsReplacement,
    ::testing::Values(ListCase{"BelowTheReserve", {5, 9}, {{5, 1004}, {9, 1005}}},
                      ListCase{"OneInTheReserve", {5, 1004}, {{5, 1005}, {1004, 1006}}},
                      ListCase{"TwoInTheReserve", {5, 1004, 1005}, {{5, 1006}, {1004, 1007}, {1005, 1008}}},
                      ListCase{"ReportOrderDescending", {1005, 1004, 5}, {{1005, 1005}, {1004, 1006}, {5, 1007}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each 16-bit field is low byte first, except on a 16-bit bus whose host does
// not exchange the pairs itself: there the engine sends buffer bytes high
// byte first, so the field is stored that way round.
TEST(FsMap, EntryByteOrderOfEachBus) {
    const struct {
        u8 width;
        bool hostSwaps;
        Bytes entry;
    } cases[] = {
        {16, false, {0x00, 0x05, 0x03, 0xEC}},
        {16, true, {0x05, 0x00, 0xEC, 0x03}},
        {8, false, {0x05, 0x00, 0xEC, 0x03}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + (c.hostSwaps ? " host swaps" : ""));
        Fs t(Device(c.width));
        t.bench.Host().SetByteSwap(c.hostSwaps);
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists({5})).badBlocksRead, 0u);
        const Bytes page = t.FirstPage(0);
        EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 12), c.entry);
        EXPECT_EQ(page[12], 0xFF);
    }
}

// A socket without bad blocks gets the image's first 8 bytes and 0xFF to the
// end of the spare; every other page is the image's, and a read of block 0
// page 0 lands at its place in the window.
TEST(FsMap, CleanSocketAndOtherPages) {
    Fs t;
    t.Create();
    t.bench.PowerUp(Lists({5, 9}));
    const u32 bytes = t.bench.Geo().PageBytes();
    for (int dut = 1; dut < 4; ++dut)
        EXPECT_EQ(t.FirstPage(dut), MapPage(t.bench.ImagePage(0, 0), bytes, {}, true)) << dut;
    for (const auto& [blk, page] : {std::pair<u32, u32>{0, 1}, {1, 0}, {1, 3}}) {
        const schemebench::PageAnswer a = t.bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(a.data[0], t.bench.ImagePage(blk, page));
        EXPECT_EQ(a.data[3], t.bench.ImagePage(blk, page));
    }
    EXPECT_EQ(t.bench.PageDataRead(0, 0), t.bench.ImagePage(0, 0));
    EXPECT_EQ(t.bench.Scheme().NumBlocksProgGet(), 1004u);  // the image's 1024 blocks up to the reserve
    EXPECT_EQ(t.bench.Scheme().NumBlocksReadGet(), 1004u);
}

TEST(FsInitialize, LinesInOrderAndTheRequiredGoodBlockAreaForced) {
    Fs t;
    t.bench.Host().SetSetting("Required good block area: Start block", 5);
    t.bench.Host().SetSetting("Required good block area: Number of blocks", 3);
    t.Create();
    const u64 max = u64{1004} * 4 * t.bench.Geo().PageBytes();
    EXPECT_EQ(t.bench.LogSince(1),  // after the engine's scheme line
              (std::vector<std::string>{"No image page get.\n", "m_usRBAStartNo=1004, m_usRBABlkAmount=20",
                                        "m_usUBAStartNo=0", "Max user data size = " + std::to_string(max) + " bytes"}));
    // Only block 0 must be good: a bad block 6 is replaced.
    EXPECT_EQ(t.bench.PowerUp(Lists({6})).badBlocksRead, 0u);
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
    EXPECT_EQ(t.Replacements(0), (Pairs{{6, 1004}}));
}

// The four area checks in order, each with its message; then the user data
// image against (N - S) blocks of whole pages, spare included.
TEST(FsInitialize, AreaChecksAndUserDataMaximum) {
    const struct {
        u32 devBlocks, imgBlocks, badMax;
        const char* message;
    } cases[] = {
        {64, 65, 8, "Image blks exceed device blks"},
        {0, 0, 0, "UBA area exceeds device size."},
        {64, 64, 65, "RBA area exceeds device size."},
        {64, 64, 64, "UBA start block is in RBA area."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Geometry g = Geometry::Small(c.devBlocks, c.badMax);
        g.imgBlocks = c.imgBlocks;
        SchemeBench bench(g);
        const sim::HostError e = CaughtHostError([&] { bench.Create(kFs); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, c.message);
        EXPECT_TRUE(bench.LogLines("Max user data size").empty());
    }

    const Geometry g = Geometry::Small(64, 8);
    const size_t max = size_t(56) * g.BlockBytes();
    for (const size_t image : {max, max + 1}) {
        SchemeBench bench(g);
        bench.SetImage(std::vector<u8>(image, 0xA5));
        const auto e = testsupport::RaisedHostError([&] { bench.Create(kFs); });
        EXPECT_EQ(bench.LogLines("Max user data size"),
                  (std::vector<std::string>{"Max user data size = " + std::to_string(max) + " bytes"}));
        EXPECT_EQ(e ? e->code : 0u, image > max ? u32(ERR_USER_DATA_SIZE) : 0u) << image;
    }
}

// A bad block 0 fails the socket twice: the base line, then the map table's,
// each with its own DutFail; the socket's table is still built.
TEST(FsRejection, BadBlockZeroReportedTwice) {
    Fs t;
    t.Create();
    const size_t first = t.bench.Host().EventLog().size();
    EXPECT_EQ(t.bench.PowerUp(Lists({}, {0, 7})).badBlocksRead, 0u);
    const std::vector<std::string> log = t.bench.LogSince(first);
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "Block 0 is bad on Skt3");
    EXPECT_EQ(log.back(), "Block 0 for map table is bad on DUT2.");
    EXPECT_EQ(t.bench.Host().DutFails(),
              (std::vector<sim::DutFailRecord>{{READ, 2, 0, 1}, {READ, 2, 0, 0}}));
    EXPECT_EQ(t.Replacements(1), (Pairs{{0, 1004}, {7, 1005}}));
}

// The last socket gone at the scheme's own rejection: the answer is 1.
TEST(FsRejection, BadBlockZeroOnTheLastSocket) {
    Fs last(Device(), 2);
    last.bench.Host().SetDutsInUse(0x1);
    last.Create();
    last.bench.Host().ScriptDutFailAnswers({1, 0});
    EXPECT_EQ(last.bench.PowerUp(Lists({0})).badBlocksRead, 1u);
}

// A list longer than the map page holds ((page bytes - 8) / 4 entries) is
// rejected with its line, and nothing is written past the page; a list that
// fills the page exactly is written to its last byte.
class FsLongList : public ::testing::Test {
protected:
    FsLongList() {
        for (u32 b = 1; b <= 131; ++b) over.push_back(b);
        fits.assign(over.begin(), over.end() - 1);
    }
    const Geometry g = Geometry::Small(512, 200);  // 528-byte pages: 130 entries
    std::vector<u32> over, fits;
};

TEST_F(FsLongList, RejectedAndNothingWrittenPastThePage) {
    Fs t(g, 2);
    t.Create();
    EXPECT_EQ(t.bench.PowerUp(Lists(over, fits)).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.LogLines("Map table too small"),
              (std::vector<std::string>{"Map table too small, room for 130 entries, need:131 on DUT1"}));
    EXPECT_EQ(t.bench.Host().DutFails(), (std::vector<sim::DutFailRecord>{{READ, 1, 0, 1}}));
    const Bytes page = t.FirstPage(1);
    // The last entry, high byte first: block 130 and its replacement 312 + 129.
    EXPECT_EQ(Bytes(page.begin() + 524, page.end()), (Bytes{0x00, 130, 0x01, 0xB9}));
    // The rejected socket's map stays as allocated.
    const Bytes rejected = t.FirstPage(0);
    EXPECT_EQ(Bytes(rejected.begin() + 8, rejected.end()), Bytes(g.PageBytes() - 8, 0xFF));
}

TEST_F(FsLongList, OnTheLastSocketAnswersOne) {
    Fs none(g, 2);
    none.bench.Host().SetDutsInUse(0x1);
    none.Create();
    EXPECT_EQ(none.bench.PowerUp(Lists(over)).badBlocksRead, 1u);
}

TEST(FsLifecycle, RegistrationBuffersAndDestructor) {
    schemebench::ExpectRegisteredAs(kFs, "File System style");

    for (const auto& [at, message] : {std::pair<u64, const char*>{1, "Allocation of FS map Failed."},
                                      {2, "Allocation of FS map page 0 Failed."}}) {
        Fs t;
        t.bench.Construct(kFs);
        t.bench.Host().FailAllocAt(at);
        const sim::HostError e = CaughtHostError([&] { t.bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, message);
        t.bench.Destroy();
        EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
    }

    Fs t;
    t.Create();
    t.bench.PowerUp(Lists({5}));
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 8u, "BBMgrFS: dtor\nBadBlockMgr: dtor\n");
}
