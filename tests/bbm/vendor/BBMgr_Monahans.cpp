// Scheme Monahans BBM (0x6c) on the bench and through the engine: the
// relocation table page, replacements from the top block, the forced-erased
// pages, the sector codes, rejections and refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "MonahansBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using namespace monahansbench;
using schemebench::CaughtHostError;

namespace {
constexpr u32 kId = kMonahansId;
// Host errors name the source file without path or extension, while the registration entry holds
// "..\\BBMgr_Monahans.cpp".
constexpr const char* kFile = "BBMgr_Monahans";

TEST(MonahansRegistration, FourSchemesOfTheFamily) {
    schemebench::ExpectRegisteredAs(0x6c, "Monahans BBM");
    schemebench::ExpectRegisteredAs(0xc9, "Monahans with AtmelECC");
    schemebench::ExpectRegisteredAs(0xe6, "Monahans with InternalECC");
    schemebench::ExpectRegisteredAs(0xe9, "Monahans with InternalECC V2");
    EXPECT_EQ(schemebench::RegisteredAs(0x6c).file, "..\\BBMgr_Monahans.cpp");
}

// An entry's place in the table comes from the report order, but its replacement comes from how
// many listed blocks have a lower number. The two orders are tested apart because they differ as
// soon as a list is not ascending.
TEST(MonahansTable, ListOrderRanksAndBlocksInsideTheArea) {
    {
        // Reported 500 then 10: entries in list order, ranks by block number.
        Monahans m;
        m.bench.Create(kId);
        BadBlockMgr& s = m.bench.Scheme();
        s.NewDevicesNotify();
        // The first argument is a socket mask: 0x1 is socket index 0, so only element 0 of the
        // translations below moves.
        s.ReportBadBlock(0x1, 500);
        s.ReportBadBlock(0x1, 10);
        ASSERT_EQ(s.BadBlocksReadNotify(), 0u);
        const Bytes page = m.Served(0);
        // Little-endian words: the marker 0x524E, the count 2, then pairs of bad block and
        // replacement. 0x01F4 is 500 and goes to 0x07FE = 2046, since block 10 ranks below it;
        // 0x000A is 10 and goes to 0x07FF = 2047.
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 12),
                  (Bytes{0x4E, 0x52, 0x02, 0x00, 0xF4, 0x01, 0xFE, 0x07, 0x0A, 0x00, 0xFF, 0x07}));
        EXPECT_EQ(page, m.Expected(16, {{500, 2046}, {10, 2047}}));
        EXPECT_EQ(m.bench.Translate(500), (std::array<u32, 4>{2046, 500, 500, 500}));
        EXPECT_EQ(m.bench.Translate(10)[0], 2047u);
    }
    {
        // 2047 is listed: block 10 takes 2046, and 2047 (rank 2) uses up 2045.
        Monahans m;
        m.Make({{{}, {10, 2047}, {}, {}}});
        // A listed block that lies inside the area keeps its entry but gets 0xFFFF in place of a
        // replacement.
        EXPECT_EQ(m.Served(1), m.Expected(16, {{10, 2046}, {2047, 0xFFFF}}));
        EXPECT_EQ(m.bench.Translate(10)[1], 2046u);
        EXPECT_EQ(m.bench.Translate(11), (std::array<u32, 4>{11, 11, 11, 11}));
    }
}

TEST(MonahansTable, EmptyTablesOnBothBusesAndTheImageAroundThem) {
    for (Geometry g : {Bytes8(), Words16()}) {
        SCOPED_TRACE(int(g.width));
        Monahans m(g);
        m.Make({{{}, {}, {7, 8}, {}}});
        const Bytes page = m.Served(0);
        // The two marker bytes change places on the 16-bit bus; the zero count reads the same in
        // either order.
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 4),
                  g.width == 8 ? (Bytes{0x4E, 0x52, 0x00, 0x00}) : (Bytes{0x52, 0x4E, 0x00, 0x00}));
        // Unused entries stay erased: 16 reserved blocks at 4 bytes an entry make the 64 bytes
        // after the 4-byte header.
        EXPECT_EQ(Bytes(page.begin() + 4, page.begin() + 68), Bytes(64, 0xFF));
        EXPECT_EQ(page, m.Expected(16, {}));
        EXPECT_EQ(m.Served(2), m.Expected(16, {{7, 2047}, {8, 2046}}));
        // Other pages of block 0, other blocks and reads are the image's.
        for (auto [blk, p] : {std::pair<u32, u32>{0, 0}, {0, 62}, {7, 63}}) {
            const auto a = m.bench.PageData(blk, p);
            EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
            EXPECT_EQ(a.data[2], m.bench.ImagePage(blk, p));
        }
        // The read side answers with the plain image even for the page where PageData serves the
        // table.
        EXPECT_EQ(m.bench.PageDataRead(0, kLastPage), m.bench.ImagePage(0, kLastPage));
    }
}

