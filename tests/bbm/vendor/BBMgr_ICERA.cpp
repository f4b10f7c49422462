// Both ICERA boot layout schemes ("BBM ICERA" with its 14-bit page code and
// "BBM ICERA 4bit ECC" with its BCH code) on the bench: the block layout and
// translations, the program list, the header and bitmap pages on both bus
// widths against a model, the settings and their checks, the socket checks
// of the header, boot and file-system areas, a header block bad on one
// socket, the read-back of the bitmap pages, and the scheme's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "IceraModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"

using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using testsupport::IceraPageGeometry;
using Bytes = std::vector<u8>;

namespace {

struct Scheme {
    const char* name;
    u32 id;
    bool bch;
    const char* className;
};

const Scheme kIcera{"BBM ICERA", 0x98, false, "BBMgr_ICERA"};
const Scheme kIcera4bit{"BBM ICERA 4bit ECC", 0xf0, true, "BBMgr_ICERA_4bitECC"};

schemebench::BadLists Lists(std::vector<u32> d0, std::vector<u32> d1 = {}, std::vector<u32> d2 = {},
                            std::vector<u32> d3 = {}) {
    return {std::move(d0), std::move(d1), std::move(d2), std::move(d3)};
}

// This device (16-bit, 4224-byte pages, 8 fragments) or the 8-bit device of
// 2112-byte pages (4 fragments), 4 pages per block; N = 2048 - 40 = 2008.
Geometry Device(u8 width = 16) {
    Geometry g = width == 16 ? Geometry{} : Geometry::Large8();
    g.pagesPerBlock = 4;
    return g;
}

struct Icera {
    Icera(const Scheme& s, Geometry g = Device()) : scheme(s), bench(g) { bench.SetPatternImage(24); }
    BadBlockMgr& Create() { return bench.Create(scheme.id); }
    void Set(const std::string& name, u32 v) { bench.Host().SetSetting("ICERA: " + name, v); }
    IceraPageGeometry PageGeo() const {
        const Geometry& g = bench.Geo();
        return {g.mainWords * g.WordBytes(), g.PageBytes(), int(g.width)};
    }
    Bytes Served(u32 blk, u32 page, int dut) {
        const schemebench::PageAnswer a = bench.PageData(blk, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        if (!a.data[size_t(dut)]) return {};
        return Bytes(a.data[size_t(dut)], a.data[size_t(dut)] + bench.Geo().PageBytes());
    }
    std::string Log() const {
        std::string all;
        for (const auto& l : bench.Host().EventLog()) all += l;
        return all;
    }
    // A page as the engine's table reading holds it: big-endian bus words,
    // the byte in the low half on an 8-bit bus.
    std::vector<u16> AsRead(const Bytes& page) const {
        std::vector<u16> words(bench.Geo().mainWords + bench.Geo().spareWords);
        Bytes raw(words.size() * 2);
        for (size_t w = 0; w < words.size(); ++w) {
            if (bench.Geo().width == 16) {
                raw[2 * w] = page[2 * w], raw[2 * w + 1] = page[2 * w + 1];
            } else {
                raw[2 * w] = 0x00, raw[2 * w + 1] = page[w];
            }
        }
        std::memcpy(words.data(), raw.data(), raw.size());
        return words;
    }
    Scheme scheme;
    SchemeBench bench;
};

class IceraSchemes : public ::testing::TestWithParam<Scheme> {};

std::string Name(const ::testing::TestParamInfo<Scheme>& info) { return info.param.className; }

}  // namespace

TEST_P(IceraSchemes, Registered) { schemebench::ExpectRegisteredAs(GetParam().id, GetParam().name); }

// Defaults: four header copies, boot copies at logical 4-7 skipped from 4,
// blocks 8-15 not programmed, partition 0 from 16 to N skipped from 16.
TEST_P(IceraSchemes, DefaultLayoutAndTranslation) {
    Icera t(GetParam());
    t.Create();
    const sim::SimHost& h = t.bench.Host();
    for (u32 b = 0; b < 8; ++b) EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, b)) << b;
    for (u32 b = 8; b < 16; ++b) EXPECT_FALSE(h.Selected(SECTOR_LIST_PROGRAM, b)) << b;
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, 16));
    EXPECT_TRUE(h.Selected(SECTOR_LIST_PROGRAM, 2007));
    EXPECT_EQ(t.bench.Scheme().NumBlocksProgGet(), 2008u);
    EXPECT_EQ(t.bench.Scheme().BBMDisturbBlankCheck(), 0u);
    EXPECT_EQ(t.bench.Scheme().BB_QueryStyle(), u32(BBMARK_TABLE));

    ASSERT_EQ(t.bench.PowerUp(Lists({5, 17}, {2, 3})).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Host().DutFails().size(), 1u);  // DUT 1: header blocks bad, none allowed
    EXPECT_EQ(t.bench.Translate(2), (std::array<u32, 4>{2, 2, 2, 2}));
    EXPECT_EQ(t.bench.Translate(5), (std::array<u32, 4>{6, 5, 5, 5}));
    EXPECT_EQ(t.bench.Translate(7), (std::array<u32, 4>{8, 7, 7, 7}));
    EXPECT_EQ(t.bench.Translate(16), (std::array<u32, 4>{16, 16, 16, 16}));
    EXPECT_EQ(t.bench.Translate(17), (std::array<u32, 4>{18, 17, 17, 17}));
}

