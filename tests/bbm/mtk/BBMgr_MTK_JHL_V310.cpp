// Scheme "MTK JHL/RK7/VN3 Style V310" (0xe8): the IM-file checks, block
// selection, the dummy block, boot and code placement, file-system
// replacement, the generated pages and the scheme's bad block mark reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImFileBench.h"
#include "codes/MtkBch4Sector.h"

using namespace imfile;
using jhlbench::BadLists;
using jhlbench::Get16;
using jhlbench::Get32;
using jhlbench::Phys;
using jhlbench::SchemeBench;
using schemebench::CaughtHostError;

namespace {

constexpr u32 kBlocks = 64;

// Boot images 1..5 and 6..7; code images 8..10, 11..12 (map pages) and
// 13..15 (first block placed last); placement list 0..59.
ImFile BasicFile() {
    ImFile f;
    f.boot = {{1, 5, 0, 0}, {6, 2, 0, 0}};
    f.images = {{8, 3, 0, 0}, {11, 2, BBMgr_MTK_JHL_V310::kFlagMapPages, 0}, {13, 3, BBMgr_MTK_JHL_V310::kFlagFirstLast, 0}};
    f.places = Identity(60);
    return f;
}

template <class Edit>
BBMgr_MTK_JHL_V310& StartV310(SchemeBench& bench, const ImFile& f, Edit&& edit) {
    bench.SetPatternImage(bench.Geo().imgBlocks);
    std::vector<u8> image = bench.Image();
    Write(image, bench.Geo(), f);
    edit(image);
    bench.SetImage(std::move(image));
    bench.Create(kV310);
    return bench.SchemeAs<BBMgr_MTK_JHL_V310>();
}
BBMgr_MTK_JHL_V310& StartV310(SchemeBench& bench, const ImFile& f) {
    return StartV310(bench, f, [](std::vector<u8>&) {});
}

// A page buffer in the device's order (sector layout), as bytes of the target.
std::vector<u8> DeviceBytes(const u8* buf, const Geometry& g) { return jhlbench::Bytes(buf, g, 0, g.PageBytes()); }

}  // namespace

TEST(MtkJhlV310, Registers) {
    EXPECT_EQ(schemebench::RegisteredAs(kV310).name, "MTK JHL/RK7/VN3 Style V310");
    EXPECT_EQ(schemebench::RegisteredAs(kV310).file, "BBMgr_MTK_JHL_V310");
}