// The table needs 4 + 4 * R bytes of the 2048-byte main area. R = 510 takes 2044 and is accepted;
// R = 511 takes exactly 2048 and is already refused, while the scheme is created and before any
// bad block is known.
TEST(MonahansTable, TableRegionLimitOfTheMainArea) {
    {
        Monahans ok(Bytes8(), {.reserved = 510});
        ok.Make({{{3}, {}, {}, {}}});
        EXPECT_EQ(ok.Served(0), ok.Expected(510, {{3, 2047}}));
    }
    Monahans over(Bytes8(), {.reserved = 511});
    const auto e = CaughtHostError([&] { over.bench.Create(kId); });
    EXPECT_EQ(e.message, "No Enough space for the BB table\n");
}

TEST(MonahansSpare, SectorCodesOnlyWithSpareAreaOn) {
    for (Geometry g : {Bytes8(), Words16()}) {
        SCOPED_TRACE(int(g.width));
        for (int spare : {-1, 0, 1, 3}) {
            Monahans m(g, {.spare = spare});
            auto& s = m.Make({{{9}, {}, {}, {}}});
            // Any value above 0 turns the codes on, so 3 counts as well as 1.
            EXPECT_EQ(s.UpdateEcc(), spare > 0);
            EXPECT_EQ(m.Served(0), m.Expected(16, {{9, 2047}}, spare > 0 ? Spare::Monahans : Spare::Image)) << spare;
        }
    }
    // Sectors of zeros carry the zero code (sector 0 holds the table): a spare
    // of 0x5A shows where the codes go.
    Monahans m(Bytes8(), {.spare = 1});
    // The image page is changed before Make, so that the served table page is built on these
    // bytes.
    u8* image = m.bench.ImagePage(0, kLastPage);
    std::fill(image, image + 2048, 0x00);
    std::fill(image + 2048, image + 2112, 0x5A);
    m.Make();
    const Bytes page = m.Served(3);
    // The codes fill the last 24 of the 64 spare bytes, 6 for each of the 4 sectors. The 40 bytes
    // before them must come through from the image.
    EXPECT_EQ(Bytes(page.begin() + 2048, page.begin() + 2088), Bytes(40, 0x5A));
    EXPECT_EQ(page, m.Expected(16, {}, Spare::Monahans));
    // Sector 0's code sits at 2088-2093, so the 18 bytes from 2094 belong to sectors 1 to 3, which
    // are all zeros.
    EXPECT_EQ(Bytes(page.begin() + 2094, page.end()), Bytes(18, 0x00));
}

TEST(MonahansForceFill, PagesBelowTheTableStayErased) {
    for (int force : {-1, 0, 1, 2}) {
        Monahans m(Bytes8(), {.force = force});
        auto& s = m.Make();
        // Only the exact value 1 switches the filling on; 2 leaves it off, unlike the spare area
        // setting, where 3 still counts.
        EXPECT_EQ(s.ForceFF(), force == 1);
        for (u32 p = 0; p < kLastPage; ++p) {
            const auto a = m.bench.PageData(0, p);
            EXPECT_EQ(a.mode, DATA_MODE_IMAGE);
            // With 64 pages a block the forced range is 40 to 62. The mode stays DATA_MODE_IMAGE,
            // and a null pointer for each socket marks a page without data.
            const bool erased = force == 1 && p >= 40;
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(a.data[i], erased ? nullptr : m.bench.ImagePage(0, p)) << force << " page " << p;
        }
        EXPECT_EQ(m.Served(1), m.Expected(16, {}));
        // The same page range in block 1 keeps its image data: the filling concerns block 0 alone.
        EXPECT_EQ(m.bench.PageData(1, 50).data[0], m.bench.ImagePage(1, 50));
    }
}

