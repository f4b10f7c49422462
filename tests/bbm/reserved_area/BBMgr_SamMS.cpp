// Scheme "Samsung Windows CE style": the BBFI block and its table of one
// 16-bit word per block, the spare and code of each filled table page, the
// rejections by bad count, translation, the image shifted by one page with
// the fetch at a window end, and what Initialize refuses.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "HammingModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::PageAnswer;
using schemebench::SchemeBench;

namespace {

using Bytes = std::vector<u8>;

constexpr u32 kWinCe = 0x10;
constexpr u32 kBbfiLogical = 1003;  // N - X - 1

// 1024 blocks of 4 pages of 1024 + 32 16-bit words, 20 bad blocks at most:
// three table pages of 1056 words.
Geometry Device() {
    Geometry g;
    g.devBlocks = g.imgBlocks = 1024;
    g.pagesPerBlock = 4;
    g.blkBadMax = 20;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}

BadLists Lists(std::vector<u32> dut0, std::vector<u32> dut1 = {}, std::vector<u32> dut2 = {}) {
    return {std::move(dut0), std::move(dut1), std::move(dut2), {}};
}

struct WinCe {
    explicit WinCe(Geometry g = Device(), u32 imageBlocks = 1024) : bench(g) {
        if (imageBlocks) bench.SetPatternImage(imageBlocks);
    }
    BadBlockMgr& Create() { return bench.Create(kWinCe); }
    u32 PageBytes() const { return bench.Geo().PageBytes(); }
    u32 MainBytes() const { return bench.Geo().mainWords * bench.Geo().WordBytes(); }
    // Table page t of socket dut: page t + 1 of the BBFI block.
    Bytes TablePage(int dut, u32 t) {
        const PageAnswer a = bench.PageData(kBbfiLogical, t + 1);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + PageBytes());
    }
    // The word w of a table page, low byte first.
    static u32 Word(const Bytes& page, u32 w) { return page[2 * w] | u32(page[2 * w + 1]) << 8; }
    // The image's first spare area, bytes 8-10 the code of the page's first sector.
    Bytes FilledSpare(const Bytes& page) {
        Bytes spare(bench.ImagePage(0, 0) + MainBytes(), bench.ImagePage(0, 0) + PageBytes());
        const auto code = testsupport::ModelMakeEcc512(page.data());
        std::copy(code.begin(), code.end(), spare.begin() + 8);
        return spare;
    }
    Bytes Spare(const Bytes& page) const { return Bytes(page.begin() + MainBytes(), page.end()); }
    SchemeBench bench;
};

bool AllFF(const Bytes& b, size_t from = 0, size_t to = SIZE_MAX) {
    for (size_t k = from; k < std::min(to, b.size()); ++k)
        if (b[k] != 0xFF) return false;
    return true;
}

}  // namespace

// Bad blocks 5 and 1023: BBFI block 1022 (1023 counted once by the search),
// 5 to 1021, 1023 to 1020, word 0 = 3. Block 1022's entry is the last main
// word of table page 0, which gets the image's first spare and the code;
// table page 1 holds block 1023's entry alone and keeps a 0xFF spare.
TEST(WinCeTable, WorkedSocket) {
    WinCe t;
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists({5, 1023})).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Translate(kBbfiLogical), (std::array<u32, 4>{1022, 1023, 1023, 1023}));
    EXPECT_EQ(t.bench.Translate(5), (std::array<u32, 4>{1021, 5, 5, 5}));
    EXPECT_EQ(t.bench.Translate(1002), (std::array<u32, 4>{1002, 1002, 1002, 1002}));
    EXPECT_EQ(CaughtHostError([&] { t.bench.Translate(kBbfiLogical + 1); }).code, u32(ERR_PAGE_RANGE));

    const Bytes page0 = t.TablePage(0, 0), page1 = t.TablePage(0, 1), page2 = t.TablePage(0, 2);
    EXPECT_EQ(WinCe::Word(page0, 0), 3u);
    EXPECT_EQ(WinCe::Word(page0, 1 + 5), 1021u);
    for (u32 b : {0u, 4u, 6u, 1021u, 1022u}) EXPECT_EQ(WinCe::Word(page0, 1 + b), 0xFFFFu) << b;
    EXPECT_EQ(t.Spare(page0), t.FilledSpare(page0));  // the code covers word 0's count
    EXPECT_EQ(WinCe::Word(page1, 0), 1020u);
    EXPECT_TRUE(AllFF(page1, 2));
    EXPECT_TRUE(AllFF(page2));

    // A clean socket: count 0, every entry 0xFFFF, page 0 still filled.
    const Bytes clean = t.TablePage(3, 0);
    EXPECT_EQ(WinCe::Word(clean, 0), 0u);
    EXPECT_TRUE(AllFF(clean, 2, t.MainBytes()));
    EXPECT_EQ(t.Spare(clean), t.FilledSpare(clean));
    EXPECT_TRUE(AllFF(t.TablePage(3, 1), 2));
}