TEST(MtkJhlV310, InitializeRefusesFilesItCannotPlace) {
    struct Case {
        const char* name;
        void (*edit)(ImFile&);
        const char* message;
    };
    const Case cases[] = {
        {"FDM 4", [](ImFile& f) { f.fdmVer = 0x400; }, "IM File is not supported"},
        {"ECC version 2", [](ImFile& f) { f.eccVer = 2; }, "IM File is not supported"},
        {"a feature set", [](ImFile& f) { f.featureSet = 1; }, "IM File is not supported"},
        {"another page size", [](ImFile& f) { f.pageSizeDelta = 512; }, "IM File is unmatch with device"},
        {"boot image on the dummy block", [](ImFile& f) { f.boot[0].start = 0; }, "DummyBlk shouldn't be programmed!"},
        {"B-Image not last",
         [](ImFile& f) { f.images[1].flags = BBMgr_MTK_JHL_V310::kFlagBImage; },
         "B-Image is not the last code image"},
        {"U-Image without a B-Image",
         [](ImFile& f) { f.images[1].flags = BBMgr_MTK_JHL_V310::kFlagUImage; },
         "U-Image is not the last code image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeBench bench(jhlbench::Small(kBlocks));
        ImFile f = BasicFile();
        c.edit(f);
        const auto e = CaughtHostError([&] { StartV310(bench, f); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "BBMgr_MTK_JHL_V310");
    }
}

TEST(MtkJhlV310, ReadsTheListsAndSelectsOnlyTheirBlocks) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    ImFile f = BasicFile();
    f.images[2].flags |= BBMgr_MTK_JHL_V310::kFlagBImage;
    f.images[1].flags |= BBMgr_MTK_JHL_V310::kFlagUImage;
    BBMgr_MTK_JHL_V310& s = StartV310(bench, f);
    EXPECT_EQ(s.Header().pageSize, 512u);
    EXPECT_EQ(s.CodeImageCount(), 3u);
    EXPECT_EQ(s.FsImageCount(), 0u);
    EXPECT_EQ(s.UImageIndex(), 1);
    // Logical blocks from NumBlocksProgGet on are never walked: their selection is the host's.
    std::vector<u32> selected;
    for (u32 b = 0; b < s.NumBlocksProgGet(); ++b)
        if (bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) selected.push_back(b);
    std::vector<u32> expected = {0};
    for (u32 b = 1; b <= 15; ++b) expected.push_back(b);
    EXPECT_EQ(selected, expected);
}

TEST(MtkJhlV310, PlacesBootAndCodeImagesAroundEachSocketsBadBlocks) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    BBMgr_MTK_JHL_V310& s = StartV310(bench, BasicFile());
    // Socket 1: bad blocks in boot image 0 and code image 0, and the last
    // block (its dummy block moves down). Socket 2: a bad position in code image 1.
    bench.PowerUp(BadLists{{{}, {2, 9, 63}, {11}, {}}});
    EXPECT_TRUE(bench.Host().DutFails().empty());
    EXPECT_EQ(bench.Translate(0), (Phys{63, 62, 63, 63}));
    // Boot image 0 from physical 0 whatever its logical start; boot image 1 continues.
    EXPECT_EQ(bench.Translate(1), (Phys{0, 0, 0, 0}));
    EXPECT_EQ(bench.Translate(3), (Phys{2, 3, 2, 2}));
    EXPECT_EQ(bench.Translate(6), (Phys{5, 6, 5, 5}));
    EXPECT_EQ(s.BootRegionStart(0), 20u);
    EXPECT_EQ(s.BootRegionEnd(0), 28u);
    EXPECT_EQ(s.BootRegionEnd(1), 32u);
    // Code image 0: a bad position takes the first free one after the image's own.
    EXPECT_EQ(bench.Translate(8), (Phys{7, 8, 7, 7}));
    EXPECT_EQ(bench.Translate(9), (Phys{8, 11, 8, 8}));
    EXPECT_EQ(bench.Translate(10), (Phys{9, 10, 9, 9}));
    // Later images skip a bad position and move up.
    EXPECT_EQ(bench.Translate(11), (Phys{10, 12, 10, 10}));
    EXPECT_EQ(bench.Translate(12), (Phys{11, 13, 12, 11}));
    // Flag 0x40: the first block goes last.
    EXPECT_EQ(bench.Translate(13), (Phys{14, 16, 15, 14}));
    EXPECT_EQ(bench.Translate(14), (Phys{12, 14, 13, 12}));
    EXPECT_EQ(bench.Translate(15), (Phys{13, 15, 14, 13}));
    // Outside every list.
    EXPECT_EQ(bench.Translate(30), (Phys{63, 63, 63, 63}));

    const auto& code = s.CodeRecords(0);
    ASSERT_EQ(code.size(), 3u);
    EXPECT_EQ((std::vector<u32>{code[0].start, code[0].last, code[0].end}), (std::vector<u32>{28, 39, 39}));
    EXPECT_EQ((std::vector<u32>{code[1].start, code[1].last, code[1].end}), (std::vector<u32>{40, 47, 47}));
}

