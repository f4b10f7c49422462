// Scheme Skip with KVT (0x54): page 0 of the last four image blocks patched
// per socket on the four highest good blocks, through the engine on the
// 2112-byte record and on the bench.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "KvtModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "codes/Mx31SpareEcc.h"
#include "sim/ose/Console.h"

using kvtmodel::Bytes;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kId = 0x54;
constexpr u32 kBlocks = 128, kPages = 16, kBadMax = 40;
constexpr u32 kPage = 2112, kSpare = 16;
constexpr u32 kProg = kBlocks - kBadMax;  // 88 logical blocks: KVT blocks 84 to 87
constexpr u32 kFirstKvt = kProg - 4;

Geometry KvtGeometry() {
    Geometry g;
    g.devBlocks = g.imgBlocks = kBlocks;
    g.pagesPerBlock = kPages;
    g.blkBadMax = kBadMax;
    g.width = 8;
    return g;
}

// Page 0 of a KVT block: a pattern, offset 52 and the 16 record block fields
// (kinds are not looked at; records not given hold 0, record 15 block 120),
// no bad block mark.
Bytes KvtPage(u32 at52, const std::vector<u32>& blocks, std::uint8_t seed) {
    std::vector<kvtmodel::Record> records;
    for (u32 r = 0; r < 16; ++r) records.push_back({1, r < blocks.size() ? blocks[r] : r == 15 ? 120u : 0u});
    Bytes page = kvtmodel::Area(kPage, kSpare, records, at52, seed);
    page[2048] = 0xFF;
    return page;
}

// The whole image: a pattern, page 0 of each KVT block as given.
Bytes Image(const std::vector<Bytes>& kvtPages) {
    const size_t blockBytes = size_t(kPages) * kPage;
    Bytes img(size_t(kProg) * blockBytes);
    for (size_t k = 0; k < img.size(); ++k) img[k] = u8(k * 5 + (k >> 10));
    kvtmodel::ClearMarks(img, kPage, 2048);
    for (size_t j = 0; j < kvtPages.size(); ++j)
        std::copy(kvtPages[j].begin(), kvtPages[j].end(), img.begin() + std::ptrdiff_t((kFirstKvt + j) * blockBytes));
    return img;
}

// The socket's page from the rules the target follows: block numbers of
// offset 52 and of the rising records counted over good blocks from 0,
// record 15 counted over good blocks down from N - 1.
Bytes ExpectedPage(const Bytes& image, const std::set<u32>& bad) {
    Bytes p = image;
    const u32 e = kvtmodel::Field(image, 52, kSpare);
    kvtmodel::SetField(p, 52, kSpare, kvtmodel::NthGood(bad, e));
    kvtmodel::SetField(p, 68, kSpare, u32(bad.size()));
    u32 f[16];
    for (u32 r = 0; r < 16; ++r) f[r] = kvtmodel::Field(image, kvtmodel::BlockAt(r), kSpare);
    u32 n = 1;
    while (n < 14 && f[n] > f[n - 1]) ++n;
    for (u32 r = 0; r < n; ++r) kvtmodel::SetField(p, kvtmodel::BlockAt(r), kSpare, kvtmodel::NthGood(bad, f[r]));
    kvtmodel::SetField(p, kvtmodel::BlockAt(15), kSpare,
                       kvtmodel::NthGoodFromTop(bad, kBlocks - 1, kBlocks - 1 - f[15]));
    for (u32 s = 0; s < 4; ++s) Mx31DataCodePut(p.data() + 528 * s);
    return p;
}

const std::vector<u32> kRising = {2, 10, 11, 30, 50, 60, 70, 80, 81, 82, 83, 90, 95, 99, 100, 126};

