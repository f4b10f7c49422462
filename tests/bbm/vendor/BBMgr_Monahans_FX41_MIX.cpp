// Scheme Monahans_FX41_MIX (0xec) on the bench and through the engine: the
// split of the device between its Monahans and FlashFX Pro 4.1 parts, the
// calls forwarded in each part's numbering, the block map pages' spare
// signature, refusals and the parts' lifetime.
#include "vendor/BBMgr_Monahans_FX41_MIX.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "MonahansTableModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::Listed;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {
constexpr u32 kId = 0xec;
constexpr const char* kFile = "BBMgr_Monahans_FX41_MIX";
const Bytes kSignature{0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
const std::string kManagedLine =
    "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for BB(at the end of "
    "the chip)\n";

// The event log as one text: long lines reach it in pieces of 85.
std::string LogText(const SchemeBench& bench) {
    std::string all;
    for (const std::string& l : bench.LogSince(0)) all += l;
    return all;
}

struct Mix {
    explicit Mix(Geometry g = Geometry::Large8(), int front = 6, int reserved = 5) : bench(g) {
        bench.SetPatternImage(g.imgBlocks < 64 ? g.imgBlocks : 64);
        if (front >= 0) bench.Host().SetSetting("MONFX41_MIX: Monahans blocks", u32(front));
        if (reserved >= 0) bench.Host().SetSetting("MON: Number of Reserved blocks", u32(reserved));
    }
    BBMgr_Monahans_FX41_MIX& Make(const BadLists& bad = {}) {
        bench.Create(kId);
        bench.PowerUp(bad);
        return Scheme();
    }
    BBMgr_Monahans_FX41_MIX& Scheme() { return bench.SchemeAs<BBMgr_Monahans_FX41_MIX>(); }
    BadBlockMgr& Fx() { return *Scheme().FlashFxPart(); }
    BadBlockMgr& Mon() { return *Scheme().MonahansPart(); }
    u32 MapFirst() { return Fx().NumBlocksProgGet() + Scheme().MonahansBlocks() - 2; }
    SchemeBench bench;
};

TEST(MonahansFx41Mix, RegistrationLayoutAndTheParts) {
    schemebench::ExpectRegisteredAs(kId, "Monahans_FX41_MIX");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_Monahans_FX41_MIX.cpp");
    Mix m;
    m.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    auto& s = m.Make();
    EXPECT_EQ(s.MonahansBlocks(), 6u);
    EXPECT_EQ(s.MonahansReserved(), 5u);
    EXPECT_EQ(m.bench.LogLines("Bad blocking scheme = "),
              (std::vector<std::string>{"Bad blocking scheme = Monahans_FX41_MIX", "Bad blocking scheme = Monahans BBM",
                                        "Bad blocking scheme = Datalight FlashFX Pro 4.1"}));
    EXPECT_NE(LogText(m.bench).find(kManagedLine), std::string::npos);
    const u32 map = m.MapFirst();
    EXPECT_EQ(s.NumBlocksProgGet(), map + 2);
    EXPECT_EQ(s.NumBlocksReadGet(), map + 2);
    EXPECT_TRUE(m.bench.Host().Selected(SECTOR_LIST_PROGRAM, map));
    EXPECT_TRUE(m.bench.Host().Selected(SECTOR_LIST_PROGRAM, map + 1));
    // Blocks 2043-2047 are the Monahans part's replacement area.
    EXPECT_EQ(m.Mon().NumBlocksProgGet(), 2043u);
    EXPECT_EQ(CaughtHostError([&] { m.bench.Translate(2043); }).message, "BlockNumTranslate() blk over range!");
    for (int blk : {0, 5}) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 0);
    for (int blk : {6, 100, 2042}) EXPECT_EQ(s.QueryExpOnChipECCState(blk), 15);
}

TEST(MonahansFx41Mix, BadBlocksGoToTheOwningPartsInTheirNumbering) {
    Mix m;
    m.Make({{{3, 100}, {}, {6, 2044}, {}}});
    EXPECT_EQ(Listed(m.Mon(), 0), (std::vector<u32>{3, 100}));
    EXPECT_EQ(Listed(m.Fx(), 0), (std::vector<u32>{94}));
    EXPECT_EQ(Listed(m.Mon(), 2), (std::vector<u32>{6, 2044}));
    EXPECT_EQ(Listed(m.Fx(), 2), (std::vector<u32>{0}));
    // Block 3 goes to the Monahans part's replacement; its table lists 100 too.
    EXPECT_EQ(m.bench.Translate(3)[0], 2047u);
    const auto table = m.bench.PageData(0, 63);
    ASSERT_EQ(table.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Bytes(table.data[0], table.data[0] + 12),
              (Bytes{0x4E, 0x52, 0x02, 0x00, 0x03, 0x00, 0xFF, 0x07, 0x64, 0x00, 0xFE, 0x07}));
    // FlashFX blocks: the part's own translation, moved up by M.
    for (u32 log : {6u, 100u, 101u, m.MapFirst(), m.MapFirst() + 1}) {
        u32 fx[4];
        m.Fx().BlockNumTranslate(log - 6, fx);
        const auto got = m.bench.Translate(log);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], fx[i] + 6) << log << " DUT " << i;
    }
}

// An image of 64 blocks: the FlashFX part gets 53 of them and its map
// blocks come right after its user blocks.
Geometry Image64() {
    Geometry g = Geometry::Large8();
    g.imgBlocks = 64;
    return g;
}

