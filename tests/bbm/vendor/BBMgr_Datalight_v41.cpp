// Schemes "Datalight FlashFX Pro 4.1" and "FlashFX Pro 4.1 with OMAP": the
// BMP page's spare area (status byte in the buffer's order, the two ECC
// copies in 8-bit order, stopped where the copies would overlap or leave the
// spare area) under the settings, on both buses; the OMAP spare byte, ECC
// offset check and on-chip ECC answers; creation through the registry for
// part of a device; console texts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "FlashFxModel.h"
#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"
#include "vendor/FlashFxBmpScheme.h"

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using namespace flashfxmodel;

namespace {

constexpr u32 kV41 = 0xd2, kOmap = 0xd4;
constexpr u32 kN = 2048, kR = 48, kMain = 2048, kSpare = 64, kPages = 4;

Geometry Device(u8 width = 16) {
    Geometry g;
    g.devBlocks = kN;
    g.imgBlocks = 60;
    g.pagesPerBlock = kPages;
    g.mainWords = kMain * 8 / width;
    g.spareWords = kSpare * 8 / width;
    g.width = width;
    return g;
}

// BMP copy `copy` of DUT 0 as served, with bad block 5 on it.
struct Served {
    Served(u32 id, const std::vector<std::pair<std::string, u32>>& settings, u8 width = 16) : bench(Device(width)) {
        for (const auto& [name, value] : settings) bench.Host().SetSetting(name, value);
        bench.SetPatternImage(60);
        bench.Create(id);
        bench.PowerUp(BadLists{{{5}, {}, {}, {}}});
    }
    Bytes Page(u32 copy) {
        const u32 l = bench.SchemeAs<FlashFxBmpScheme>().BmpLogicalBlock();
        const schemebench::PageAnswer a = bench.PageData(l + copy, 0);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[0], a.data[0] + kMain + kSpare);
    }
    static Bytes V3Page(u32 copy, bool x16) {
        return ModelPage(kN, kR, kMain, kSpare, kPages, x16, copy,
                         Map(kMain, {{0, kBmp}, {1, kBmp}, {2, Repl(5)}}));
    }
    SchemeBench bench;
};

struct SpareCase {
    const char* name;
    std::vector<std::pair<std::string, u32>> settings;
    int status;                                       // spare byte of 0x0F in buffer order, -1 none
    std::vector<std::pair<u32, u32>> codes;           // {spare offset, chunk}
    std::vector<std::string> lines;
};

class V41Spare : public ::testing::TestWithParam<SpareCase> {};

}  // namespace

TEST(DatalightV41, Registered) {
    schemebench::ExpectRegisteredAs(kV41, "Datalight FlashFX Pro 4.1");
    schemebench::ExpectRegisteredAs(kOmap, "FlashFX Pro 4.1 with OMAP");
}

