// Scheme "MTK NAND FDM 4.5" (0x9d) on the bench: the list layout with both
// tags and spare layout 2, the FOTA layout with its three pages and the
// code partitions that follow each other's fixed extents, each socket's map
// and pages against the model, and what it refuses.
#include <gtest/gtest.h>

#include "MtkFdmBench.h"
#include "SchemeLifecycle.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::PageAnswer;
using namespace mtkmodel;

namespace {

constexpr u32 kId = 0x9d;

// Boot partition, partition 2 of 200 blocks (mapped: in the FOTA layout its
// map entries start on page 3), a partition with an extent of 20 blocks, a
// "RESB" one, a plain one, then the file system of two regions from 260 with
// 20 logical blocks.
Table Layout(u32 version, u32 feature) {
    Table t;
    t.fdm45 = true;
    t.version = version;
    t.feature = feature;
    t.parts = {{0, 4, 1, 0}, {4, 200, 1, 1}, {204, 10, 1, 1, 20}, {214, 5, 1, 2}, {219, 5, 1, 0}, {260, 512, 0, 7, 20}};
    return t;
}
std::vector<u32> Sequence() {
    std::vector<u32> v;
    for (u32 k = 0; k < 20; ++k) v.push_back(k < 12 ? k : 250 + k);
    return v;
}
// Bad blocks inside the extent, between two extents, in region 0 and at the
// first block of region 1.
const BadLists kBad = {{{}, {5, 210, 226}, {205, 230, 261}, {516, 203}}};

struct FdmBench : mtkbench::MtkBench<kId> {
    explicit FdmBench(u32 version, u32 feature) : mtkbench::MtkBench<kId>(Layout(version, feature), Sequence(), kBad) {}
    u32 SeqBlock() const { return table.F() + table.L() + table.R(); }
    void ExpectMapsAsTheModel() {
        for (int i = 0; i < 4; ++i) {
            const SocketMap m = Model(i);
            for (u32 log = 0; log <= SeqBlock(); ++log) {
                const u32 expected = m.At(log) == kNone ? 1023 : m.At(log);
                ASSERT_EQ(bench.Translate(log)[size_t(i)], expected) << "socket " << i << " logical " << log;
            }
        }
    }
};

}  // namespace

TEST(MtkFdm45, RegisteredUnderItsName) {
    schemebench::ExpectRegisteredAs(kId, "MTK NAND FDM 4.5");
    EXPECT_EQ(schemebench::RegisteredAs(kId).file, "..\\BBMgr_MTK_FDM45.cpp");
}

// Feature set bit 0: the whole code area skip-mapped, the list page with
// "ENFB" and "RESB" and a 32-bit count; Version 2: every built page with the
// 256-byte code sections and no checksum.
TEST(MtkFdm45, ListLayoutWithSpareLayout2) {
    FdmBench t(2, 1);
    MtkFdmScheme& s = t.Powered();
    EXPECT_EQ(s.FsLogicalBlocks(), 20u);  // Max blocks, not the flag
    EXPECT_EQ(s.CodePartitions(), 5u);
    t.ExpectMapsAsTheModel();
    EXPECT_EQ(t.bench.Translate(214)[1], 216u);  // skip: 5 and 210 below
    const PageAnswer list = t.bench.PageData(4, 3);
    ASSERT_EQ(list.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data[0] + 12), 4), "ENFB");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data[0] + 28), 4), "ENFB");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data[0] + 44), 4), "RESB");
    EXPECT_EQ(load_le32(list.data[0] + 160), 4u);
    t.ExpectPages(0, t.SeqBlock() + 1);
}

// A partition with an extent of 20 from its first block: the next one starts
// 20 blocks on whatever the bad blocks between; after one without an extent
// the next starts right after its last mapped block.
TEST(MtkFdm45, FotaLayoutPartitionsFollowTheExtents) {
    FdmBench t(1, 0);
    t.Powered();
    t.ExpectMapsAsTheModel();
    const auto at204 = t.bench.Translate(204), at214 = t.bench.Translate(214), at218 = t.bench.Translate(218);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(at214[size_t(i)], at204[size_t(i)] + 20) << i;
    EXPECT_EQ(at204[0], 204u);
    EXPECT_EQ(at214[0], 224u);
    EXPECT_EQ(t.bench.Translate(219)[0], at218[0] + 1);
    EXPECT_EQ(t.bench.Translate(215)[1], 227u);  // 226 stepped over
    EXPECT_EQ(t.bench.Translate(219)[1], 231u);
    EXPECT_EQ(t.bench.Translate(209)[1], 211u);  // 210 inside the extent stepped over
}

