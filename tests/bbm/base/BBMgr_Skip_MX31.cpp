// Scheme Skip_MX31 (0x86): the KVT copies in the top four blocks with each
// socket's block numbers and fresh MX31 codes, through the engine on the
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
using kvtmodel::Record;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kId = 0x86;
constexpr u32 kBlocks = 128, kPages = 16, kBadMax = 40;
constexpr u32 kPage = 2112, kSpare = 16, kKvtBytes = 16896;
constexpr u32 kFirstAfterData = kBlocks - kBadMax - 4;  // 84
constexpr u32 kUnmapped = 0xFFFFFFFFu;

// Records of the image: data blocks, one past the mapped data region, a top
// block, one past the device, empty ones; records 9 and 12 lie past data byte 512.
const std::vector<Record> kRecords = {
    {1, 0},   {2, 10},  {3, 20}, {1, kFirstAfterData}, {5, 126}, {255, 33}, {6, 100}, {7, 5000}, {1, 40}, {4, 60},
    {255, 0}, {255, 0}, {9, 87},
};

Geometry Mx31Geometry() {
    Geometry g;
    g.devBlocks = g.imgBlocks = kBlocks;
    g.pagesPerBlock = kPages;
    g.blkBadMax = kBadMax;
    g.width = 8;
    return g;
}

// A whole-device image: a pattern with the KVT area at block N - 4.
Bytes Image(const Bytes& kvt) {
    const size_t blockBytes = size_t(kPages) * kPage;
    Bytes img(size_t(kBlocks) * blockBytes);
    for (size_t k = 0; k < img.size(); ++k) img[k] = u8(k * 7 + (k >> 11));
    std::copy(kvt.begin(), kvt.end(), img.begin() + std::ptrdiff_t((kBlocks - 4) * blockBytes));
    kvtmodel::ClearMarks(img, kPage, 2048);
    return img;
}
// The image's KVT area: no page of it carries a bad block mark.
Bytes Kvt(u32 at52, std::uint8_t seed = 1) {
    Bytes a = kvtmodel::Area(kKvtBytes, kSpare, kRecords, at52, seed);
    kvtmodel::ClearMarks(a, kPage, 2048);
    return a;
}

u32 ModelMap(const std::set<u32>& bad, u32 log) { return kvtmodel::TopMap(bad, log, kBlocks, kBadMax); }

// The socket's KVT copy as the target expects it.
Bytes ExpectedCopy(const Bytes& kvt, const std::set<u32>& bad) {
    Bytes c = kvtmodel::SharedPatch(kvt, kSpare, bad, kBlocks, kBadMax);
    for (u32 n = 0; n < 12; ++n) Mx31SpareEcc(c.data() + n * 528);
    return c;
}

Bytes Page(const Bytes& b, u32 page) { return Bytes(b.begin() + page * kPage, b.begin() + (page + 1) * kPage); }

// Through the engine: four sockets, one with its last block bad.
TEST(Mx31Engine, EachSocketsTopBlocksHoldItsPatchedKvt) {
    rig::EngineRig r(rig::Large8(kBlocks, kPages));
    ASSERT_EQ(r.spec.params.BlkBadMax, kBadMax);
    r.host.SetSetting("Bad block handling type", kId);
    const Bytes kvt = Kvt(0xAAAA5555);
    Bytes image = Image(kvt);
    r.host.SetImage(image);
    const std::set<u32> bad[4] = {{}, {5, 90}, {3, 127}, {10, 20, 124, 125}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);

    const size_t blockBytes = r.BlockBytes();
    Bytes low(image.begin(), image.begin() + std::ptrdiff_t(4 * blockBytes));
    Bytes top(image.end() - std::ptrdiff_t(4 * blockBytes), image.end());
    ImagePageInfo lowWindow = rig::EngineRig::Window(low, 0, 0, 4);
    ImagePageInfo topWindow = rig::EngineRig::Window(top, u32((kBlocks - 4) * blockBytes), kBlocks - 4, 4);
    ASSERT_EQ(e->Program(lowWindow), 0u);
    ASSERT_EQ(e->Program(topWindow), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());

    EXPECT_EQ(ModelMap(bad[2], 127), 126u);
    EXPECT_EQ(ModelMap(bad[2], 124), 123u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        const Bytes copy = ExpectedCopy(kvt, bad[i]);
        EXPECT_EQ(kvtmodel::Field(copy, 52, kSpare), kvtmodel::NthGood(bad[i], kFirstAfterData));
        for (u32 j = 0; j < 4; ++j) {
            const u32 phys = ModelMap(bad[i], kBlocks - 4 + j);
            for (u32 p = 0; p < kPages; ++p) {
                const Bytes want =
                    p < 8 ? Page(copy, p) : Page(Bytes(top.begin() + std::ptrdiff_t(j * blockBytes), top.end()), p);
                ASSERT_EQ(r.ReadPage(i, phys, p), want) << "logical " << kBlocks - 4 + j << " page " << p;
            }
        }
        for (u32 log = 0; log < 4; ++log)
            EXPECT_EQ(r.ReadPage(i, kvtmodel::NthGood(bad[i], log), 1), Page(low, log * kPages + 1)) << log;
    }
    EXPECT_TRUE(r.DevicesClean());
}

