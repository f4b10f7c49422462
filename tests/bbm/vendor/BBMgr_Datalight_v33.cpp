// Schemes "Datalight FlashFX Pro 3.3" and "FlashFX Pro 3.3 with BCM5892":
// the reserve and the program list, the header blocks and replacements in
// the header's slots with its fields and CRC-32, the refusals, the header
// pages over the image pages on both buses and across two pages, and the
// BCM5892 signature and codes in the header pages' spare area.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SchemeBench.h"
#include "SchemeLifecycle.h"
#include "codes/NANDCalcSwEcc.h"
#include "sim/ose/Console.h"
#include "vendor/BBMgr_Datalight_v33.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

using Bytes = std::vector<u8>;
constexpr u32 kV33 = 0xce, kBcm = 0xd0;
constexpr u32 kN = 2048;

Geometry Device(u32 imgBlocks = kN, u8 width = 8, u32 mainBytes = 2048, u32 spareBytes = 64) {
    Geometry g;
    g.devBlocks = kN;
    g.imgBlocks = imgBlocks;
    g.pagesPerBlock = 4;
    g.mainWords = mainBytes * 8 / width;
    g.spareWords = spareBytes * 8 / width;
    g.width = width;
    return g;
}

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// A bit-serial IEEE CRC-32.
u32 ModelCrc(Bytes data) {
    u32 crc = 0xFFFFFFFFu;
    for (u8 b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    return ~crc;
}

// The header of DUT dut in 8-bit order.
Bytes HeaderOf(SchemeBench& bench, int dut) {
    const auto& s = bench.SchemeAs<BBMgrDatalight_v33>();
    Bytes h(s.Header(dut), s.Header(dut) + s.HeaderBytes());
    if (bench.Geo().width == 16)
        for (size_t k = 0; k + 1 < h.size(); k += 2) std::swap(h[k], h[k + 1]);
    return h;
}

struct SlotCase {
    const char* name;
    std::vector<u32> bad;
    u32 hdr, next;
    std::vector<std::pair<u32, u32>> slots;  // {slot k, value} not free
    std::vector<std::pair<u32, u32>> replacements;
};

class V33Slots : public ::testing::TestWithParam<SlotCase> {};

}  // namespace

TEST(DatalightV33, ReserveProgramListAndLines) {
    schemebench::ExpectRegisteredAs(kV33, "Datalight FlashFX Pro 3.3");
    schemebench::ExpectRegisteredAs(kBcm, "FlashFX Pro 3.3 with BCM5892");
    {
        SchemeBench bench(Device());
        bench.Host().SetSetting("Serial Number", 0x1234);
        sim::console::Clear();
        BadBlockMgr& s = bench.Create(kV33);
        EXPECT_NE(sim::console::Text().find("m_blk_bad_max = 0x30 m_ReservedAreaBlocks = 0x32\nSerial Number = 0x1234\n"),
                  std::string::npos);
        EXPECT_EQ(s.NumBlocksProgGet(), kN);
        for (u32 b : {2000u, 2045u, 2047u}) EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;
        EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2046));
        EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 1999));
        std::string text;
        for (const std::string& l : bench.LogSince(1)) text += l;
        EXPECT_EQ(text,
                  "Please note the blocks from #2000 to #2047 of data file will be truncated as this is bad block "
                  "reserved area!\nPlease NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
    }
    // "BB: max allowed" below N replaces the reserve; the image ends early.
    SchemeBench bench(Device(kN - 10));
    bench.Host().SetSetting("BB: max allowed", 100);
    bench.Create(kV33);
    std::string text;
    for (const std::string& l : bench.LogSince(1)) text += l;
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "WARNNING!!!!Only #2038 blocks had been supported by the algo while this chips has #2048 blocks, "
              "Please note the block#2036th within your data file have to be empty, otherwise this BBM CANNOT work "
              "properly!\n");
    EXPECT_NE(text.find("from #1948 to #2047"), std::string::npos);
    EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2036));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 2037));
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 1948));
    EXPECT_EQ(bench.SchemeAs<BBMgrDatalight_v33>().HeaderBytes(), 102u * 4 + 48);
}

TEST(DatalightV33, MaxAllowedAtOrAboveTheDeviceIgnored) {
    SchemeBench bench(Device());
    bench.Host().SetSetting("BB: max allowed", kN);
    bench.Create(kV33);
    EXPECT_EQ(bench.SchemeAs<BBMgrDatalight_v33>().HeaderBytes(), 50u * 4 + 48);
}