TEST(MtkJhlV310, ASocketWithoutRoomIsRefused) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    ImFile f = BasicFile();
    f.boot[1].size = 1;  // one block reserved, two of its blocks bad on socket 3
    f.boot[1].start = 6;
    StartV310(bench, f, [](std::vector<u8>&) {});
    bench.PowerUp(BadLists{{{}, {}, {}, {6, 7, 8}}});
    EXPECT_EQ(bench.LogLines("Not enough blocks"), (std::vector<std::string>{"Not enough blocks on SKT 1 \n"}));
    ASSERT_EQ(bench.Host().DutFails().size(), 1u);
    EXPECT_EQ(bench.Host().DutFails()[0], (sim::DutFailRecord{READ, 0x8, 0, 1}));
}

TEST(MtkJhlV310, GeneratedPagesCarryEachSocketsPlacement) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    const Geometry& g = bench.Geo();
    StartV310(bench, BasicFile(), [&](std::vector<u8>& image) {
        for (u32 w : {0u, 1u, 66u}) PutMain32(image, g, bench.ImageOffset(8, 3) / g.PageBytes() * 512 + 4 * w, 0);
    });
    bench.PowerUp(BadLists{{{}, {2, 9, 63}, {}, {}}});

    auto page = [&](u32 blk, u32 pg) {
        const auto a = bench.PageData(blk, pg);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS) << blk << " " << pg;
        std::array<std::vector<u8>, 4> out;
        for (int i = 0; i < 4; ++i) out[i] = DeviceBytes(a.data[i], g);
        return out;
    };
    auto le32 = [](const std::vector<u8>& p, u32 at) {
        return u32(p[at]) | u32(p[at + 1]) << 8 | u32(p[at + 2]) << 16 | u32(p[at + 3]) << 24;
    };
    auto expect_code = [](const std::vector<u8>& p) {
        std::vector<u8> sector(p.begin(), p.begin() + 528);
        make_ecc_512_4bit_v31(sector.data());
        EXPECT_EQ(sector, std::vector<u8>(p.begin(), p.begin() + 528));
    };

    const auto brlyt = page(1, 1);
    EXPECT_EQ((std::vector<u32>{le32(brlyt[0], 12), le32(brlyt[0], 16), le32(brlyt[0], 28), le32(brlyt[0], 32)}),
              (std::vector<u32>{20, 28, 20, 28}));
    EXPECT_EQ((std::vector<u32>{le32(brlyt[1], 12), le32(brlyt[1], 16)}), (std::vector<u32>{24, 32}));
    expect_code(brlyt[1]);

    const auto cbr = page(8, 0);
    EXPECT_EQ(le32(cbr[0], 64), 7u);
    EXPECT_EQ(le32(cbr[1], 64), 8u);

    const auto list = page(8, 2);
    EXPECT_EQ((std::vector<u32>{le32(list[0], 20), le32(list[0], 24), le32(list[0], 28)}), (std::vector<u32>{6, 7, 9}));
    EXPECT_EQ((std::vector<u32>{le32(list[0], 52), le32(list[0], 56), le32(list[0], 68), le32(list[0], 72)}),
              (std::vector<u32>{40, 47, 48, 59}));

    const auto space = page(8, 3);
    const std::vector<u8>& w = space[0];
    EXPECT_EQ((std::vector<u32>{le32(w, 8), le32(w, 12), le32(w, 16), le32(w, 20), le32(w, 24), le32(w, 28)}),
              (std::vector<u32>{10, 11, 11, 12, 14, 14}));
    for (u32 k = 32; k <= 35; ++k) EXPECT_EQ(le32(w, 4 * k), 0xFFFFFFFFu);
    u32 sum = 0;
    for (u32 k = 0; k < 67; ++k) sum += le32(w, 4 * k);
    EXPECT_EQ(le32(w, 4 * 67), sum);
    expect_code(w);

    // Map pages: the placement positions of the image's following blocks.
    const auto map1 = page(11, 0);
    EXPECT_EQ((std::vector<u32>{le32(map1[0], 0), le32(map1[0], 4)}), (std::vector<u32>{11, 14}));
    const auto map2 = page(13, 0);
    EXPECT_EQ((std::vector<u32>{le32(map2[0], 0), le32(map2[0], 4), le32(map2[0], 8)}),
              (std::vector<u32>{12, 13, 0xFFFFFFFF}));

    // Pages not rewritten: the image in the sector layout, no code.
    const auto plain = bench.PageData(8, 1);
    EXPECT_EQ(plain.mode, DATA_MODE_IMAGE);
    std::vector<u8> converted(g.PageBytes());
    bench.SchemeAs<BBMgr_MTK_JHL_V310>().ConvertFormat(converted.data(), bench.ImagePage(8, 1));
    EXPECT_EQ(std::vector<u8>(plain.data[0], plain.data[0] + g.PageBytes()), converted);
}