// Page 0 of each header copy is the boot header, page 1 the bitmap, both
// with the page code; the other pages are the image's.
TEST_P(IceraSchemes, HeaderAndBitmapPagesOnEachBus) {
    for (u8 width : {u8(8), u8(16)}) {
        SCOPED_TRACE(int(width));
        Icera t(GetParam(), Device(width));
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists({5, 12})).badBlocksRead, 0u);
        const IceraPageGeometry g = t.PageGeo();
        for (u32 b = 0; b < 4; ++b) {
            EXPECT_EQ(t.Served(b, 0, 0),
                      testsupport::ModelIceraCoded(
                          g, testsupport::ModelIceraHeader(g, t.bench.ImagePage(b, 0), 2048, b, {4, 6, 7, 8}),
                          GetParam().bch))
                << b;
            EXPECT_EQ(t.Served(b, 0, 3),
                      testsupport::ModelIceraCoded(
                          g, testsupport::ModelIceraHeader(g, t.bench.ImagePage(b, 0), 2048, b, {4, 5, 6, 7}),
                          GetParam().bch));
            EXPECT_EQ(t.Served(b, 1, 0),
                      testsupport::ModelIceraCoded(g, testsupport::ModelIceraBitmap(g, {5, 12}), GetParam().bch));
            const schemebench::PageAnswer a = t.bench.PageData(b, 2);
            EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
            EXPECT_EQ(a.data[0], t.bench.ImagePage(b, 2));
        }
        // The bitmap of blocks 5 and 12 in device order.
        const Bytes bitmap = testsupport::IceraPairsExchanged(t.Served(0, 1, 0), width);
        EXPECT_EQ(bitmap[0], 0x20);
        EXPECT_EQ(bitmap[1], 0x10);
        EXPECT_EQ(t.bench.PageData(4, 0).mode, DATA_MODE_IMAGE);
    }
}

TEST_P(IceraSchemes, InitializeChecks) {
    const struct {
        std::vector<std::pair<std::string, u32>> settings;
        const char* message;  // null: accepted
    } cases[] = {
        {{{"Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
        {{{"Max BB in Header Area", 2}}, nullptr},
        {{{"Header Copies", 2}, {"Max BB in Header Area", 1}}, "Too many BB allowed in header area!"},
        {{{"Filesystem 2nd Partition Start Block", 100}, {"Filesystem 1st Partition Blocks", 90}},
         "FS partition settings overlapped!"},
        {{{"Filesystem 2nd Partition Start Block", 100}, {"Filesystem 1st Partition Blocks", 80}}, nullptr},
        {{{"Filesystem Start Block", 7}}, "Filesystem start block error"},
        {{{"Filesystem Start Block", 8}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "accepted");
        Icera t(GetParam());
        for (const auto& [name, v] : c.settings) t.Set(name, v);
        if (c.message) {
            const sim::HostError e = CaughtHostError([&] { t.Create(); });
            EXPECT_EQ(e.code, u32(ERR_RUNTIME));
            EXPECT_EQ(e.message, c.message);
            EXPECT_EQ(e.file, GetParam().className);
        } else {
            EXPECT_NO_THROW(t.Create());
        }
    }
}

// Rejections of a socket, each with its line: too many bad blocks among the
// header copies, in the boot area, and in a partition with the room up to
// the next partition's start.
TEST_P(IceraSchemes, SocketChecksOfEachArea) {
    Icera t(GetParam());
    t.Set("Filesystem 2nd Partition Start Block", 100);
    t.Set("Filesystem 1st Partition Blocks", 80);
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists({1}, {4, 5, 6, 7, 8, 9, 10, 11, 12}, {20, 30, 40, 50, 99}, {4, 5, 6, 7, 8, 9, 10,
                                                                                                11, 20, 30, 40, 50}))
                  .badBlocksRead,
              0u);
    const std::string log = t.Log();
    EXPECT_NE(log.find("There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"),
              std::string::npos);
    EXPECT_NE(log.find("There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB allowed\n"),
              std::string::npos);
    EXPECT_NE(log.find("There are too many bad blocks(5) within FS partition(0) on DUT2, only #4 BB allowed\n"),
              std::string::npos);
    EXPECT_EQ(t.bench.Host().DutFails(),
              (std::vector<sim::DutFailRecord>{{READ, 0x1, 0, 1}, {READ, 0x2, 0, 1}, {READ, 0x4, 0, 1}}));
}

// A second start not above the first is ignored, and with it every later
// start (each must lie above the one before): partition 0 runs to N.
TEST_P(IceraSchemes, PartitionStartNotAboveThePreviousIgnored) {
    Icera t(GetParam());
    t.Set("Filesystem 2nd Partition Start Block", 16);
    t.Set("Filesystem 3rd Partition Start Block", 500);
    t.Set("Filesystem 3rd Partition Blocks", 10);
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists({499, 500})).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Translate(498)[0], 498u);
    EXPECT_EQ(t.bench.Translate(500)[0], 502u);  // skipped from 16 over 499 and 500
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, 510));
    EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2007));
}

