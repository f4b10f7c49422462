// Scheme Skip_MX51 (0xb1): the KVT copies in the top four blocks of 4320-byte
// pages with their 14-byte codes, and the "BADT" bad block table page,
// through the engine and on the bench.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "KvtModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "codes/ECC_Skip_MX51_14BYTE.h"
#include "sim/ose/Console.h"

using kvtmodel::Bytes;
using kvtmodel::Record;
using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {
constexpr u32 kId = 0xb1;
constexpr u32 kBlocks = 128, kPages = 8, kBadMax = 40;
constexpr u32 kPage = 4320, kSpare = 26, kKvtBytes = 17280;
constexpr u32 kFirstAfterData = kBlocks - kBadMax - 4;  // 84
constexpr u32 kUnmapped = 0xFFFFFFFFu;
constexpr u32 kTable = 60;

// Records 0 to 3 name 20, 40, 60 and 0: the table block is 60. Records past
// data byte 512, an empty one, one past the device.
const std::vector<Record> kRecords = {{1, 20}, {1, 40}, {1, kTable}, {1, 0},  {255, 7}, {3, 5000}, {4, 90}, {5, 126},
                                      {6, 1},  {7, 33}, {8, 34},     {9, 35}, {1, 36},  {1, 37},   {1, 38}, {1, 39}};

Geometry Mx51Geometry(u32 blocks = kBlocks, u32 pages = kPages, u32 badMax = kBadMax) {
    Geometry g;
    g.devBlocks = g.imgBlocks = blocks;
    g.pagesPerBlock = pages;
    g.blkBadMax = badMax;
    g.mainWords = 4096;
    g.spareWords = 224;
    g.width = 8;
    return g;
}

Bytes Kvt(const std::vector<Record>& records = kRecords, std::uint8_t seed = 1) {
    Bytes a = kvtmodel::Area(kKvtBytes, kSpare, records, 0x01020304, seed);
    kvtmodel::ClearMarks(a, kPage, 4096);
    return a;
}

// A whole-device image: a pattern, the KVT area at block N - 4 and page 0 of
// the table block starting "BADT" (unless signature is empty).
Bytes Image(const Bytes& kvt, u32 blocks = kBlocks, u32 pages = kPages, const std::string& signature = "BADT") {
    const size_t blockBytes = size_t(pages) * kPage;
    Bytes img(size_t(blocks) * blockBytes);
    for (size_t k = 0; k < img.size(); ++k) img[k] = u8(k * 11 + (k >> 12));
    std::copy(signature.begin(), signature.end(), img.begin() + std::ptrdiff_t(kTable * blockBytes));
    std::copy(kvt.begin(), kvt.end(), img.begin() + std::ptrdiff_t((blocks - 4) * blockBytes));
    kvtmodel::ClearMarks(img, kPage, 4096);
    return img;
}

u32 ModelMap(const std::set<u32>& bad, u32 log) { return kvtmodel::TopMap(bad, log, kBlocks, kBadMax); }

Bytes ExpectedCopy(const Bytes& kvt, const std::set<u32>& bad) {
    Bytes c = kvtmodel::SharedPatch(kvt, kSpare, bad, kBlocks, kBadMax);
    c[40] = 0x02, c[41] = 0x00, c[42] = 0x00, c[43] = 0xCB;
    kvtmodel::SetField(c, 56, kSpare, 1);
    kvtmodel::SetField(c, 60, kSpare, 1);
    for (u32 at : {0u, 538u}) ECC_Skip_MX51_14BYTE(c.data() + at, c.data() + at + 524);
    return c;
}

// The table page of a socket: the image page with the count, up to 129
// blocks and the code; the image page itself without bad blocks.
Bytes ExpectedTable(const u8* imagePage, const std::vector<u32>& bad) {
    Bytes p(imagePage, imagePage + kPage);
    if (bad.empty()) return p;
    kvtmodel::PutLe32(p, 4, u32(bad.size()));
    for (size_t k = 0; k < bad.size() && 8 + 4 * k < 524; ++k) kvtmodel::PutLe32(p, 8 + 4 * k, bad[k]);
    ECC_Skip_MX51_14BYTE(p.data(), p.data() + 524);
    return p;
}

Bytes Page(const u8* p) { return Bytes(p, p + kPage); }
Bytes PageOf(const Bytes& b, size_t page) {
    return Bytes(b.begin() + std::ptrdiff_t(page * kPage), b.begin() + std::ptrdiff_t((page + 1) * kPage));
}

TEST(Mx51Engine, KvtCopiesAndTablePagesOnEachSocket) {
    rig::EngineRig r(rig::Large8Page4320(kBlocks, kPages));
    r.host.SetSetting("Bad block handling type", kId);
    const Bytes kvt = Kvt();
    const Bytes image = Image(kvt);
    r.host.SetImage(image);
    const std::vector<u32> bad[4] = {{}, {5, 90}, {3, 127}, {10, 20, 126}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, std::set<u32>(bad[i].begin(), bad[i].end()));
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    const size_t blockBytes = r.BlockBytes();
    auto program = [&](u32 first, u32 count) {
        Bytes w(image.begin() + std::ptrdiff_t(first * blockBytes),
                image.begin() + std::ptrdiff_t((first + count) * blockBytes));
        ImagePageInfo window = rig::EngineRig::Window(w, u32(first * blockBytes), first, count);
        ASSERT_EQ(e->Program(window), 0u) << first;
    };
    program(kTable, 1);
    program(kBlocks - 4, 4);
    EXPECT_TRUE(r.host.DutFails().empty());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        const std::set<u32> badSet(bad[i].begin(), bad[i].end());
        const Bytes copy = ExpectedCopy(kvt, badSet);
        for (u32 j = 0; j < 4; ++j) {
            const u32 phys = ModelMap(badSet, kBlocks - 4 + j);
            for (u32 p = 0; p < kPages; ++p) {
                const size_t at = (size_t(kBlocks - 4 + j) * kPages + p) * kPage;
                ASSERT_EQ(r.ReadPage(i, phys, p), p < 4 ? PageOf(copy, p) : PageOf(image, at / kPage)) << j << " " << p;
            }
        }
        const u32 tablePhys = kvtmodel::NthGood(badSet, kTable);
        EXPECT_EQ(r.ReadPage(i, tablePhys, 0), ExpectedTable(image.data() + kTable * blockBytes, bad[i]));
        EXPECT_EQ(r.ReadPage(i, tablePhys, 1), PageOf(image, kTable * kPages + 1));
    }
    EXPECT_TRUE(r.DevicesClean());
}