TEST(MonahansForceFill, ShortBlocksStillCarryTheTable) {
    Geometry g = Bytes8();
    g.pagesPerBlock = 16;
    Monahans m(g, {.force = 1});
    m.Make({{{4}, {}, {}, {}}});
    EXPECT_EQ(m.Served(0, 15), m.Expected(16, {{4, 2047}}, Spare::Image, 15));
    // All 15 pages below the table are forced here, though none reaches number 40: the start of
    // the range depends on the block's page count.
    for (u32 p = 0; p < 15; ++p) EXPECT_EQ(m.bench.PageData(0, p).data[0], nullptr) << p;
}

TEST(MonahansArea, LastReservedBlocksDeselectedAndTheTopBlockSetting) {
    {
        // Without the setting the image's blocks reach 2028: an area from 2048.
        Monahans whole(Bytes8(), {.reserved = 20});
        EXPECT_EQ(whole.Make().NumBlocksProgGet(), 2028u);
    }
    Geometry g = Bytes8();
    g.imgBlocks = 100;
    // R = 20 with the setting at 1000 puts the area at 980-999, well above the 100 image blocks.
    Monahans m(g, {.reserved = 20, .next = 1000});
    m.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
    auto& s = m.Make({{{5, 999}, {}, {}, {}}});
    EXPECT_EQ(s.ReservedNext(), 1000u);
    EXPECT_EQ(s.NumBlocksProgGet(), 100u);
    EXPECT_EQ(s.NumBlocksReadGet(), 100u);
    // The deselected area follows R and the device, not the setting.
    EXPECT_TRUE(m.bench.Host().Selected(SECTOR_LIST_PROGRAM, 2027));
    for (u32 b = 2028; b < 2048; ++b) EXPECT_FALSE(m.bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
    EXPECT_TRUE(m.bench.Host().Selected(SECTOR_LIST_PROGRAM, 999));
    // Deselecting the 20 blocks must reach the host as one update, not one for each block.
    EXPECT_EQ(m.bench.Host().SelectionUpdates(), 1u);
    // Block 5 ranks first and would take 999, but 999 is bad itself, so the next one down, 998, is
    // used.
    EXPECT_EQ(m.bench.Translate(5)[0], 998u);
    EXPECT_EQ(m.Served(0), m.Expected(20, {{5, 998}, {999, 0xFFFF}}));
}

TEST(MonahansArea, ATopBlockPastTheDeviceStopsItsTranslation) {
    // The setting is one past the top block, so replacements start at 2049: block 5 gets 2049, 6
    // gets 2048 and 7 gets 2047. Only the last exists on a 2048-block device. Power-up still
    // succeeds, and the error comes when block 5 is translated.
    Monahans m(Bytes8(), {.next = 2050});
    m.Make({{{5, 6, 7}, {}, {}, {}}});
    EXPECT_EQ(m.bench.Translate(7)[0], 2047u);
    const auto e = CaughtHostError([&] { m.bench.Translate(5); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, kFile);
}

TEST(MonahansRejection, MoreBadBlocksThanReservedRejectThatSocketOnly) {
    Monahans m(Bytes8(), {.reserved = 3});
    // Socket index 0 has exactly 3 bad blocks and is still accepted; index 1 has 4 and is
    // rejected. The log calls index 1 DUT3, while the fail record gives it as mask 0x2.
    m.Make({{{5, 6, 7}, {5, 6, 7, 8}, {}, {9}}});
    EXPECT_EQ(m.bench.LogLines("Found too many"),
              (std::vector<std::string>{"Found too many bad blocks: 4, on DUT3, max allowed is 3 \n"}));
    ASSERT_EQ(m.bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(m.bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x2, 0, 1}));
    EXPECT_EQ(m.Served(0), m.Expected(3, {{5, 2047}, {6, 2046}, {7, 2045}}));
    // A rejected socket has no relocation left: its listed blocks translate to themselves.
    for (u32 blk : {5u, 6u, 7u, 8u}) EXPECT_EQ(m.bench.Translate(blk)[1], blk);
    EXPECT_EQ(m.bench.Translate(9)[3], 2047u);
    // The last socket left rejected: the power-up answers 1.
    m.bench.Host().ScriptDutFailAnswers({0});
    EXPECT_EQ(m.bench.PowerUp({{{1, 2, 3, 4}, {}, {}, {}}}).badBlocksRead, 1u);
    EXPECT_EQ(m.bench.Translate(1)[0], 1u);
}

TEST(MonahansPageData, OutOfRangeIsErrorForty) {
    Monahans m;
    m.Make();
    // With 16 of 2048 blocks reserved, 2032 is the first block past the served range; 64 is the
    // first page past the end of a block.
    for (auto [blk, page] : {std::pair<u32, u32>{2032, 0}, {0, 64}}) {
        const auto e = CaughtHostError([&] { m.bench.PageData(blk, page); });
        EXPECT_EQ(e.code, ERR_PAGE_RANGE) << blk << " " << page;
        EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(e.message, "");
    }
}

struct Refusal {
    const char* what;
    Geometry geometry;
    Settings settings;
    const char* message;
    // Set for the case whose refusal comes from a failed allocation instead of from its geometry
    // or settings.
    bool noMemory = false;
};

TEST(MonahansRefusals, InitializeStopsBeforeTheListsChange) {
    Geometry thisDevice;  // a 128-byte spare area
    Geometry small8 = Bytes8();
    small8.mainWords = 512;
    small8.spareWords = 16;
    Geometry img100 = Bytes8();
    img100.imgBlocks = 100;
    const char* large = "Only Large page devices supportted by this BBM now";
    const char* next = "the value of 'MON: Next Block of Reserved Area' is over range!";
    const Refusal cases[] = {
        {"this device", thisDevice, {}, large},
        {"a 16-byte spare area", small8, {}, large},
        {"no reserve given", Bytes8(), {.reserved = -1}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"more than the device", Bytes8(), {.reserved = 2049},
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"an area over the programmed blocks", img100, {.reserved = 16, .next = 115}, next},
        {"a top block below the area", Bytes8(), {.reserved = 16, .next = 15}, next},
        {"no memory", Bytes8(), {}, "No Enough memory allocated\n", true},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        Monahans m(c.geometry, c.settings);
        // The third allocation fails, so earlier ones have succeeded and must be released by the
        // Destroy below.
        if (c.noMemory) m.bench.Host().FailAllocAt(3);
        m.bench.Host().SelectAll(SECTOR_LIST_PROGRAM, true);
        const auto e = CaughtHostError([&] { m.bench.Create(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, kFile);
        // The memory case is left out: nothing is claimed here about selection updates made before
        // the allocation fails.
        if (!c.noMemory) {
            EXPECT_EQ(m.bench.Host().SelectionUpdates(), 0u);
        }
        // Destroy has to work after a Create that threw, and must leave no allocation behind.
        m.bench.Destroy();
        EXPECT_EQ(m.bench.Host().LiveAllocations(), 0u);
    }
    // An area just above the programmed blocks is taken.
    Monahans edge(img100, {.reserved = 16, .next = 116});
    // The area must start at or above the programmed block count: 116 - 16 = 100 clears image
    // blocks 0-99, while 115 - 16 = 99 in the cases above would overlap the last one.
    EXPECT_EQ(testsupport::HostErrorOf([&] { edge.Make(); }).message, "");
}

TEST(MonahansLifecycle, ConsoleLinesAndNothingLeft) {
    Monahans m(Bytes8(), {.reserved = 12, .spare = 1});
    sim::console::Clear();
    m.Make({{{4}, {}, {}, {}}});
    const std::string text = sim::console::Text();
    EXPECT_NE(text.find("BBMgr_Monahans::Initialize () m_dev_word_size = #1Byte\n"), std::string::npos);
    EXPECT_NE(text.find("Number of Reserved blocks=#12\n"), std::string::npos);
    EXPECT_NE(text.find("Need to Update ECC field\n"), std::string::npos);
    EXPECT_EQ(m.bench.MarkOffset(), 0u);
    EXPECT_EQ(m.bench.Scheme().QueryExpOnChipECCState(0), 0);
    EXPECT_EQ(m.bench.Scheme().BB_QueryStyle(), 0u);
    schemebench::ExpectDestroyedCleanly(m.bench, "BBMgr_Monahans: dtor\nBadBlockMgr: dtor\n");
}

// Through the engine: four sockets of a 2048 + 64-byte device with their
// own bad blocks, the sector codes and the forced-erased pages on.
void ProgramAndCheckEachSocket(rig::DeviceSpec spec) {
    // The area is blocks 120-127. This function returns void because the ASSERT macros need it; a
    // failed one leaves only this call, so the other bus width still runs.
    constexpr u32 kBlocks = 128, kReserved = 8, kImageBlocks = 16;
    rig::EngineRig r(spec);
    const Layout layout{2048, 64, r.spec.geometry.busWidth / 8u};
    r.host.SetSetting("Bad block handling type", kId);
    r.host.SetSetting("MON: Number of Reserved blocks", kReserved);
    r.host.SetSetting("Spare area", 1);
    r.host.SetSetting("MON: Force filling FF to reserved bad block tables", 1);
    // Spare word 0 erased: the image carries no bad block mark.
    const Bytes image = r.MakeImage(kImageBlocks, [](u32 b, u32 p, u32 x) {
        // The last term keeps the pattern from repeating every 256 bytes, which x * 13 alone would
        // do in a byte.
        return x == 2048 || x == 2049 ? u8(0xFF) : u8(b * 31 + p * 7 + x * 13 + (x >> 8));
    });
    r.host.SetImage(image);
    // The lists cover no bad blocks, a bad top block (5 skips 127 and gets 126), a bad block
    // beyond the image (60), and two bad blocks inside the area (121, 122).
    const std::set<u32> bad[4] = {{}, {5, 127}, {3, 9, 60}, {2, 121, 122, 15}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    // The engine works on a copy, so the comparisons below still have an untouched image.
    Bytes buf = image;
    ImagePageInfo window = rig::EngineRig::Window(buf, 0, 0, kImageBlocks);
    ASSERT_EQ(e->Program(window), 0u);
    // Verify must pass although the table page and the forced pages on the device differ from the
    // image.
    ASSERT_EQ(e->Verify(window), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());

    const u32 pageBytes = r.PageBytes();
    auto imagePage = [&](u32 blk, u32 p) { return image.data() + (size_t(blk) * 64 + p) * pageBytes; };
    const Bytes erased(pageBytes, 0xFF);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("socket index " + std::to_string(i));
        // Pages are read back by physical block, past the scheme's translation, so a wrong
        // relocation can't hide itself.
        EXPECT_EQ(r.ReadPage(i, 0, 63), monahansmodel::TablePage(imagePage(0, 63), layout, kReserved,
                                                                  monahansmodel::Entries(bad[i], kBlocks, kReserved),
                                                                  Spare::Monahans));
        for (u32 log = 0; log < kImageBlocks; ++log) {
            const u32 phys = bad[i].count(log) ? monahansmodel::FromTop(bad[i], log, kBlocks) : log;
            // Page 63 of block 0 is left out because it holds the table checked above.
            for (u32 p = 0; p < (log == 0 ? 63u : 64u); ++p) {
                const Bytes want = log == 0 && p >= 40 ? erased : Bytes(imagePage(log, p), imagePage(log, p) + pageBytes);
                ASSERT_EQ(r.ReadPage(i, phys, p), want) << "logical " << log << " page " << p;
            }
        }
    }
}

TEST(MonahansEngine, EachSocketsTablePageAndRelocatedBlocks) {
    {
        SCOPED_TRACE("8-bit bus");
        ProgramAndCheckEachSocket(rig::Large8(128, 64));
    }
    SCOPED_TRACE("16-bit bus");
    ProgramAndCheckEachSocket(rig::Large16(128, 64));
}
}  // namespace