class Mx31 : public ::testing::Test {
protected:
    Mx31() : bench(Mx31Geometry()) { UseImage(Kvt(77)); }
    void UseImage(const Bytes& area) {
        kvt = area;
        bench.SetImage(Image(kvt));
    }
    BadBlockMgr& Make(const BadLists& bad = {}) {
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.Scheme();
    }
    // The socket's copy as served in pages 0 to 7 of logical N - 4.
    Bytes ServedCopy(int dut) {
        Bytes c;
        for (u32 p = 0; p < 8; ++p) {
            const auto a = bench.PageData(kBlocks - 4, p);
            EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
            c.insert(c.end(), a.data[dut], a.data[dut] + kPage);
        }
        return c;
    }

    SchemeBench bench;
    Bytes kvt;
};

TEST_F(Mx31, WithoutBadBlocksTheTopBlocksStayAndOffset52IsTheFirstReserveBlock) {
    auto& s = Make();
    for (u32 j = kBlocks - 4; j < kBlocks; ++j) EXPECT_EQ(bench.Translate(j), (std::array<u32, 4>{j, j, j, j}));
    const Bytes c = ServedCopy(0);
    EXPECT_EQ(kvtmodel::Field(c, 52, kSpare), kFirstAfterData);
    EXPECT_EQ(kvtmodel::Field(c, 68, kSpare), 0u);
    EXPECT_EQ(c, ExpectedCopy(kvt, {}));
    EXPECT_EQ(s.NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(s.NumBlocksReadGet(), kBlocks);
}

// A record of kind 255 and a record naming a block past the device keep the
// image's block field; a rescan patches a fresh copy.
TEST_F(Mx31, EmptyRecordsAndRecordsPastTheDeviceKeepTheirValues) {
    Make({{{2, 4}, {}, {}, {}}});
    bench.PowerUp({{{7}, {}, {}, {}}});
    const Bytes c = ServedCopy(0);
    EXPECT_EQ(c, ExpectedCopy(kvt, {7}));
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(5), kSpare), 33u);    // kind 255
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(7), kSpare), 5000u);  // past the device
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(1), kSpare), 11u);
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(12), kSpare), 88u);  // past byte 512, on block 87 + 1
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(6), kSpare), kUnmapped);
}

// Pages 8 and up of the top blocks come from the image; blocks between the
// data region and the top four get no data.
TEST_F(Mx31, OtherPagesFromTheImageAndNoneForUnmappedBlocks) {
    Make({{{}, {1}, {}, {}}});
    const auto top = bench.PageData(kBlocks - 1, 8);
    EXPECT_EQ(top.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(top.data[0], bench.ImagePage(kBlocks - 1, 8));
    const auto between = bench.PageData(kBlocks - 5, 0);
    EXPECT_EQ(between.data, (std::array<u8*, 4>{}));
    const auto low = bench.PageData(3, 2);
    EXPECT_EQ(low.data[1], bench.ImagePage(3, 2));
    EXPECT_EQ(bench.Translate(3), (std::array<u32, 4>{3, 4, 3, 3}));
}

TEST_F(Mx31, ListOneSetForEveryBlock) {
    for (u32 b : {0u, 90u, 127u}) bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    const u32 updates = bench.Host().SelectionUpdates();
    bench.Create(kId);
    for (u32 b = 0; b < kBlocks; ++b)
        EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_PROGRAM, b), b < kFirstAfterData || b >= kBlocks - 4) << b;
    EXPECT_EQ(bench.Host().SelectionUpdates(), updates + 1);
}