class Mx51 : public ::testing::Test {
protected:
    explicit Mx51(Geometry g = Mx51Geometry()) : bench(g) {}
    BadBlockMgr& Make(const BadLists& bad = {}, const Bytes& kvt = Kvt(), const std::string& signature = "BADT") {
        bench.SetImage(Image(kvt, bench.Geo().devBlocks, bench.Geo().pagesPerBlock, signature));
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.Scheme();
    }
    Bytes ServedCopy(int dut) {
        Bytes c;
        for (u32 p = 0; p < 4; ++p) {
            const auto a = bench.PageData(bench.Geo().devBlocks - 4, p);
            EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
            c.insert(c.end(), a.data[dut], a.data[dut] + kPage);
        }
        return c;
    }
    SchemeBench bench;
};

TEST_F(Mx51, KvtFieldsAndTheCodesOfItsFirstTwoSectors) {
    Make({{{}, {2, 30}, {}, {}}});
    const Bytes c = ServedCopy(1);
    EXPECT_EQ(Bytes(c.begin() + 40, c.begin() + 44), (Bytes{0x02, 0x00, 0x00, 0xCB}));
    EXPECT_EQ(kvtmodel::Field(c, 56, kSpare), 1u);
    EXPECT_EQ(kvtmodel::Field(c, 60, kSpare), 1u);
    EXPECT_EQ(kvtmodel::Field(c, 52, kSpare), 86u);
    EXPECT_EQ(kvtmodel::Field(c, 68, kSpare), 2u);
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(2), kSpare), 62u);
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(4), kSpare), 7u);     // kind 255
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(5), kSpare), 5000u);  // past the device
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(6), kSpare), kUnmapped);
    EXPECT_EQ(kvtmodel::Field(c, kvtmodel::BlockAt(9), kSpare), 35u);  // past data byte 512
    u8 ecc[14];
    for (u32 at : {0u, 538u}) {
        ECC_Skip_MX51_14BYTE(c.data() + at, ecc);
        EXPECT_EQ(Bytes(c.begin() + at + 524, c.begin() + at + 538), Bytes(ecc, ecc + 14)) << at;
    }
    EXPECT_EQ(c, ExpectedCopy(Kvt(), {2, 30}));
    // The third sector keeps the image's bytes, code bytes included.
    const Bytes kvt = Kvt();
    EXPECT_TRUE(std::equal(c.begin() + 1076, c.begin() + 1614, kvt.begin() + 1076));
}