// A header block bad on DUT 2 with one allowed: that socket gets no data for
// the block; the others get the header and bitmap pages.
TEST_P(IceraSchemes, HeaderBlockBadOnOneSocket) {
    Icera t(GetParam());
    t.Set("Max BB in Header Area", 1);
    BadBlockMgr& s = t.Create();
    EXPECT_EQ(s.BBMDisturbBlankCheck(), 1u);
    ASSERT_EQ(t.bench.PowerUp(Lists({}, {}, {2})).badBlocksRead, 0u);
    EXPECT_TRUE(t.bench.Host().DutFails().empty());
    for (u32 page : {0u, 1u, 3u}) {
        const schemebench::PageAnswer a = t.bench.PageData(2, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(a.data[2], nullptr) << page;
        EXPECT_NE(a.data[0], nullptr) << page;
    }
    EXPECT_NE(t.bench.PageData(1, 0).data[2], nullptr);
}

// The read-back of the bitmap pages: the union of all copies, taken only
// once the last copy is read with matching codes.
TEST_P(IceraSchemes, BitmapReadBack) {
    for (u8 width : {u8(8), u8(16)}) {
        SCOPED_TRACE(int(width));
        Icera t(GetParam(), Device(width));
        BadBlockMgr& s = t.Create();
        const IceraPageGeometry g = t.PageGeo();
        auto page = [&](const std::vector<u32>& bad) {
            return t.AsRead(testsupport::ModelIceraCoded(g, testsupport::ModelIceraBitmap(g, bad), GetParam().bch));
        };
        EXPECT_EQ(s.BB_InitialHandleBBMark(), 1u);
        EXPECT_EQ(s.BB_TableGetNumPages(), 4u);
        int blk = -1, pg = -1;
        EXPECT_EQ(s.BB_TableQueryPage(3, blk, pg), 1u);
        EXPECT_EQ(blk, 3);
        EXPECT_EQ(pg, 1);
        EXPECT_EQ(s.BB_TableQueryPage(4, blk, pg), 0u);
        std::vector<u16> p[4] = {page({5, 2047}), page({}), page({9}), page({})};
        std::vector<u16> q = page({12});
        std::vector<u8> info(2048, 0);
        for (int n = 0; n < 4; ++n) {
            u16* data[4] = {p[0].data(), p[1].data(), p[2].data(), (n == 1 ? q : p[3]).data()};
            EXPECT_EQ(s.BB_GetBadBlockInfo(info.data()), 0u);
            EXPECT_EQ(s.BB_TableAnalyzeResult(n, data), 1u) << n;
        }
        u16* data[4] = {p[0].data(), p[1].data(), p[2].data(), p[3].data()};
        EXPECT_EQ(s.BB_TableAnalyzeResult(4, data), 0u);
        ASSERT_EQ(s.BB_GetBadBlockInfo(info.data()), 1u);
        std::vector<u8> want(2048, 0);
        want[5] = want[2047] = 0x1, want[9] = 0x4, want[12] = 0x8;
        EXPECT_EQ(info, want);

        // A wrong code on one socket stops the reading for all.
        s.BB_InitialHandleBBMark();
        std::vector<u16> bad = q;
        bad[5] ^= 0x0100;
        u16* broken[4] = {p[0].data(), p[1].data(), bad.data(), p[3].data()};
        EXPECT_EQ(s.BB_TableAnalyzeResult(0, data), 1u);
        EXPECT_EQ(s.BB_TableAnalyzeResult(1, broken), 0u);
        EXPECT_EQ(t.bench.LogLines("BB_TableAnalyzeResult ECC mismatch!\n").size(), 1u);
        EXPECT_EQ(s.BB_GetBadBlockInfo(info.data()), 0u);
    }
}

TEST_P(IceraSchemes, BuffersKeptAndFreed) {
    Icera t(GetParam());
    t.Create();
    t.bench.PowerUp(Lists({5}));
    schemebench::ExpectBuffersKeptThenFreed(t.bench, 13,
                                            std::string(GetParam().className) + ": dtor\nBadBlockMgr: dtor\n");
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraSchemes, ::testing::Values(kIcera, kIcera4bit), Name);

// Partitions 1 and 2 at 100 and 500: blocks outside all partitions are not
// programmed and translate by skipping from the file-system start.
TEST(Icera, PartitionsAndTheBlocksBetween) {
    Icera t(kIcera);
    t.Set("Filesystem 2nd Partition Start Block", 100);
    t.Set("Filesystem 1st Partition Blocks", 80);
    t.Set("Filesystem 2nd Partition Blocks", 50);
    t.Set("Filesystem 3rd Partition Start Block", 500);
    t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists({20, 100, 101})).badBlocksRead, 0u);
    EXPECT_EQ(t.bench.Scheme().NumBlocksProgGet(), 2008u);
    for (u32 b : {96u, 99u, 150u, 499u}) EXPECT_FALSE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    for (u32 b : {95u, 100u, 149u, 500u, 2007u}) EXPECT_TRUE(t.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    EXPECT_EQ(t.bench.Translate(20)[0], 21u);
    EXPECT_EQ(t.bench.Translate(100)[0], 102u);  // skipped from 100 only
    EXPECT_EQ(t.bench.Translate(500)[0], 500u);
}