struct Refusal {
    const char* what;
    u32 code;
    std::string message;
};

// Each refusal comes before list 1 is touched.
TEST(Mx31Refusals, ImageWorkSpaceAndPageStopInitialize) {
    const Bytes good = Kvt(1);
    struct Case {
        Refusal r;
        Geometry geo;
        std::function<void(SchemeBench&)> set;
    };
    Geometry wide = Mx31Geometry();
    wide.width = 16;  // 2048 + 64 words: 4224-byte pages
    Geometry big = Mx31Geometry();
    big.mainWords = 4096;
    big.spareWords = 224;
    const Case cases[] = {
        {{"signature byte 0", ERR_PAGE_RANGE, ""},
         Mx31Geometry(),
         [&](SchemeBench& b) {
             Bytes k = good;
             k[0] = 0xB0;
             b.SetImage(Image(k));
         }},
        {{"signature byte 3", ERR_PAGE_RANGE, ""},
         Mx31Geometry(),
         [&](SchemeBench& b) {
             Bytes k = good;
             k[3] = 0x41;
             b.SetImage(Image(k));
         }},
        {{"image ends before the KVT", ERR_PAGE_RANGE, ""},
         Mx31Geometry(),
         [&](SchemeBench& b) {
             Bytes img = Image(good);
             img.resize(size_t(kBlocks - 4) * kPages * kPage + 2);  // B1 B1 only
             b.SetImage(img);
         }},
        {{"work space one byte short", ERR_WORKSPACE, "Work Space not large enough, check Database !!!"},
         Mx31Geometry(),
         [&](SchemeBench& b) {
             b.SetImage(Image(good));
             b.Host().SetWorkSpaceSize(5 * kKvtBytes - 1);
         }},
        {{"16-bit 2048 + 64 words", ERR_PAGE_RANGE, ""}, wide, [&](SchemeBench&) {}},
        {{"4096 + 224 bytes", ERR_PAGE_RANGE, ""}, big, [&](SchemeBench&) {}},
    };
    for (const Case& c : cases) {
        SchemeBench b(c.geo);
        c.set(b);
        sim::console::Clear();
        const auto e = CaughtHostError([&] { b.Create(kId); });
        EXPECT_EQ(e.code, c.r.code) << c.r.what;
        EXPECT_EQ(e.message, c.r.message) << c.r.what;
        EXPECT_EQ(e.file, "BBMgr_Skip_MX31") << c.r.what;
        size_t sets = 0;
        for (const auto& call : b.Host().SelectionCalls()) sets += call.set;
        EXPECT_EQ(sets, 0u) << c.r.what;
        const bool pageLine =
            sim::console::Text().find("BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n") !=
            std::string::npos;
        EXPECT_EQ(pageLine, c.geo.PageBytes() != kPage) << c.r.what;
    }
    // Exactly five areas are enough.
    SchemeBench b(Mx31Geometry());
    b.SetImage(Image(good));
    b.Host().SetWorkSpaceSize(5 * kKvtBytes);
    EXPECT_NO_THROW(b.Create(kId));
}

TEST(Mx31Refusals, MarkerOffsetSetting) {
    struct Case {
        u32 mainWords, setting;
        bool refused;
        u32 offset;
    } cases[] = {{2048, 1, false, 48}, {2048, 2, false, 0}, {4096, 1, true, 0}, {4096, 3, false, 0}};
    for (const Case& c : cases) {
        Geometry g = Mx31Geometry();
        g.mainWords = c.mainWords;
        SchemeBench b(g);
        b.Host().SetSetting("Bad Block Marker Offset", c.setting);
        if (c.refused) {
            const auto e = CaughtHostError([&] { b.Construct(kId); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
        } else {
            EXPECT_EQ(b.Construct(kId).GetBadBlockMarkOffset(), c.offset) << c.mainWords << " " << c.setting;
        }
    }
}

TEST(Mx31Lifecycle, RegistrationDestructorLineAndNothingLeft) {
    schemebench::ExpectRegisteredAs(kId, "Skip_MX31");
    SchemeBench b(Mx31Geometry());
    b.SetImage(Image(Kvt(1)));
    b.Create(kId);
    b.PowerUp({});
    schemebench::ExpectDestroyedCleanly(b, "BBMgr_Skip_MX31: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
}  // namespace