TEST(KvtEngine, EachSocketsKvtPagesOnItsTopBlocks) {
    rig::EngineRig r(rig::Large8(kBlocks, kPages));
    r.host.SetSetting("Bad block handling type", kId);
    const std::vector<Bytes> kvt = {KvtPage(12, kRising, 1), KvtPage(9, {5, 20, 40, 30}, 2), KvtPage(100, kRising, 3),
                                    KvtPage(0, {}, 4)};
    Bytes image = Image(kvt);
    r.host.SetImage(image);
    const std::set<u32> bad[4] = {{}, {10}, {127}, {3, 50, 126, 127}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    const size_t blockBytes = r.BlockBytes();
    Bytes low(image.begin(), image.begin() + std::ptrdiff_t(4 * blockBytes));
    Bytes top(image.begin() + std::ptrdiff_t(kFirstKvt * blockBytes), image.end());
    ImagePageInfo lowWindow = rig::EngineRig::Window(low, 0, 0, 4);
    ImagePageInfo topWindow = rig::EngineRig::Window(top, u32(kFirstKvt * blockBytes), kFirstKvt, 4);
    ASSERT_EQ(e->Program(lowWindow), 0u);
    ASSERT_EQ(e->Program(topWindow), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        for (u32 j = 0; j < 4; ++j) {
            const u32 phys = kvtmodel::NthGoodFromTop(bad[i], kBlocks - 1, 3 - j);
            EXPECT_EQ(r.ReadPage(i, phys, 0), ExpectedPage(kvt[j], bad[i])) << "KVT block " << j;
            const size_t page1 = (j * kPages + 1) * kPage;
            EXPECT_EQ(r.ReadPage(i, phys, 1),
                      Bytes(top.begin() + std::ptrdiff_t(page1), top.begin() + std::ptrdiff_t(page1 + kPage)));
        }
        for (u32 log = 0; log < 4; ++log)
            EXPECT_EQ(r.ReadPage(i, kvtmodel::NthGood(bad[i], log), 0),
                      Bytes(low.begin() + std::ptrdiff_t(log * blockBytes),
                            low.begin() + std::ptrdiff_t(log * blockBytes + kPage)));
    }
    EXPECT_TRUE(r.DevicesClean());
}

class Kvt : public ::testing::Test {
protected:
    Kvt() : bench(KvtGeometry()) {}
    // Page 0 of logical kFirstKvt built from page, for socket dut with bad blocks.
    Bytes Patched(const Bytes& page, const BadLists& bad, int dut = 0) {
        bench.SetImage(Image({page}));
        bench.Create(kId);
        bench.PowerUp(bad);
        const auto a = bench.PageData(kFirstKvt, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[dut], a.data[dut] + kPage);
    }
    static u32 Rec(const Bytes& p, u32 r) { return kvtmodel::Field(p, kvtmodel::BlockAt(r), kSpare); }
    SchemeBench bench;
};

struct PatchCase {
    const char* what;
    std::vector<u32> bad;
    u32 at52;
    std::vector<u32> records;
    u32 want52;
    std::vector<std::pair<u32, u32>> wantRecords;  // record, block
};

TEST_F(Kvt, BlockNumbersOfOffset52AndTheRecords) {
    const PatchCase cases[] = {
        {"no bad block: fields kept", {}, 40, kRising, 40, {{0, 2}, {1, 10}, {14, 100}, {15, 126}}},
        {"bad block 10: 10 and above grow by one, record 15 above 10 kept",
         {10},
         10,
         kRising,
         11,
         {{0, 2}, {1, 11}, {2, 12}, {3, 31}, {13, 100}, {14, 100}, {15, 126}}},
        {"offset 52 below the bad block", {10}, 9, kRising, 9, {}},
        {"bad block N - 1 moves record 15",
         {127},
         70,
         {5, 20, 126, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127},
         70,
         {{0, 5}, {2, 126}, {15, 126}}},
        {"records stop rising at 3",
         {10},
         0,
         {5, 20, 40, 30, 50, 60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100},
         0,
         {{0, 5}, {1, 21}, {2, 41}, {3, 30}, {4, 50}, {5, 60}, {15, 100}}},
    };
    for (const PatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = KvtPage(c.at52, c.records, 7);
        const Bytes p = Patched(image, {{c.bad, {}, {}, {}}});
        EXPECT_EQ(kvtmodel::Field(p, 52, kSpare), c.want52);
        EXPECT_EQ(kvtmodel::Field(p, 68, kSpare), u32(c.bad.size()));
        for (auto [r, b] : c.wantRecords) EXPECT_EQ(Rec(p, r), b) << "record " << r;
        const std::set<u32> bad(c.bad.begin(), c.bad.end());
        EXPECT_EQ(p, ExpectedPage(image, bad));
    }
}

// Without bad blocks only the 24-bit codes change; spare bytes 9 and 10 and
// the signature are not looked at.
TEST_F(Kvt, WithoutBadBlocksOnlyTheDataCodesChange) {
    Bytes image = KvtPage(33, kRising, 9);
    image[0] = 0x00;  // no signature
    const Bytes p = Patched(image, {});
    for (u32 k = 0; k < kPage; ++k) {
        const bool code = k % 528 >= 518 && k % 528 <= 520;
        const bool count = k >= 68 && k < 72;
        if (!code && !count) {
            ASSERT_EQ(p[k], image[k]) << k;
        }
    }
    for (u32 s = 0; s < 4; ++s) {
        Bytes sector(p.begin() + 528 * s, p.begin() + 528 * (s + 1));
        Mx31DataCodePut(sector.data());
        EXPECT_EQ(sector, Bytes(p.begin() + 528 * s, p.begin() + 528 * (s + 1))) << s;
    }
}

// Each socket gets its own page; the KVT blocks lie on the highest good
// blocks; pages other than 0 and data blocks come from the image.
TEST_F(Kvt, TranslationPagesAndReadRange) {
    const BadLists bad = {{{}, {10}, {127}, {5, 125, 126, 127}}};
    const Bytes sock2 = Patched(KvtPage(60, kRising, 3), bad, 2);
    EXPECT_EQ(Rec(sock2, 15), 125u);
    auto& s = bench.Scheme();
    EXPECT_EQ(s.NumBlocksProgGet(), kProg);
    EXPECT_EQ(s.NumBlocksReadGet(), kFirstKvt);
    EXPECT_EQ(bench.Translate(kProg - 1), (std::array<u32, 4>{127, 127, 126, 124}));
    EXPECT_EQ(bench.Translate(kFirstKvt), (std::array<u32, 4>{124, 124, 123, 121}));
    EXPECT_EQ(bench.Translate(kFirstKvt - 1), (std::array<u32, 4>{83, 84, 83, 84}));
    const auto a = bench.PageData(kFirstKvt, 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < i; ++j) EXPECT_NE(a.data[i], a.data[j]);
    for (auto [blk, page] : {std::pair{kFirstKvt, 1u}, std::pair{kFirstKvt - 1, 0u}, std::pair{0u, 0u}}) {
        const auto img = bench.PageData(blk, page);
        EXPECT_EQ(img.mode, DATA_MODE_IMAGE) << blk;
        EXPECT_EQ(img.data[0], bench.ImagePage(blk, page)) << blk;
    }
    EXPECT_EQ(bench.PageDataRead(kFirstKvt - 1, 0), bench.ImagePage(kFirstKvt - 1, 0));
    const u16* table = s.GetSpecialBBmark();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(s.HasSpecialBBmark(), 1u);
    for (u32 k = 0; k < 56; ++k) EXPECT_EQ(table[k], k == 0 || k == 53 ? 3 : k == 54 ? 15 : 0) << k;
}

TEST(KvtRefusals, BusWidthPageAndAllocations) {
    Geometry wide = KvtGeometry();
    wide.width = 16;
    Geometry big = KvtGeometry();
    big.mainWords = 4096;
    big.spareWords = 224;
    struct Case {
        const char* what;
        Geometry geo;
        u64 failAlloc;
        u32 code;
        std::string message;
    } cases[] = {
        {"16-bit bus", wide, 0, ERR_RUNTIME, "device data width specified niether 16 nor 8!?"},
        {"4096 + 224-byte page", big, 0, ERR_PAGE_RANGE, ""},
        {"mark table", KvtGeometry(), 1, ERR_RUNTIME, "Not enough memory for the special bad block mark table"},
        {"first page buffer", KvtGeometry(), 2, ERR_RUNTIME, "Allocation of KVT Failed."},
        {"last page buffer", KvtGeometry(), 5, ERR_RUNTIME, "Allocation of KVT Failed."},
    };
    for (const Case& c : cases) {
        SchemeBench b(c.geo);
        b.Construct(kId);
        b.Host().FailAllocAt(c.failAlloc);
        sim::console::Clear();
        const auto e = CaughtHostError([&] { b.Scheme().Initialize(); });
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_EQ(e.file, "BBMgr_Skip_KVT") << c.what;
        EXPECT_EQ(sim::console::Text().find(
                      "BBM Skip with KVT only support device with 2048 + 64 bytes page size.\n") != std::string::npos,
                  c.code == ERR_PAGE_RANGE)
            << c.what;
        b.Destroy();
        EXPECT_EQ(b.Host().LiveAllocations(), 0u) << c.what;
    }
}

TEST(KvtLifecycle, RegistrationAndDestructorLine) {
    schemebench::ExpectRegisteredAs(kId, "Skip with KVT");
    SchemeBench b(KvtGeometry());
    b.Create(kId);
    b.PowerUp({});
    schemebench::ExpectDestroyedCleanly(b, "BBMgr_Skip_KVT: dtor\nBadBlockMgr: dtor\n");
}
}  // namespace