TEST_F(Mx51, TableBlockIsTheLastRecordBeforeAZeroBlock) {
    struct Case {
        const char* what;
        std::vector<Record> records;
        bool table;
        u32 block;
    } cases[] = {
        {"20, 40, 60, 0", {{1, 20}, {1, 40}, {1, 60}, {1, 0}, {1, 9}, {1, 9}}, true, 60},
        {"the last of several", {{1, 20}, {1, 0}, {1, 70}, {1, 0}, {1, 0}, {1, 50}}, true, 70},
        {"record 0 of block 0 does not count", {{1, 0}, {1, 20}, {1, 30}, {1, 40}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Record> records = c.records;
        while (records.size() < 16) records.push_back({1, 9 + u32(records.size())});
        SchemeBench b(Mx51Geometry());
        Bytes img = Image(Kvt(records), kBlocks, kPages, "");
        for (u32 blk : {20u, 60u, 70u}) std::copy_n("BADT", 4, img.begin() + std::ptrdiff_t(blk * kPages * kPage));
        b.SetImage(img);
        b.Create(kId);
        b.PowerUp({{{5}, {}, {}, {}}});
        for (u32 blk : {20u, 60u, 70u}) {
            const auto a = b.PageData(blk, 0);
            const bool isTable = c.table && blk == c.block;
            EXPECT_EQ(a.mode, isTable ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE) << blk;
            if (isTable) {
                EXPECT_EQ(kvtmodel::GetLe32(Page(a.data[0]), 4), 1u);
            }
        }
        EXPECT_TRUE(b.Host().DutFails().empty());
    }
}

TEST(Mx51Table, TwoHundredListedBlocksOf129FitAndAnEmptySocketKeepsTheImagePage) {
    SchemeBench b(Mx51Geometry(512, 4, 200));
    b.SetImage(Image(Kvt(), 512, 4));
    b.Create(kId);
    std::vector<u32> many;
    for (u32 k = 0; k < 200; ++k) many.push_back(100 + 2 * k);  // all above the table block
    b.PowerUp({{many, {}, {7}, {}}});
    const auto a = b.PageData(kTable, 0);
    ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
    const u8* image = b.ImagePage(kTable, 0);
    const Bytes p0 = Page(a.data[0]);
    EXPECT_EQ(p0, ExpectedTable(image, many));
    EXPECT_EQ(kvtmodel::GetLe32(p0, 4), 200u);
    EXPECT_EQ(kvtmodel::GetLe32(p0, 8 + 4 * 128), many[128]);
    EXPECT_EQ(Page(a.data[1]), Page(image));
    EXPECT_NE(a.data[1], image);
    EXPECT_EQ(Page(a.data[2]), ExpectedTable(image, {7}));
    EXPECT_TRUE(b.Host().DutFails().empty());
}

// Without "BADT" each socket with bad blocks is reported once per request;
// its page is built all the same, unless the host answers that no socket is
// left: then that socket and the later ones get no pointer.
TEST_F(Mx51, MissingTableSignatureReportsEachSocketOnce) {
    Make({{{}, {5}, {6}, {7, 8}}}, Kvt(), "BADX");
    const size_t logFrom = bench.Host().EventLog().size();
    const auto a = bench.PageData(kTable, 0);
    EXPECT_EQ(bench.LogSince(logFrom),
              (std::vector<std::string>{"BBT Signature is not correct in SKT3", "BBT Signature is not correct in SKT2",
                                        "BBT Signature is not correct in SKT1"}));
    ASSERT_EQ(bench.Host().DutFails().size(), 3u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
    EXPECT_EQ(bench.Host().DutFails()[2], (sim::DutFailRecord{READ, 0x8, 0, 1}));
    const u8* image = bench.ImagePage(kTable, 0);
    EXPECT_EQ(Page(a.data[3]), ExpectedTable(image, {7, 8}));

    bench.Host().ScriptDutFailAnswers({1, 0});
    const auto b = bench.PageData(kTable, 0);
    EXPECT_EQ(bench.Host().DutFails().size(), 5u);
    EXPECT_EQ(b.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Page(b.data[0]), Page(image));
    EXPECT_EQ(Page(b.data[1]), ExpectedTable(image, {5}));
    EXPECT_EQ(b.data[2], nullptr);
    EXPECT_EQ(b.data[3], nullptr);
}

TEST_F(Mx51, ListOneAndTheMarkTable) {
    for (u32 blk : {10u, 90u, 124u, 125u, 127u}) bench.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, blk, 0);
    auto& s = Make();
    for (u32 blk = 0; blk < kBlocks; ++blk) {
        const bool want = blk == 10 || blk == 124 ? false : blk >= 85 && blk <= 123 ? false : true;
        EXPECT_EQ(bench.Host().Selected(SECTOR_LIST_PROGRAM, blk), want) << blk;
    }
    const u16* t = s.GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(s.HasSpecialBBmark(), 1u);
    for (u32 k = 0; k < 200; ++k) EXPECT_EQ(t[k], k == 0 ? 3 : k == 199 ? 15 : 0) << k;
    EXPECT_EQ(s.NumBlocksProgGet(), kBlocks);
    EXPECT_EQ(s.NumBlocksReadGet(), kBlocks);
}

TEST(Mx51MarkTable, SettingsAndBusWidth) {
    struct Case {
        const char* what;
        u8 width;
        u32 offset, valid;
        std::vector<std::pair<u32, u16>> set;
    } cases[] = {
        {"8-bit, not valid", 8, 5, 0, {{0, 3}}},
        {"8-bit, valid at 5", 8, 5, 1, {{0, 3}, {5, 3}}},
        {"16-bit, valid at 198", 16, 198, 7, {{0, 1}, {198, 1}}},
    };
    for (const Case& c : cases) {
        Geometry g = Mx51Geometry();
        if (c.width == 16) g.width = 16, g.mainWords = 2048, g.spareWords = 112;
        SchemeBench b(g);
        b.SetImage(Image(Kvt()));
        b.Host().SetSetting("Bad Block Marker Offset", c.offset);
        b.Host().SetSetting("Special BB Mark Valid", c.valid);
        const u16* t = b.Create(kId).GetSpecialBBmark();
        for (u32 k = 0; k < 199; ++k) {
            u16 want = 0;
            for (auto [at, code] : c.set)
                if (at == k) want = code;
            EXPECT_EQ(t[k], want) << c.what << " entry " << k;
        }
        EXPECT_EQ(t[199], 15) << c.what;
    }
}

struct RefusalCase {
    const char* what;
    std::function<void(Geometry&)> geo;
    std::function<void(SchemeBench&)> set;
    u32 code;
    std::string message;
    std::string debug;  // a console line that must be there
};

// Each refusal comes before list 1 is touched.
TEST(Mx51Refusals, InitializeStops) {
    const RefusalCase cases[] = {
        {"4096 + 128 bytes", [](Geometry& g) { g.spareWords = 128; }, [](SchemeBench&) {}, ERR_PAGE_RANGE, "",
         "BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n"},
        {"32-bit bus", [](Geometry& g) { g.width = 32, g.mainWords = 1024, g.spareWords = 56; }, [](SchemeBench&) {},
         ERR_RUNTIME, "device data width specified neither 16 nor 8!?", ""},
        {"mark entry 199", [](Geometry&) {},
         [](SchemeBench& b) {
             b.Host().SetSetting("Bad Block Marker Offset", 199);
             b.Host().SetSetting("Special BB Mark Valid", 1);
         },
         ERR_RUNTIME, "Bad Block Marker Offset is past the mark table", ""},
        {"wrong KVT signature", [](Geometry&) {},
         [](SchemeBench& b) {
             Bytes k = Kvt();
             k[2] = 0x0E;
             b.SetImage(Image(k));
         },
         ERR_PAGE_RANGE, "", "Wrong KVT Signature.\n"},
        {"image ends before the KVT", [](Geometry&) {},
         [](SchemeBench& b) {
             Bytes img = Image(Kvt());
             img.resize(size_t(kBlocks - 4) * kPages * kPage);
             b.SetImage(img);
         },
         ERR_PAGE_RANGE, "", "Wrong KVT Signature.\n"},
        {"work space below five areas", [](Geometry&) {},
         [](SchemeBench& b) { b.Host().SetWorkSpaceSize(5 * kKvtBytes - 1); }, ERR_WORKSPACE,
         "Work Space not large enough, check Database !!!", ""},
    };
    for (const RefusalCase& c : cases) {
        Geometry g = Mx51Geometry();
        c.geo(g);
        SchemeBench b(g);
        b.SetImage(Image(Kvt()));
        c.set(b);
        sim::console::Clear();
        const auto e = CaughtHostError([&] { b.Create(kId); });
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_EQ(e.file, "BBMgr_Skip_MX51") << c.what;
        if (!c.debug.empty()) {
            EXPECT_NE(sim::console::Text().find(c.debug), std::string::npos) << c.what;
        }
        size_t sets = 0;
        for (const auto& call : b.Host().SelectionCalls()) sets += call.set;
        EXPECT_EQ(sets, 0u) << c.what;
        const bool kvtLine = !b.LogLines("Wrong KVT Signature in data file").empty();
        EXPECT_EQ(kvtLine, c.debug == "Wrong KVT Signature.\n") << c.what;
        b.Destroy();
        EXPECT_EQ(b.Host().LiveAllocations(), 0u) << c.what;
    }
    // Exactly five areas are enough.
    SchemeBench b(Mx51Geometry());
    b.SetImage(Image(Kvt()));
    b.Host().SetWorkSpaceSize(5 * kKvtBytes);
    EXPECT_NO_THROW(b.Create(kId));
}

TEST(Mx51Refusals, MarkerOffsetAtConstructionAndPageBufferMemory) {
    struct Case {
        u32 mainWords, setting;
        bool refused;
        u32 offset;
    } cases[] = {{4096, 0, false, 0}, {4096, 2, false, 96}, {4096, 3, false, 183}, {4096, 5, false, 0},
                 {2048, 0, true, 0},  {2048, 3, true, 0},   {2048, 1, false, 0}};
    for (const Case& c : cases) {
        Geometry g = Mx51Geometry();
        if (c.mainWords == 2048) g.width = 16, g.mainWords = 2048, g.spareWords = 112;
        SchemeBench b(g);
        b.Host().SetSetting("Bad Block Marker Offset", c.setting);
        sim::console::Clear();
        if (c.refused) {
            const auto e = CaughtHostError([&] { b.Construct(kId); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
        } else {
            EXPECT_EQ(b.Construct(kId).GetBadBlockMarkOffset(), c.offset) << c.mainWords << " " << c.setting;
        }
        EXPECT_EQ(sim::console::Text().substr(0, 25), "page pattern: 4096 + 224\n");
    }
    // Allocations of Initialize: four maps, the mark table, four page buffers.
    for (u64 n : {6u, 9u}) {
        SchemeBench b(Mx51Geometry());
        b.SetImage(Image(Kvt()));
        b.Construct(kId);
        b.Host().FailAllocAt(n);
        const auto e = CaughtHostError([&] { b.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME) << n;
        EXPECT_EQ(e.message, "No Enough memory allocated\n") << n;
        b.Destroy();
        EXPECT_EQ(b.Host().LiveAllocations(), 0u) << n;
    }
}

TEST(Mx51Lifecycle, RegistrationDestructorLineAndNothingLeft) {
    schemebench::ExpectRegisteredAs(kId, "Skip_MX51");
    SchemeBench b(Mx51Geometry());
    b.SetImage(Image(Kvt()));
    b.Create(kId);
    b.PowerUp({});
    schemebench::ExpectDestroyedCleanly(b, "BBMgr_Skip_MX51: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
}  // namespace
