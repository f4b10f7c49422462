// Scheme Skip_iMX51_2Kpage (0xc5) on the bench: table pages, partitions in
// bytes on list 1, the skip map, refusals.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "SchemeBench.h"
#include "base/BBMgr_Skip_iMX51_2Kpage.h"
#include "codes/ECC_Skip_iMX51_8BYTE.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {
constexpr u32 kId = 0xc5;
constexpr u32 kPage = 2112;
constexpr u32 kUnmapped = 0xFFFFFFFFu;

Geometry Large8(u32 badMax = 40) { return Geometry::Large8(badMax); }

struct Partition {
    u32 start, end, length;
};

// "SMP Partition Number" and the slots' settings in bytes.
void SetPartitions(sim::SimHost& host, const std::vector<Partition>& parts) {
    host.SetSetting("SMP Partition Number", u32(parts.size()));
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string base = "SMP Partition " + std::to_string(k + 1);
        host.SetSetting(base + " Start", parts[k].start);
        host.SetSetting(base + " End", parts[k].end);
        host.SetSetting(base + " Length", parts[k].length);
    }
}

// A table page as the boot ROM reads it, from an independent packing.
Bytes ExpectedPage(const std::set<u32>& bad, bool mirror) {
    Bytes page(kPage, 0xFF);
    for (u32 b : bad) page[b / 4] &= u8(~(3u << (2 * (b % 4))));
    const char* pattern = mirror ? "1tbB" : "Bbt0";
    std::copy(pattern, pattern + 4, page.begin() + 512);
    page[516] = 0x01;
    ECC_Skip_iMX51_8BYTE(page.data(), page.data() + 520);
    return page;
}
// Page data of one block through a window over that block alone.
schemebench::PageAnswer BlockPage(SchemeBench& bench, Bytes& block, u32 blk, u32 page) {
    block.assign(bench.Geo().BlockBytes(), u8(blk));
    ImagePageInfo w = rig::EngineRig::Window(block, blk * bench.Geo().BlockBytes(), blk, 1);
    return bench.PageData(blk, page, w);
}

Bytes PageBytes(const u8* p) { return Bytes(p, p + kPage); }
Bytes Slice(const u8* p, u32 from, u32 n) { return Bytes(p + from, p + from + n); }

class Imx51 : public ::testing::Test {
protected:
    explicit Imx51(Geometry g = Large8()) : bench(g) {}

    BBMgr_Skip_iMX51_2Kpage& Make(const BadLists& bad = {}) {
        SetPartitions(bench.Host(), {});
        bench.Create(kId);
        bench.PowerUp(bad);
        return bench.SchemeAs<BBMgr_Skip_iMX51_2Kpage>();
    }

    SchemeBench bench;
};

// Blocks 0 and 5 bad on one socket, 8 and 10 on another, others clean: each
// socket's pages hold its own table; the Part's codes for the first two.
TEST_F(Imx51, EachSocketsTablePagesWithTheirCodes) {
    const BadLists bad = {{{}, {0, 5}, {8, 10}, {3, 700, 2047}}};
    auto& s = Make(bad);
    for (int i = 0; i < 4; ++i) {
        const std::set<u32> listed(bad[i].begin(), bad[i].end());
        EXPECT_EQ(PageBytes(s.MainPage(i)), ExpectedPage(listed, false)) << "socket index " << i;
        EXPECT_EQ(PageBytes(s.MirrorPage(i)), ExpectedPage(listed, true)) << "socket index " << i;
    }
    EXPECT_EQ(Slice(s.MainPage(0), 520, 8), (Bytes{0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F}));
    EXPECT_EQ(Slice(s.MirrorPage(0), 520, 8), (Bytes{0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}));
    EXPECT_EQ(Slice(s.MainPage(1), 0, 3), (Bytes{0xFC, 0xF3, 0xFF}));
    EXPECT_EQ(Slice(s.MainPage(1), 520, 8), (Bytes{0x52, 0xAE, 0x66, 0x6B, 0xE9, 0x69, 0xFF, 0xAF}));
    EXPECT_EQ(Slice(s.MirrorPage(1), 520, 8), (Bytes{0x24, 0x9D, 0x80, 0x4C, 0x15, 0x5C, 0xFF, 0x6F}));
    EXPECT_EQ(s.MainPage(2)[2], 0xCC);
}