// The BCH parity is the same in device order on either bus: a 16-bit page of
// 1024 + 32 words and an 8-bit page of 2048 + 64 bytes with the same bitmap.
TEST(Icera4bit, ParityInDeviceOrderIndependentOfTheBus) {
    Bytes device[2];
    for (int k = 0; k < 2; ++k) {
        Geometry g = Device(k == 0 ? 8 : 16);
        if (k == 1) g.mainWords = 1024, g.spareWords = 32;
        Icera t(kIcera4bit, g);
        t.Create();
        ASSERT_EQ(t.bench.PowerUp(Lists({5, 12, 700})).badBlocksRead, 0u);
        device[k] = testsupport::IceraPairsExchanged(t.Served(1, 1, 0), k == 0 ? 8 : 16);
    }
    EXPECT_EQ(device[0], device[1]);
}

// The last fragment covers the other fragments' parity fields: one main byte
// of fragment 0 changes the fields of fragments 0 and 3; a flipped bit in
// fragment 2's field fails the read-back though the main area is intact.
TEST(Icera4bit, LastFragmentCoversTheOtherParities) {
    Icera t(kIcera4bit, Device(8));
    BadBlockMgr& s = t.Create();
    ASSERT_EQ(t.bench.PowerUp(Lists({5})).badBlocksRead, 0u);
    const IceraPageGeometry g = t.PageGeo();
    const Bytes a = t.Served(0, 1, 0);
    Bytes plain = testsupport::ModelIceraBitmap(g, {5});
    plain[100] ^= 0x04;
    const Bytes b = testsupport::ModelIceraCoded(g, plain, true);
    for (u32 f = 0; f < 4; ++f) {
        const bool differs = !std::equal(a.begin() + g.CodeAt(f), a.begin() + g.CodeAt(f) + 8, b.begin() + g.CodeAt(f));
        EXPECT_EQ(differs, f == 0 || f == 3) << f;
    }

    s.BB_InitialHandleBBMark();
    Bytes flipped = a;
    flipped[g.CodeAt(2) + 3] ^= 0x10;
    std::vector<u16> good = t.AsRead(a), bad = t.AsRead(flipped);
    u16* data[4] = {bad.data(), good.data(), good.data(), good.data()};
    EXPECT_EQ(s.BB_TableAnalyzeResult(0, data), 0u);
    EXPECT_EQ(t.bench.LogLines("BB_TableAnalyzeResult ECC mismatch!\n").size(), 1u);
    EXPECT_EQ(t.bench.Host().LiveAllocations(), 13u);  // the saved spare went back
}