TEST(MtkJhlV310, DummyBlockCarriesTheReMark) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    const Geometry& g = bench.Geo();
    StartV310(bench, BasicFile());
    bench.PowerUp(BadLists{});
    const auto first = bench.PageData(0, 0);
    EXPECT_EQ(first.mode, DATA_MODE_IMAGE);
    std::vector<u8> expected(g.PageBytes(), 0xFF);
    const std::string text = "REMAKRED BLOCK";
    std::copy(text.begin(), text.end(), expected.begin());
    expected[14] = 0;
    expected[512] = 0x34;
    expected[513] = 0x12;
    EXPECT_EQ(DeviceBytes(first.data[0], g), expected);
    const auto later = bench.PageData(0, 2);
    EXPECT_EQ(DeviceBytes(later.data[0], g), std::vector<u8>(g.PageBytes(), 0xFF));
}

TEST(MtkJhlV310, FileSystemBlocksTakeSparesOfTheirGroupAndPatchTheTable) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    const Geometry& g = bench.Geo();
    ImFile f = BasicFile();
    // Region at 20: header block, one map block (600 table bytes), four data blocks.
    f.images.push_back({20, 6, BBMgr_MTK_JHL_V310::kFlagFileSystem, 0});
    const std::vector<u32> entries = {40 << 8 | 0, 41 << 8 | 1, 42 << 8 | 2, 43 << 8 | 2, 44 << 8 | 3,
                                      45 << 8 | 0, 46 << 8 | 1, 47 << 8 | 3, 48 << 8 | 1, 49 << 8 | 3,
                                      50 << 8 | 2, 51 << 8 | 0, 52 << 8 | 0};
    BBMgr_MTK_JHL_V310& s = StartV310(bench, f, [&](std::vector<u8>& image) {
        const size_t at = bench.ImageOffset(20, 0);
        const u32 h[12] = {1, 4, u32(entries.size()), 4, 0, 8, 0, 600, 0, 0, 0, 0};
        for (u32 k = 0; k < 12; ++k) jhlbench::Put32(image, g, at + 4 * k, h[k]);
        for (size_t k = 0; k < entries.size(); ++k) jhlbench::Put32(image, g, at + 48 + 4 * k, entries[k]);
    });
    EXPECT_EQ(s.FsImageCount(), 1u);
    EXPECT_FALSE(bench.Host().Selected(SECTOR_LIST_PROGRAM, 20));
    for (u32 b = 21; b <= 25; ++b) EXPECT_TRUE(bench.Host().Selected(SECTOR_LIST_PROGRAM, b)) << b;

    bench.PowerUp(BadLists{{{}, {43}, {52}, {}}});
    EXPECT_EQ(bench.Translate(22), (Phys{40, 40, 40, 40}));
    EXPECT_EQ(bench.Translate(25), (Phys{43, 50, 43, 43}));
    EXPECT_EQ(bench.Translate(21), (Phys{52, 52, 51, 52}));
    EXPECT_EQ(s.FsByteCount(1, 21), 600u);
    EXPECT_EQ(s.FsByteCount(0, 21), 0u);

    const auto p0 = bench.PageData(21, 0);
    ASSERT_EQ(p0.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Get16(p0.data[1], g, 6), 2u);
    std::vector<u8> converted(g.PageBytes());
    s.ConvertFormat(converted.data(), bench.ImagePage(21, 0));
    EXPECT_EQ(std::vector<u8>(p0.data[0], p0.data[0] + g.PageBytes()), converted);
    const auto p1 = bench.PageData(21, 1);
    ASSERT_EQ(p1.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Get16(p1.data[1], g, 600 - 12 - 512), 3u);
    EXPECT_EQ(bench.PageData(21, 2).mode, DATA_MODE_IMAGE);
}