// The count decides: X = 20 or more rejects the socket, before the table
// when the search alone reaches it, else after it; the top blocks count twice.
TEST(WinCeTable, RejectionsByBadCount) {
    std::vector<u32> top20, below20, below19, top10;
    for (u32 b = 1004; b < 1024; ++b) top20.push_back(b);
    for (u32 b = 1; b <= 20; ++b) below20.push_back(b);
    below19.assign(below20.begin(), below20.end() - 1);
    for (u32 b = 1014; b < 1024; ++b) top10.push_back(b);
    const struct {
        const char* what;
        std::vector<u32> bad;
        bool rejected;
        u32 bbfi, count;  // count: word 0, 0xFFFF for no table
    } cases[] = {
        {"the last X blocks", top20, true, 1003, 0xFFFF},
        {"20 below the reserve", below20, true, 1023, 20},
        {"19 below the reserve", below19, false, 1023, 19},
        {"10 at the top, counted twice", top10, true, 1013, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WinCe t;
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists({}, c.bad)).badBlocksRead, 0u);
        EXPECT_EQ(t.bench.LogLines("exceeds maximum"),
                  c.rejected ? std::vector<std::string>{"Number of bad blocks exceeds maximum on dut3"}
                             : std::vector<std::string>{});
        const std::vector<sim::DutFailRecord> fails =
            c.rejected ? std::vector<sim::DutFailRecord>{{READ, 2, 0, 1}} : std::vector<sim::DutFailRecord>{};
        EXPECT_EQ(t.bench.Host().DutFails(), fails);
        EXPECT_EQ(t.bench.Translate(kBbfiLogical)[1], c.bbfi);
        const Bytes page0 = t.TablePage(1, 0);
        EXPECT_EQ(WinCe::Word(page0, 0), c.count);
        EXPECT_EQ(AllFF(page0), c.count == 0xFFFF);
    }

    // The last socket gone: 1.
    WinCe last;
    last.bench.Host().SetDutsInUse(0x1);
    last.Create();
    EXPECT_EQ(last.bench.PowerUp(Lists(top20)).badBlocksRead, 1u);
}

// Logical block 0 page 0 holds the image's second page; the last page of a
// block is page 0 of the next image block, from the window, or fetched from
// the host when the block ends the window. The BBFI block's page 0 is the
// image's first page on every socket.
TEST(WinCePages, ImageShiftedByOnePage) {
    WinCe t;
    t.Create();
    t.bench.PowerUp(Lists({5}));
    for (const auto& [blk, page] : {std::pair<u32, u32>{0, 0}, {0, 2}, {5, 1}}) {
        const PageAnswer a = t.bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(a.data[0], t.bench.ImagePage(blk, page + 1));
        EXPECT_EQ(a.data[3], a.data[0]);
    }
    EXPECT_EQ(t.bench.PageData(0, 3).data[0], t.bench.ImagePage(1, 0));

    ImagePageInfo window = t.bench.Window(0, 2);
    const PageAnswer fetched = t.bench.PageData(1, 3, window);
    EXPECT_EQ(fetched.mode, DATA_MODE_IMAGE);
    ASSERT_NE(fetched.data[0], t.bench.ImagePage(2, 0));
    EXPECT_EQ(Bytes(fetched.data[0], fetched.data[0] + t.PageBytes()),
              Bytes(t.bench.ImagePage(2, 0), t.bench.ImagePage(2, 0) + t.PageBytes()));
    EXPECT_EQ(fetched.data[2], fetched.data[0]);

    const PageAnswer first = t.bench.PageData(kBbfiLogical, 0);
    EXPECT_EQ(first.mode, DATA_MODE_BUFFERS);
    for (u8* p : first.data)
        EXPECT_EQ(Bytes(p, p + t.PageBytes()), Bytes(t.bench.ImagePage(0, 0), t.bench.ImagePage(0, 0) + t.PageBytes()));
    const PageAnswer tables = t.bench.PageData(kBbfiLogical, 1);
    EXPECT_NE(tables.data[0], tables.data[1]);  // each socket its own table, in one call

    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(kBbfiLogical, 4); }).message, "Bad pBFFI");
    EXPECT_EQ(CaughtHostError([&] { t.bench.PageData(0, 4); }).code, u32(ERR_PAGE_RANGE));
    // A read-back lands where the base answer puts it: the page's own place.
    EXPECT_EQ(t.bench.PageDataRead(0, 0), t.bench.ImagePage(0, 0));
}