// Page 0 of the last two logical blocks is the socket's table page; every
// other page of those blocks is unmapped and gets no data; image blocks come
// from the image through the skip map.
TEST_F(Imx51, PageDataAndTranslation) {
    auto& s = Make({{{}, {2}, {}, {1, 3}}});
    Bytes block;
    auto main = BlockPage(bench, block, 2047, 0);
    auto mirror = BlockPage(bench, block, 2046, 0);
    EXPECT_EQ(main.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(mirror.mode, DATA_MODE_BUFFERS);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(main.data[i], s.MainPage(i));
        EXPECT_EQ(mirror.data[i], s.MirrorPage(i));
    }
    for (u32 blk : {2046u, 2047u, 2008u})
        for (u32 page : {1u, 63u}) {
            const auto a = BlockPage(bench, block, blk, page);
            EXPECT_EQ(a.data, (std::array<u8*, 4>{})) << blk << " page " << page;
        }
    const auto image = BlockPage(bench, block, 5, 1);
    EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(image.data[0], block.data() + bench.Geo().PageBytes());

    EXPECT_EQ(bench.Translate(0), (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(1), (std::array<u32, 4>{1, 1, 1, 2}));
    EXPECT_EQ(bench.Translate(2007), (std::array<u32, 4>{2007, 2008, 2007, 2009}));
    EXPECT_EQ(bench.Translate(2008), (std::array<u32, 4>{kUnmapped, kUnmapped, kUnmapped, kUnmapped}));
    EXPECT_EQ(bench.Translate(2047), (std::array<u32, 4>{kUnmapped, kUnmapped, kUnmapped, kUnmapped}));
    EXPECT_EQ(s.NumBlocksProgGet(), 2048u);
    EXPECT_EQ(s.NumBlocksReadGet(), 2048u);
}

// A later scan with other devices rebuilds the table from nothing.
TEST_F(Imx51, RescanForgetsTheEarlierDevicesBadBlocks) {
    auto& s = Make({{{9, 12}, {}, {}, {}}});
    bench.PowerUp({{{13}, {}, {}, {}}});
    EXPECT_EQ(PageBytes(s.MainPage(0)), ExpectedPage({13}, false));
    EXPECT_EQ(PageBytes(s.MirrorPage(0)), ExpectedPage({13}, true));
}

// A spare area larger than 64 bytes: each page is served whole, the bytes
// past the code erased, and no socket's page runs into the next one's.
TEST(Imx51Pages, LargerSpareAreaPagesAreWholePages) {
    Geometry g = Large8();
    g.spareWords = 128;
    SchemeBench bench(g);
    bench.Host().SetSetting("SMP Partition Number", 0);
    bench.Create(kId);
    bench.PowerUp({{{4}, {}, {}, {}}});
    auto& s = bench.SchemeAs<BBMgr_Skip_iMX51_2Kpage>();
    for (int i = 0; i < 4; ++i) {
        const std::set<u32> bad = i == 0 ? std::set<u32>{4} : std::set<u32>{};
        for (bool mirror : {false, true}) {
            const u8* p = mirror ? s.MirrorPage(i) : s.MainPage(i);
            Bytes expected = ExpectedPage(bad, mirror);
            expected.resize(2176, 0xFF);
            EXPECT_EQ(Bytes(p, p + 2176), expected) << i << (mirror ? " mirror" : " main");
        }
        if (i < 3) {
            EXPECT_EQ(s.MirrorPage(i + 1), s.MainPage(i) + 2176);
        }
    }
}

// With a maximum of fewer than 2 bad blocks the table blocks are skip-mapped
// like image blocks; the table pages follow the map.
TEST(Imx51Map, MaximumBelowTwoMapsTheTableBlocks) {
    SchemeBench bench(Large8(1));
    bench.Host().SetSetting("SMP Partition Number", 0);
    bench.Create(kId);
    bench.PowerUp({{{}, {100}, {}, {}}});
    EXPECT_EQ(bench.Translate(2046), (std::array<u32, 4>{2046, 2047, 2046, 2046}));
    EXPECT_EQ(bench.Translate(2047), (std::array<u32, 4>{kUnmapped, kUnmapped, kUnmapped, kUnmapped}));
}

struct ListCase {
    const char* what;
    std::vector<Partition> parts;
    std::set<u32> deselectedFromHost;  // the host's own list before Initialize
    std::set<u32> selected;            // the whole list afterwards
};

TEST_F(Imx51, PartitionsInBytesEditListOne) {
    const u32 B = 0x20000;  // 64 pages of 2048 main bytes
    std::set<u32> low;
    const ListCase cases[] = {
        {"the example: blocks 1 and 2", {{0x20000, 0x5FFFF, 0x30000}}, {0}, {1, 2, 2046, 2047}},
        {"no partition", {}, {}, {2046, 2047}},
        {"two partitions, a gap keeps the host's selection",
         {{1 * B, 4 * B - 1, 2 * B}, {10 * B, 20 * B - 1, 5 * B + 1}},
         {6},
         {0, 1, 2, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2046, 2047}},
        {"an End of all ones deselects to the device end", {{B, 0xFFFFFFFF, B}}, {}, {0, 1, 2046, 2047}},
    };
    for (const ListCase& c : cases) {
        SchemeBench b(Large8());
        for (u32 s : c.deselectedFromHost) b.Host().SectorSelectedSet(SECTOR_LIST_PROGRAM, s, 0);
        SetPartitions(b.Host(), c.parts);
        const u32 updatesBefore = b.Host().SelectionUpdates();
        b.Create(kId);
        std::set<u32> selected;
        for (u32 s = 0; s < 2048; ++s)
            if (b.Host().Selected(SECTOR_LIST_PROGRAM, s)) selected.insert(s);
        EXPECT_EQ(selected, c.selected) << c.what;
        EXPECT_EQ(b.Host().SelectionUpdates(), updatesBefore + 1) << c.what;
        EXPECT_TRUE(b.Host().OutOfRangeSectors().empty()) << c.what;
    }
}

struct RefusalCase {
    const char* what;
    Geometry geometry;
    std::vector<Partition> parts;
    u32 count;  // "SMP Partition Number"
    const char* remove;  // a setting left out, or null
    u32 code;
    std::string message;
};

// Each refusal happens before list 1 is touched.
TEST(Imx51Refusals, InitializeStopsBeforeTheListIsTouched) {
    const u32 B = 0x20000;
    Geometry g4096 = Large8();
    g4096.mainWords = 4096;
    Geometry big = Large8();
    big.devBlocks = big.imgBlocks = 4096;
    const RefusalCase cases[] = {
        {"End past the device", Large8(), {{0, 2050 * B - 1, B}}, 1, nullptr, ERR_RUNTIME,
         "Partition End Address exceeds device size."},
        {"missing End", Large8(), {{0, B - 1, B}}, 1, "SMP Partition 1 End", ERR_RUNTIME,
         "Missing parameter: SMP Partition 1 End"},
        {"missing count", Large8(), {}, 0, "SMP Partition Number", ERR_RUNTIME,
         "Missing parameter: SMP Partition Number"},
        {"more than 16 partitions", Large8(), {}, 17, nullptr, ERR_RUNTIME, "SMP Partition Number above 16"},
        {"4096-byte main area", g4096, {}, 0, nullptr, ERR_PAGE_RANGE, ""},
        {"more than 2048 blocks", big, {}, 0, nullptr, ERR_RUNTIME,
         "Device has more blocks than the table holds (2048)"},
    };
    for (const RefusalCase& c : cases) {
        SchemeBench b(c.geometry);
        SetPartitions(b.Host(), c.parts);
        b.Host().SetSetting("SMP Partition Number", c.count);
        if (c.remove) b.Host().RemoveSetting(c.remove);
        sim::console::Clear();
        const auto e = CaughtHostError([&] { b.Create(kId); });
        EXPECT_EQ(e.code, c.code) << c.what;
        EXPECT_EQ(e.message, c.message) << c.what;
        EXPECT_EQ(e.file, "BBMgr_Skip_iMX51_2Kpage") << c.what;
        size_t sets = 0;
        for (const auto& call : b.Host().SelectionCalls()) sets += call.set;
        EXPECT_EQ(sets, 0u) << c.what;
        const bool pageLine = sim::console::Text().find(
                                  "BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n") !=
                              std::string::npos;
        EXPECT_EQ(pageLine, c.code == ERR_PAGE_RANGE) << c.what;
    }
}

TEST(Imx51Refusals, MarkOffsetSettingAndAllocationFailures) {
    {
        SchemeBench b(Large8());
        b.Host().SetSetting("Bad Block Marker Offset", 5);
        EXPECT_EQ(b.Construct(kId).GetBadBlockMarkOffset(), 5u);
    }
    {
        SchemeBench b(Large8());
        EXPECT_EQ(b.Construct(kId).GetBadBlockMarkOffset(), 0u);
    }
    {
        SchemeBench b(Large8());
        b.Host().SetSetting("Bad Block Marker Offset", 64);  // the spare area is 64 words
        const auto e = CaughtHostError([&] { b.Construct(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Bad Block Marker Offset beyond the spare area");
    }
    // Initialize's allocations: four maps, then the table buffer.
    for (u64 n : {1u, 4u, 5u}) {
        SchemeBench b(Large8());
        b.Host().SetSetting("SMP Partition Number", 0);
        b.Construct(kId);
        b.Host().FailAllocAt(n);
        const auto e = CaughtHostError([&] { b.Scheme().Initialize(); });
        EXPECT_EQ(e.code, ERR_RUNTIME) << n;
        EXPECT_EQ(e.message, n == 5 ? "Memory allocation failed: table buffer" : "Memory allocation failed: block map");
        b.Destroy();
        EXPECT_EQ(b.Host().LiveAllocations(), 0u) << n;
    }
}

TEST(Imx51Lifecycle, Registration) {
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(kId, &fn));
    void* name = nullptr;
    void* file = nullptr;
    ASSERT_TRUE(fn(BB_QUERY_NAME, &name));
    ASSERT_TRUE(fn(BB_QUERY_FILENAME, &file));
    EXPECT_STREQ(static_cast<const char*>(name), "Skip_iMX51_2Kpage");
    EXPECT_STREQ(static_cast<const char*>(file), "..\\BBMgr_Skip_iMX51_2Kpage.cpp");
}

TEST(Imx51Lifecycle, DestructorLineAndNothingLeft) {
    SchemeBench b(Large8());
    b.Host().SetSetting("SMP Partition Number", 0);
    b.Create(kId);
    b.PowerUp({});
    sim::console::Clear();
    b.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_Skip_iMX51_2Kpage: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(b.Host().LiveAllocations(), 0u);
}
}  // namespace

namespace {
// The scheme with the partition example selecting blocks 1 and 2, these
// factory bad blocks on the four sockets, powered.
StdNand* StartPartitioned(rig::EngineRig& r, const std::set<u32> (&bad)[4]) {
    r.host.SetSetting("Bad block handling type", kId);
    SetPartitions(r.host, {{0x20000, 0x5FFFF, 0x30000}});
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    return r.StartPowered();
}

// Through the engine on the 8-bit 2048 + 64 record: four sockets with their
// own bad blocks, the partition example selecting blocks 1 and 2.
TEST(Imx51Engine, TablePagesInPageZeroOfTheLastTwoBlocks) {
    rig::EngineRig r(rig::Large8());
    const std::set<u32> bad[4] = {{}, {2}, {1, 8, 10}, {5, 700, 2045}};
    StdNand* e = StartPartitioned(r, bad);
    ASSERT_NE(e, nullptr);

    // Erased spare areas: no image page carries a bad block mark.
    std::vector<u8> low = r.MakeImage(4, [](u32 b, u32 p, u32 x) { return x >= 2048 ? u8(0xFF) : u8(b * 31 + p * 7 + x); });
    ImagePageInfo lowWindow = rig::EngineRig::Window(low, 0, 0, 4);
    std::vector<u8> top(2 * r.BlockBytes(), 0xFF);
    ImagePageInfo topWindow = rig::EngineRig::Window(top, 2046 * r.BlockBytes(), 2046, 2);
    ASSERT_EQ(e->Program(lowWindow), 0u);
    ASSERT_EQ(e->Program(topWindow), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());

    auto nthGood = [](const std::set<u32>& b, u32 n) {
        u32 p = 0;
        for (;; ++p)
            if (!b.count(p) && n-- == 0) return p;
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.ReadPage(i, 2047, 0), ExpectedPage(bad[i], false)) << "socket index " << i;
        EXPECT_EQ(r.ReadPage(i, 2046, 0), ExpectedPage(bad[i], true)) << "socket index " << i;
        EXPECT_FALSE(r.Device(i).PageProgrammed(2047, 1));
        EXPECT_FALSE(r.Device(i).PageProgrammed(2046, 1));
        // Block 0 keeps the host's selection, 1 and 2 are the partition, 3 is deselected.
        for (u32 log : {0u, 1u, 2u}) {
            const u32 phys = nthGood(bad[i], log);
            const size_t at = size_t(log) * r.BlockBytes();
            EXPECT_EQ(r.ReadPage(i, phys, 0), Bytes(low.begin() + at, low.begin() + at + kPage)) << log;
        }
        EXPECT_TRUE(r.Device(i).BlockErased(nthGood(bad[i], 3)));
    }
    EXPECT_TRUE(r.DevicesClean());
}

// The table blocks translate to all ones on every socket, yet their table
// pages go to the device's last two blocks: erased through the scheme and
// blank-checked there, or a table page holding old data would be programmed
// over. Socket 2's factory bad block keeps its marks.
TEST(Imx51Engine, TableBlocksWithOldDataAreErasedAndBlankChecked) {
    rig::DeviceSpec spec = rig::Large8();
    spec.parms.AlgFlags |= 1u;
    rig::EngineRig r(spec);
    const std::set<u32> bad[4] = {{}, {2}, {1, 8, 10}, {5, 700, 2045}};
    StdNand* e = StartPartitioned(r, bad);
    ASSERT_NE(e, nullptr);

    const Bytes old(kPage, 0x00);
    for (int i = 0; i < 4; ++i)
        for (u32 b : {2046u, 2047u}) r.Device(i).WritePageRaw(b, 0, old.data());
    ASSERT_EQ(e->Erase(), 0u);
    for (int i = 0; i < 4; ++i)
        for (u32 b : {2046u, 2047u}) EXPECT_TRUE(r.Device(i).BlockErased(b)) << i << " " << b;
    EXPECT_FALSE(r.Device(2).BlockErased(1));
    EXPECT_TRUE(r.host.DutFails().empty());

    r.Device(1).WritePageRaw(2047, 0, old.data());
    EXPECT_EQ(e->BlankCheck(), 0u);
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0].mask, 0x2);
}

// This device has 4096-byte main areas.
TEST(Imx51Engine, RefusedOnThisDeviceAfterItsDebugLine) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kId);
    r.host.SetSetting("SMP Partition Number", 0);
    sim::console::Clear();
    const auto e = CaughtHostError([&] { r.Start(); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_NE(sim::console::Text().find("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n"),
              std::string::npos);
}
}  // namespace