TEST(MtkJhlV310, MarkReadingTakesTheReMarkedBlockAsGood) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    BBMgr_MTK_JHL_V310& s = StartV310(bench, BasicFile());
    EXPECT_EQ(s.BB_QueryStyle(), u32(BBMARK_PAGECHECK));
    EXPECT_EQ(s.BB_MarkGetNumPages(0), 2u);
    const u32 words = 256 + 8;
    // Per block the mismatch bits of both checks: bit i = socket i differed.
    auto read = [&](const std::vector<std::array<u8, 2>>& marks) {
        for (u32 b = 0; b < kBlocks; ++b)
            for (int j = 0; j < 2; ++j) {
                std::vector<u16> expected(words, 0), mask(words, 0xFFFF), result(words, 0);
                int page = -1;
                s.BB_MarkQueryPage(j, int(b), page, expected.data(), mask.data());
                EXPECT_EQ(page, 0);
                EXPECT_EQ(expected[256], j == 0 ? 0xFFFF : 0x1234);
                EXPECT_EQ(mask[256], 0);
                result[256] = marks[b][j];
                s.BB_MarkAnalyzePageResult(j, int(b), result.data());
            }
        std::vector<u8> info(kBlocks, 0xAA);
        const u32 ok = s.BB_GetBadBlockInfo(info.data());
        return std::make_pair(ok, info);
    };
    // Fresh devices: every block reads 0xFFFF, none carries the re-mark.
    std::vector<std::array<u8, 2>> fresh(kBlocks, {0x0, 0xF});
    EXPECT_EQ(read(fresh).first, 0u);

    // Programmed before: block 63 factory bad on socket 1 (its dummy at 62),
    // block 5 bad on socket 2.
    std::vector<std::array<u8, 2>> marks(kBlocks, {0x0, 0xF});
    marks[63] = {0xF, 0x2};  // sockets 0, 2, 3 re-marked; socket 1 neither value
    marks[62] = {0x2, 0xD};  // socket 1 re-marked
    marks[5] = {0x4, 0xF};   // socket 2 neither value
    const auto [ok, info] = read(marks);
    EXPECT_EQ(ok, 1u);
    std::vector<u8> expected(kBlocks, 0);
    expected[63] = 0x2;
    expected[5] = 0x4;
    EXPECT_EQ(info, expected);
    EXPECT_THROW(s.BB_MarkAnalyzePageResult(0, int(kBlocks), std::vector<u16>(words).data()), sim::HostError);
}

TEST(MtkJhlV310, MapPagesFromPage1KeepPage0AndOtherPagesOfTheCodeBlock) {
    SchemeBench bench(jhlbench::Small(kBlocks));
    const Geometry& g = bench.Geo();
    ImFile f = BasicFile();
    f.images[1].flags |= BBMgr_MTK_JHL_V310::kFlagMapFromPage1;
    StartV310(bench, f);
    bench.PowerUp(BadLists{});
    EXPECT_EQ(bench.PageData(11, 0).mode, DATA_MODE_IMAGE);
    const auto p1 = bench.PageData(11, 1);
    ASSERT_EQ(p1.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ((std::vector<u32>{Get32(p1.data[0], g, 0), Get32(p1.data[0], g, 4)}), (std::vector<u32>{11, 14}));
    EXPECT_EQ(bench.PageData(11, 2).mode, DATA_MODE_IMAGE);
    // The first code block: pages 0, 2 and 3 only.
    EXPECT_EQ(bench.PageData(8, 1).mode, DATA_MODE_IMAGE);
}