// A fetch that delivers less than a page stops, in Initialize and at a window
// end, rather than programming what the buffer held before.
TEST(WinCePages, ShortFetchStops) {
    {
        WinCe t(Device(), 0);
        t.bench.SetImage(Bytes(100, 0x5A));
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, u32(ERR_CONFIG));
        EXPECT_EQ(e.message, "ImageBufGet Failed");
    }
    WinCe t(Device(), 1);
    Bytes image = t.bench.Image();
    image.resize(image.size() + t.PageBytes() / 2, 0x5A);  // half of block 1's page 0
    t.bench.SetImage(image);
    t.Create();
    t.bench.PowerUp(Lists({}));
    ImagePageInfo window = t.bench.Window(0, 1);
    const sim::HostError e = CaughtHostError([&] { t.bench.PageData(0, 3, window); });
    EXPECT_EQ(e.code, u32(ERR_CONFIG));
    EXPECT_EQ(e.message, "ImageBufGet Failed");
}

// What Initialize refuses, each before any buffer is taken: an image too
// short for the BBFI block, a table that does not fit its pages (on an 8-bit
// bus: the words in the buffer's bytes), a reserve of the whole device.
TEST(WinCeInitialize, RefusedLayouts) {
    Geometry shortImage = Device();
    shortImage.imgBlocks = 1003;
    Geometry twoPages = Device();
    twoPages.pagesPerBlock = 2;  // 1024 table words for 1025
    Geometry narrow4 = Device();
    narrow4.width = 8;
    narrow4.mainWords = 512;
    narrow4.spareWords = 16;  // 3 x 512 words fit, but not in 3 x 528 bytes
    Geometry narrow6 = narrow4;
    narrow6.pagesPerBlock = 6;
    Geometry whole = Device();
    whole.blkBadMax = 1024;
    const struct {
        const char* what;
        Geometry g;
        const char* message;  // null: accepted
    } cases[] = {
        {"image of 1003 blocks", shortImage,
         "Image of 1003 blocks is below 1004: the BBFI block would not be programmed"},
        {"two pages", twoPages, "BBFI table of 1024 blocks does not fit 1 table pages"},
        {"8-bit, four pages", narrow4, "BBFI table of 1024 blocks does not fit 3 table pages"},
        {"8-bit, six pages", narrow6, nullptr},
        {"reserve of the device", whole, "RBA area exceeds device size."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WinCe t(c.g, 8);
        const auto e = testsupport::RaisedHostError([&] { t.Create(); });
        if (!c.message) {
            EXPECT_FALSE(e.has_value());
            continue;
        }
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, u32(ERR_RUNTIME));
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(t.bench.Host().AllocCalls(), 0u);
    }
}

TEST(WinCeLifecycle, AllocationsNamedBuffersKeptAndFreed) {
    const char* const names[] = {"the image's first page", "the next image page", "the spare template",
                                 "the BBFI table"};
    for (u64 at = 1; at <= 7; ++at) {
        SCOPED_TRACE(at);
        WinCe t(Device(), 1);
        t.bench.Construct(kWinCe);
        t.bench.Host().FailAllocAt(at);
        const sim::HostError e = CaughtHostError([&] { t.bench.Scheme().Initialize(); });
        EXPECT_EQ(e.code, u32(ERR_RUNTIME));
        EXPECT_EQ(e.message, std::string("Not enough memory for ") + names[std::min<u64>(at, 4) - 1]);
        t.bench.Destroy();
        EXPECT_EQ(t.bench.Host().LiveAllocations(), 0u);
    }

    schemebench::ExpectRegisteredAs(kWinCe, "Samsung Windows CE style");

    WinCe t(Device(), 1);
    t.Create();
    t.bench.PowerUp(Lists({5}));
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 7u, "BBMgr_SamMS: dtor\nBadBlockMgr: dtor\n");
}