TEST_P(V33Slots, HeaderFieldsSlotsAndCrc) {
    const SlotCase& c = GetParam();
    SchemeBench bench(Device());
    bench.Host().SetSetting("Serial Number", 0xA5A5);
    bench.Create(kV33);
    ASSERT_EQ(bench.PowerUp({c.bad, {}, {}, {}}).badBlocksRead, 0u);
    EXPECT_TRUE(bench.Host().DutFails().empty());
    const auto& s = bench.SchemeAs<BBMgrDatalight_v33>();
    EXPECT_EQ(s.HeaderBlock(0), c.hdr);
    EXPECT_EQ(s.HeaderBlockNext(0), c.next);
    const Bytes h = HeaderOf(bench, 0);
    ASSERT_EQ(h.size(), 248u);
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 8), (Bytes{'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    const std::vector<std::pair<u32, u32>> words = {{8, 0xA5A5}, {12, 12},   {16, 4 | 11 << 16}, {20, 50},
                                                   {24, 1998}, {28, 50},  {32, 1},            {36, c.next},
                                                   {40, 0}};
    for (const auto& [at, v] : words) EXPECT_EQ(Le32(&h[at]), v) << at;
    std::vector<u32> slots(51, 0xFFFFFFFFu);
    for (const auto& [k, v] : c.slots) slots[k] = v;
    for (u32 k = 1; k <= 50; ++k) EXPECT_EQ(Le32(&h[44 + 4 * k]), slots[k]) << "slot " << k;
    Bytes zeroed = h;
    for (size_t k = 44; k < 48; ++k) zeroed.at(k) = 0;
    EXPECT_EQ(Le32(&h[44]), ModelCrc(zeroed));
    for (const auto& [bad, repl] : c.replacements)
        EXPECT_EQ(bench.Translate(bad), (std::array<u32, 4>{repl, bad, bad, bad})) << bad;
    EXPECT_EQ(bench.Translate(kN - 2), (std::array<u32, 4>{c.hdr, 2046, 2046, 2046}));
    // The clean sockets' headers.
    EXPECT_EQ(Le32(&HeaderOf(bench, 3)[48]), 0x100007FFu);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, V33Slots,
    ::testing::Values(SlotCase{"Clean", {}, 2046, 2047, {{1, 0x100007FF}, {2, 0x100007FE}}, {}},
                      SlotCase{"TopBad", {2047}, 2045, 2046, {{1, 2047}, {2, 0x100007FE}, {3, 0x100007FD}}, {}},
                      SlotCase{"ImageBlock", {100}, 2046, 2047, {{1, 0x100007FF}, {2, 0x100007FE}, {3, 100}},
                               {{100, 2045}}},
                      // 2044 keeps itself; 200's candidate steps past it.
                      SlotCase{"PastAReservedBadBlock",
                               {100, 200, 2044},
                               2046,
                               2047,
                               {{1, 0x100007FF}, {2, 0x100007FE}, {3, 100}, {4, 2044}, {5, 200}},
                               {{100, 2045}, {200, 2043}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals by socket, each with its DUT index: no next header block above
// the reserve's first block, no header block in the reserve, and (the
// reserve's last two blocks taken) a replacement that would be an image
// block.
TEST(DatalightV33, Refusals) {
    std::vector<u32> noNext, noHdr{2000}, noRepl;
    for (u32 b = 2000; b <= 2047; ++b) noNext.push_back(b);
    for (u32 b = 2002; b <= 2047; ++b) noHdr.push_back(b);
    for (u32 b = 1; b <= 47; ++b) noRepl.push_back(b);
    SchemeBench bench(Device());
    bench.Create(kV33);
    ASSERT_EQ(bench.PowerUp({noNext, noHdr, noRepl, {5}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("FAILED"),
              (std::vector<std::string>{"FAILED to found m_HeaderPhyBlockNext at dut0",
                                        "FAILED to found m_HeaderPhyBlock at dut1",
                                        "FAILED to found replacement block at dut2"}));
    EXPECT_EQ(bench.Host().DutFails(),
              (std::vector<sim::DutFailRecord>{{READ, 1, 0, 1}, {READ, 2, 0, 1}, {READ, 4, 0, 1}}));
    EXPECT_EQ(bench.Translate(5)[3], 2045u);
}

// The header over page 0's main area (the image's spare kept), the other
// pages the image's; on a 16-bit bus the header's byte pairs stand exchanged.
TEST(DatalightV33, HeaderPageOverTheImagePage) {
    for (u8 width : {8, 16}) {
        SCOPED_TRACE(width);
        SchemeBench bench(Device(60, width));
        bench.SetPatternImage(60);
        bench.Create(kV33);
        bench.PowerUp({});
        const schemebench::PageAnswer a = bench.PageData(58, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        const auto& s = bench.SchemeAs<BBMgrDatalight_v33>();
        Bytes expected(bench.ImagePage(58, 0), bench.ImagePage(58, 0) + 2112);
        std::fill_n(expected.begin(), 2048, 0xFF);
        std::copy_n(s.Header(2), 248, expected.begin());
        EXPECT_EQ(Bytes(a.data[2], a.data[2] + 2112), expected);
        EXPECT_EQ(Bytes(s.Header(2), s.Header(2) + 2)[0], width == 8 ? 'd' : 'B');
        EXPECT_EQ(bench.PageData(58, 1).data[0], bench.ImagePage(58, 1));
        EXPECT_EQ(bench.PageData(57, 0).data[1], bench.ImagePage(57, 0));
    }
}

// 8192 blocks of 512-byte pages: 194 slots, 824 header bytes over pages 0
// and 1.
TEST(DatalightV33, HeaderAcrossTwoPages) {
    Geometry g = Device(60, 8, 512, 16);
    g.devBlocks = 8192;
    SchemeBench bench(g);
    bench.SetPatternImage(60);
    bench.Create(kV33);
    bench.PowerUp({});
    const auto& s = bench.SchemeAs<BBMgrDatalight_v33>();
    ASSERT_EQ(s.HeaderBytes(), 824u);
    const schemebench::PageAnswer p1 = bench.PageData(58, 1);
    ASSERT_EQ(p1.mode, DATA_MODE_BUFFERS);
    Bytes expected(512, 0xFF);
    std::copy(s.Header(0) + 512, s.Header(0) + 824, expected.begin());
    EXPECT_EQ(Bytes(p1.data[0], p1.data[0] + 512), expected);
    EXPECT_EQ(Bytes(p1.data[0] + 512, p1.data[0] + 528), Bytes(bench.ImagePage(58, 1) + 512, bench.ImagePage(58, 1) + 528));
    EXPECT_EQ(bench.PageData(58, 2).mode, DATA_MODE_IMAGE);
    schemebench::ExpectDestroyedCleanly(bench, "BBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n");
}

// The header page's spare in 8-bit order: status and signature by page
// size, each chunk's code complemented from the ECC offset, then the code of
// the spare bytes before it.
TEST(DatalightV33Bcm5892, HeaderPageSpare) {
    const struct {
        u32 main, spare;
        u8 width;
        u32 offset;
        u32 covered;
    } cases[] = {{2048, 64, 16, 32, 32}, {2048, 64, 8, 32, 32}, {512, 16, 8, 8, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.main) + " x" + std::to_string(c.width));
        SchemeBench bench(Device(60, c.width, c.main, c.spare));
        bench.SetPatternImage(60);
        bench.Create(kBcm);
        bench.PowerUp({});
        Bytes page(bench.PageData(58, 0).data[1], bench.PageData(58, 0).data[1] + c.main + c.spare);
        if (c.width == 16)
            for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
        const u8* sp = page.data() + c.main;
        const Bytes sig{0x42, 0x64, 0xD9, 0x12};
        if (c.main == 512) {
            EXPECT_EQ(Bytes(sp, sp + 4), sig);
            EXPECT_EQ(sp[4], 0x0F);
        } else {
            EXPECT_EQ(sp[1], 0x0F);
            EXPECT_EQ(Bytes(sp + 2, sp + 6), sig);
        }
        for (u32 k = 0; k < c.main / 512; ++k) {
            const u32 e = ~NANDCalcSwEcc(page.data() + 512 * k, 512);
            EXPECT_EQ(Bytes(sp + c.offset + 3 * k, sp + c.offset + 3 * k + 3), (Bytes{u8(e), u8(e >> 8), u8(e >> 16)}));
        }
        Bytes block(512, 0xFF);
        std::copy(sp, sp + c.covered, block.begin());
        const u32 e = ~NANDCalcSwEcc(block.data(), 512);
        const u32 at = c.offset + 3 * (c.main / 512);
        EXPECT_EQ(sp[at], u8(e));
        EXPECT_EQ(sp[at + 1], u8(((e >> 16) & 0x0F) * 16 + ((e >> 8) & 0xFF) / 16));
        EXPECT_EQ(bench.PageData(58, 1).mode, DATA_MODE_IMAGE);
    }
}

TEST(DatalightV33Bcm5892, EccOffsetSettingAndPageSizes) {
    {
        SchemeBench bench(Device());
        bench.Host().SetSetting("ECC store from", 52);
        bench.Create(kBcm);
        EXPECT_EQ(bench.LogLines("ECC"),
                  (std::vector<std::string>{"WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n",
                                            "ECC result store from #32 byte of spare area, 0 based.\n"}));
    }
    {
        SchemeBench bench(Device());
        bench.Host().SetSetting("ECC store from", 40);
        bench.Create(kBcm);
        EXPECT_EQ(bench.LogLines("ECC"),
                  std::vector<std::string>{"ECC result store from #40 byte of spare area, 0 based.\n"});
    }
    SchemeBench bench(Device(60, 16, 4096, 128));
    bench.SetPatternImage(60);
    sim::console::Clear();
    bench.Create(kBcm);
    EXPECT_NE(sim::console::Text().find("BBMgrDatalight_v33_BCM5892 construct\nBBMgrDatalight_v33_BCM5892 Initialize()\n"),
              std::string::npos);
    bench.PowerUp({});
    const sim::HostError e = CaughtHostError([&] { bench.PageData(58, 0); });
    EXPECT_EQ(e.code, u32(ERR_RUNTIME));
    EXPECT_EQ(e.message, "Page size note supported yet!\n");
    EXPECT_EQ(bench.PageData(58, 1).mode, DATA_MODE_IMAGE);
    schemebench::ExpectDestroyedCleanly(
        bench, "BBMgrDatalight_v33_BCM5892 Destruct()\nBBMgrDatalight_v33: dtor\nBadBlockMgr: dtor\n");
}