TEST(MonahansFx41Mix, BlockMapPagesCarryTheSignature) {
    Mix m(Image64());
    m.Make({{{}, {50}, {}, {}}});
    for (u32 blk : {m.MapFirst(), m.MapFirst() + 1}) {
        SCOPED_TRACE(blk);
        const auto a = m.bench.PageData(blk, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(a.data[i], nullptr);
            EXPECT_EQ(Bytes(a.data[i] + 2048, a.data[i] + 2056), kSignature) << "DUT " << i;
        }
        // Other pages of the map blocks, and every other block, are the image's.
        const auto other = m.bench.PageData(blk, 1);
        EXPECT_EQ(other.mode, DATA_MODE_IMAGE);
        EXPECT_EQ(other.data[0], m.bench.ImagePage(blk, 1));
    }
    const u32 user = m.MapFirst() - 1;  // the FlashFX part's last user block
    const auto a = m.bench.PageData(user, 0);
    EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(a.data[1], m.bench.ImagePage(user, 0));
    for (auto [blk, page] : {std::pair<u32, u32>{m.MapFirst() + 2, 0}, {0, 64}})
        EXPECT_EQ(CaughtHostError([&] { m.bench.PageData(blk, page); }).code, ERR_PAGE_RANGE);
}

TEST(MonahansFx41Mix, RefusalsInitialize) {
    {
        Mix m(Geometry{});  // this device: 4096-byte main areas
        const auto e = CaughtHostError([&] { m.bench.Create(kId); });
        EXPECT_EQ(e.message, "Only 2048 page devices supportted by this BBM now");
        EXPECT_EQ(e.file, kFile);
    }
    {
        // No reserve setting: the Monahans part asks for it, after the layout line.
        Mix m(Geometry::Large8(), 6, -1);
        const auto e = CaughtHostError([&] { m.bench.Create(kId); });
        EXPECT_EQ(e.message, "Missed Special Feature 'MON: Number of Reserved blocks'");
        EXPECT_EQ(e.file, "BBMgr_Monahans");
        EXPECT_NE(LogText(m.bench).find(kManagedLine), std::string::npos);
    }
    for (auto [front, reserved] : {std::pair{2040, 8}, {2048, 5}}) {
        Mix m(Geometry::Large8(), front, reserved);
        const auto e = CaughtHostError([&] { m.bench.Create(kId); });
        EXPECT_EQ(e.message, "the value of 'MONFX41_MIX: Monahans blocks' is over range!") << front;
        m.bench.Destroy();
        EXPECT_EQ(m.bench.Host().LiveAllocations(), 0u);
    }
}

TEST(MonahansFx41Mix, DestroyedWithItsParts) {
    Mix m;
    m.Make({{{7}, {}, {}, {}}});
    sim::console::Clear();
    m.bench.Destroy();
    const std::string text = sim::console::Text();
    EXPECT_EQ(text.rfind("BBMgr_Monahans_FX41_MIX: dtor\n", 0), 0u) << text;
    const size_t mon = text.find("BBMgr_Monahans: dtor\n"), fx = text.find("BBMgrDatalight_v41 Destruct()\n");
    EXPECT_NE(mon, std::string::npos);
    EXPECT_NE(fx, std::string::npos);
    EXPECT_LT(mon, fx);
    const std::string last = "BadBlockMgr: dtor\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
    EXPECT_EQ(m.bench.Host().LiveAllocations(), 0u);
}

// Through the engine: four sockets of an 8-bit 2048 + 64 device, program and
// verify; the relocation table, the Monahans front blocks at their
// replacements and the block map pages' signature on every socket. The
// FlashFX part's 501 blocks keep a reserve of 11.
TEST(MonahansFx41MixEngine, FourSocketsProgramAndVerify) {
    constexpr u32 kBlocks = 512, kPages = 32, kImageBlocks = 64;
    rig::EngineRig r(rig::Large8(kBlocks, kPages));
    r.spec.params.Blocks = kImageBlocks;
    r.host.SetSetting("Bad block handling type", kId);
    r.host.SetSetting("MON: Number of Reserved blocks", 5);
    const Bytes image = r.MakeImage(kImageBlocks, [](u32 b, u32 p, u32 x) {
        return x >= 2048 ? u8(0xFF) : u8(b * 17 + p * 5 + x * 3 + (x >> 9));
    });
    r.host.SetImage(image);
    const std::set<u32> bad[4] = {{}, {3, 40}, {2, 510}, {1, 4, 30}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    Bytes buf = image;
    const u32 prog = e->Scheme()->NumBlocksProgGet();
    ImagePageInfo window = rig::EngineRig::Window(buf, 0, 0, kImageBlocks);
    ASSERT_EQ(e->Program(window), 0u);
    ASSERT_EQ(e->Verify(window), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());
    const u32 pageBytes = r.PageBytes();
    auto imagePage = [&](u32 blk, u32 p) { return image.data() + (size_t(blk) * kPages + p) * pageBytes; };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        EXPECT_EQ(r.ReadPage(i, 0, kPages - 1), monahansmodel::TablePage(imagePage(0, kPages - 1), {}, 5,
                                                                  monahansmodel::Entries(bad[i], kBlocks, 5),
                                                                  monahansmodel::Spare::Image));
        for (u32 log = 1; log < 6; ++log) {
            const u32 phys = bad[i].count(log) ? monahansmodel::FromTop(bad[i], log, kBlocks) : log;
            EXPECT_EQ(r.ReadPage(i, phys, 7), Bytes(imagePage(log, 7), imagePage(log, 7) + pageBytes)) << log;
        }
        for (u32 log : {prog - 2, prog - 1}) {
            u32 phys[4];
            e->Scheme()->BlockNumTranslate(log, phys);
            const Bytes page = r.ReadPage(i, phys[i], 0);
            EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2056), kSignature) << log;
        }
    }
}
}  // namespace