// On a 16-bit bus the status byte lands at the exchanged position (6 for
// the default 7) of the 8-bit order the codes are placed in; on an 8-bit bus
// both orders are one.
TEST_P(V41Spare, PageOnBothBuses) {
    const SpareCase& c = GetParam();
    for (u8 width : {16, 8}) {
        SCOPED_TRACE(width);
        Served t(kV41, c.settings, width);
        const bool x16 = width == 16;
        for (u32 copy : {0u, 1u}) {
            const Bytes expected = WithV41Spare(Served::V3Page(copy, x16), kMain, x16, c.status, c.codes);
            EXPECT_EQ(t.Page(copy), expected) << copy;
            EXPECT_EQ(t.Page(copy), expected) << "asked again";
        }
        std::vector<std::string> lines = t.bench.LogLines("of spare area");
        EXPECT_EQ(lines, c.lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, V41Spare,
    ::testing::Values(
        // 4 bytes between the copies: chunk 0 alone.
        SpareCase{"Defaults",
                  {},
                  7,
                  {{12, 0}, {8, 0}},
                  {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based.\n",
                   "Block Status is stored at #7th byte of spare area, 0 based. will be updated\n"}},
        SpareCase{"AllFourChunks",
                  {{"ECC1 store from", 0}, {"ECC2 store from", 32}},
                  31,
                  {{0, 0}, {3, 1}, {6, 2}, {9, 3}, {32, 0}, {35, 1}, {38, 2}, {41, 3}},
                  {"Two copies of ECC result stored from #0 and #32 of spare area, 0 based.\n",
                   "Block Status is stored at #31th byte of spare area, 0 based. will be updated\n"}},
        // 62 > S - 3: ignored; 61 fits, its copies run to the spare's end.
        SpareCase{"OffsetsPastTheSpareIgnored",
                  {{"ECC1 store from", 61}, {"ECC2 store from", 62}, {"Block Status Position", 40}},
                  40,
                  {{61, 0}, {8, 0}, {11, 1}, {14, 2}, {17, 3}},
                  {"Two copies of ECC result stored from #61 and #8 of spare area, 0 based.\n",
                   "Block Status is stored at #40th byte of spare area, 0 based. will be updated\n"}},
        SpareCase{"SecondCopyAtZeroHasNoStatus",
                  {{"ECC2 store from", 0}},
                  -1,
                  {{12, 0}, {15, 1}, {18, 2}, {21, 3}, {0, 0}, {3, 1}, {6, 2}, {9, 3}},
                  {"Two copies of ECC result stored from #12 and #0 of spare area, 0 based.\n"}},
        SpareCase{"StatusPastTheSpare",
                  {{"Block Status Position", 64}},
                  -1,
                  {{12, 0}, {8, 0}},
                  {"Two copies of ECC result stored from #12 and #8 of spare area, 0 based.\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The device's own ECC, or no header ECC: the pages of FlashFX Pro 3.0.
TEST(DatalightV41, NoSoftwareEccLeavesThePro30Page) {
    for (const char* setting : {"Hardware ECC", "FlashFX: Header ECC"}) {
        SCOPED_TRACE(setting);
        Served t(kV41, {{setting, std::string(setting) == "Hardware ECC" ? 1u : 0u}});
        EXPECT_EQ(t.Page(0), Served::V3Page(0, true));
        EXPECT_EQ(t.Page(1), Served::V3Page(1, true));
    }
}

// Created through the registry for the last 512 blocks of a device, as a
// composite does: its numbering starts at that part's first block.
TEST(DatalightV41, PartOfADeviceThroughTheRegistry) {
    SchemeBench bench(Device());
    BB_SCHEME_PARAMS params = bench.Params();
    params.dev_blocks = params.img_blocks = 512;
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(kV41), &fn));
    BadBlockMgr* s = nullptr;
    sim::console::Clear();
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(fn, &params, &s));
    EXPECT_EQ(sim::console::Text(), "BBMgrDatalight_v41 construct\n");
    s->Initialize();
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 500));  // R = 12
    s->NewDevicesNotify();
    s->ReportBadBlock(1, 7);
    s->ReportBadBlock(1, 511);
    EXPECT_EQ(s->BadBlocksReadNotify(), 0u);
    u32 phys[4];
    s->BlockNumTranslate(7, phys);
    EXPECT_EQ(phys[0], 508u);  // past the bad 511 and the pair 509/510
    s->BlockNumTranslate(500, phys);
    EXPECT_EQ(phys[0], 509u);
    EXPECT_EQ(phys[1], 510u);
    sim::console::Clear();
    s->DeleteObj();
    EXPECT_EQ(sim::console::Text(), "BBMgrDatalight_v41 Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
}

// Spare byte 3 of the 8-bit order cleared (buffer byte 2 on a 16-bit bus),
// nothing else changed.
TEST(DatalightV41Omap, SpareByteThreeCleared) {
    for (u8 width : {16, 8}) {
        SCOPED_TRACE(width);
        Served t(kOmap, {}, width);
        for (u32 copy : {0u, 1u}) {
            Bytes expected = Served::V3Page(copy, width == 16);
            expected[kMain + (width == 16 ? 2 : 3)] = 0x00;
            EXPECT_EQ(t.Page(copy), expected);
        }
    }
}

TEST(DatalightV41Omap, OnChipEccByLogicalBlock) {
    const struct {
        bool set;
        u32 count;
        std::vector<std::pair<int, u8>> answers;
    } cases[] = {
        {false, 0, {{0, 0}, {3, 0}, {4, 15}, {1999, 15}}},
        {true, 10, {{9, 0}, {10, 15}}},
        {true, 0, {{0, 15}}},
    };
    for (const auto& c : cases) {
        SchemeBench bench(Device());
        if (c.set) bench.Host().SetSetting("OMAP ECC Block Cnt", c.count);
        BadBlockMgr& s = bench.Create(kOmap);
        for (const auto& [blk, state] : c.answers) EXPECT_EQ(s.QueryExpOnChipECCState(blk), state) << blk;
    }
}

// The offset is taken below S - 3 x (M / 512) (52 here), else the default
// stays with a warning naming the largest allowed.
TEST(DatalightV41Omap, EccOffsetSetting) {
    const struct {
        bool set;
        u32 value;
        std::vector<std::string> lines;
    } cases[] = {
        {false, 0, {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
        {true, 51, {"OMAP ECC result store from #51 byte of spare area, 0 based.\n"}},
        {true, 100,
         {"WARNNING! The value 100 of [ECC store from] is invalid, max #51 allowed\n",
          "OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
        {true, 52,
         {"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
          "OMAP ECC result store from #2 byte of spare area, 0 based.\n"}},
    };
    for (const auto& c : cases) {
        SchemeBench bench(Device());
        if (c.set) bench.Host().SetSetting("ECC store from", c.value);
        sim::console::Clear();
        bench.Create(kOmap);
        EXPECT_NE(sim::console::Text().find("BBMgrDatalight_v41_OMAP construct\nBBMgrDatalight_v41_OMAP Initialize()\n"),
                  std::string::npos);
        const size_t first = bench.Host().EventLog().size() - c.lines.size();
        EXPECT_EQ(bench.LogSince(first), c.lines) << c.value;
        schemebench::ExpectDestroyedCleanly(
            bench, "BBMgrDatalight_v41_OMAP Destruct()\nBBMgrDatalight_v3: dtor\nBadBlockMgr: dtor\n");
    }
}