TEST(MtkFdm45, FotaPages) {
    FdmBench t(1, 0);
    t.Powered();
    const PageAnswer header = t.bench.PageData(4, 0);
    ASSERT_EQ(header.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data[2]), 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    EXPECT_EQ(header.data[2][31], t.bench.ImagePage(4, 0)[31]);
    // The header page's spare stays the image's.
    const u32 main = 512, page = 528;
    EXPECT_TRUE(std::equal(header.data[2] + main, header.data[2] + page, t.bench.ImagePage(4, 0) + main));
    // K = 5: the space page holds 3 and the entries of partitions 2 to 4.
    const PageAnswer space = t.bench.PageData(4, 1);
    const SocketMap m = t.Model(2);
    const u8* sp = space.data[2];
    EXPECT_EQ(load_le32(sp + 4), 3u);
    EXPECT_EQ(load_le32(sp + 8), m.At(204));
    EXPECT_EQ(load_le32(sp + 12), m.At(213));
    EXPECT_EQ(load_le32(sp + 16), m.At(204) + 19);
    EXPECT_EQ(load_le32(sp + 20), m.At(214));
    EXPECT_EQ(load_le32(sp + 28), m.At(218));  // no extent: its last block
    EXPECT_EQ(load_le32(sp + 40), m.At(223));
    for (u32 at = 44; at < 128; ++at) ASSERT_EQ(sp[at], 0) << at;
    for (u32 at = 128; at < 144; ++at) ASSERT_EQ(sp[at], 0xFF) << at;
    for (u32 at = 144; at < 268; ++at) ASSERT_EQ(sp[at], 0) << at;
    const PageAnswer list = t.bench.PageData(4, 2);
    EXPECT_EQ(load_le32(list.data[2] + 8), m.At(204));
    EXPECT_EQ(load_le32(list.data[2] + 40), m.At(219));
    EXPECT_EQ(load_le32(list.data[2] + 56), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.data[2] + 28), 4), "RESB");
    EXPECT_EQ(load_le32(list.data[2] + 160), 3u);
    // Partition 2's map entries from page 3: 192 on, eight of them.
    const PageAnswer map = t.bench.PageData(4, 3);
    ASSERT_EQ(map.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(load_le32(map.data[2]), m.At(4 + 1 + 192));
    // The "RESB" partition gets no map pages.
    EXPECT_EQ(t.bench.PageData(214, 0).mode, DATA_MODE_IMAGE);
    t.ExpectPages(0, t.SeqBlock() + 1);
}

TEST(MtkFdm45, RefusesMissingSettings) {
    for (const char* name : {"MTK Partition 16 Max blocks", "MTK Partition 2 MRFlag", "Version", "Feature set"}) {
        FdmBench t(1, 0);
        t.bench.Host().RemoveSetting(name);
        const sim::HostError e = CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.message, std::string("Missing parameter: ") + name);
    }
    FdmBench t(1, 0);
    t.bench.Host().SetSetting("MTK Partition 3 Start", 2000);
    const sim::HostError e = CaughtHostError([&] { t.Create(); });
    EXPECT_EQ(e.message, "Partition Address exceeds device size.");
    EXPECT_EQ(e.file, "BBMgr_MTK_FDM45");
}

TEST(MtkFdm45, ConsoleTextAndCleanDestruction) {
    FdmBench t(2, 0);
    sim::console::Clear();
    t.Powered();
    EXPECT_EQ(sim::console::Text().find("m_region_num"), std::string::npos);
    EXPECT_NE(sim::console::Text().find("BBMgr_MTK_FDM45: ctor\n"), std::string::npos);
    schemebench::ExpectBuffersKeptThenFreed(
        t.bench, 4, "BBMgr_MTK_FDM45: dtor\nBBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}
