// Pages the MTK JHL schemes build per socket: the boot header, the FOTA
// header, space and list pages, partition map pages and the ex-header.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JhlBench.h"
#include "codes/MtkPageEcc.h"

using namespace jhlbench;

namespace {

// Target bytes of a page but the given ranges, for "the rest is the image's".
std::vector<u8> Without(const u8* page, const Geometry& g, const std::vector<std::pair<u32, u32>>& holes) {
    std::vector<u8> out = Bytes(page, g, 0, g.PageBytes());
    for (auto [at, n] : holes)
        for (u32 k = 0; k < n; ++k) out[at + k] = 0;
    return out;
}

// Normal form on a small page: the 512-byte code at spare bytes 8..11.
void ExpectNormalSpare(const u8* page, const Geometry& g) {
    const std::vector<u8> main = Bytes(page, g, 0, 512);
    u8 ecc[4];
    GetECCVal(main.data(), ecc);
    EXPECT_EQ(Bytes(page, g, 512 + 8, 4), std::vector<u8>(ecc, ecc + 4));
}

}  // namespace

TEST(MtkJhlPages, BootHeaderCopiesCarryTheBlocksBeforePartition1) {
    SchemeBench bench(Small(64));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 3;
    job.parts = {{2, 3}, {5, 2}};
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{{{}, {1}, {}, {}}});
    const auto a = bench.PageData(2, 0);
    ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
    const u8* image = bench.ImagePage(2, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::pair<u32, u32>> holes;
        for (u32 c = 0; c < 8; ++c) {
            EXPECT_EQ(Get16(a.data[i], g, 64 * c + 50), i == 1 ? 2u : 1u);
            EXPECT_EQ(Get16(a.data[i], g, 64 * c + 52), i == 1 ? 3u : 2u);
            for (u32 j = 3; j <= 6; ++j) EXPECT_EQ(Get16(a.data[i], g, 64 * c + 50 + 2 * (j - 1)), 0u);
            holes.push_back({64 * c + 50, 12});
        }
        // Spare included: the header page keeps the image's spare bytes.
        EXPECT_EQ(Without(a.data[i], g, holes), Without(image, g, holes));
    }
}

TEST(MtkJhlPages, Mode2FotaHeaderSpaceAndListPages) {
    SchemeBench bench(Small(128));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 2;
    job.parts = {{1, 2}, {3, 2}, {81, 3, MtkJhlScheme::kAttrMapPages | MtkJhlScheme::kAttrStartInList}};
    Start(bench, kJhl, job, [&](std::vector<u8>& image) {
        Put32(image, g, bench.ImageOffset(3, 1), 0);  // the space page's word 0
    });
    bench.PowerUp(BadLists{});

    const auto header = bench.PageData(3, 0);
    ASSERT_EQ(header.mode, DATA_MODE_BUFFERS);
    const std::string signature = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";
    EXPECT_EQ(Bytes(header.data[2], g, 0, 31), std::vector<u8>(signature.begin(), signature.end()));
    EXPECT_EQ(Without(header.data[2], g, {{0, 31}}), Without(bench.ImagePage(3, 0), g, {{0, 31}}));

    const auto space = bench.PageData(3, 1);
    ASSERT_EQ(space.mode, DATA_MODE_BUFFERS);
    const u8* p = space.data[0];
    EXPECT_EQ(Get32(p, g, 4), 1u);
    EXPECT_EQ((std::vector<u32>{Get32(p, g, 8), Get32(p, g, 12), Get32(p, g, 16)}), (std::vector<u32>{0x50, 0x52, 0x52}));
    for (u32 at = 20; at < 128; at += 4) EXPECT_EQ(Get32(p, g, at), 0u) << at;
    for (u32 at = 128; at < 144; at += 4) EXPECT_EQ(Get32(p, g, at), 0xFFFFFFFFu) << at;
    for (u32 at = 144; at < 268; at += 4) EXPECT_EQ(Get32(p, g, at), 0u) << at;
    EXPECT_EQ(Get32(p, g, 268), 0xF1u);
    ExpectNormalSpare(p, g);

    const auto list = bench.PageData(3, 2);
    ASSERT_EQ(list.mode, DATA_MODE_BUFFERS);
    const u8* l = list.data[0];
    EXPECT_EQ(Get32(l, g, 8), 0x50u);
    EXPECT_EQ(Bytes(l, g, 12, 4), (std::vector<u8>{'E', 'N', 'F', 'B'}));
    for (u32 r = 1; r < 10; ++r) EXPECT_EQ(Get32(l, g, 16 * r + 8), 0u) << r;
    EXPECT_EQ(Get32(l, g, 160), 1u);
    ExpectNormalSpare(l, g);

    EXPECT_EQ(bench.PageData(3, 3).mode, DATA_MODE_IMAGE);
}

TEST(MtkJhlPages, Mode1ListRecord0HasNoValueButKeepsItsTag) {
    SchemeBench bench(Small(64));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 1;
    job.parts = {{1, 2}, {3, 1}, {4, 1, MtkJhlScheme::kAttrReserved}, {5, 1}, {6, 1, MtkJhlScheme::kAttrMapPages}};
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{});
    const auto list = bench.PageData(4, 2);
    ASSERT_EQ(list.mode, DATA_MODE_BUFFERS);
    const u8* l = list.data[0];
    const u8* image = bench.ImagePage(4, 2);
    EXPECT_EQ(Get32(l, g, 8), 0u);
    EXPECT_EQ(Bytes(l, g, 12, 4), (std::vector<u8>{'R', 'E', 'S', 'B'}));
    // Partition 3 sits behind the five reserved blocks.
    EXPECT_EQ(Get32(l, g, 16 + 8), 9u);
    EXPECT_EQ(Bytes(l, g, 16 + 12, 4), Bytes(image, g, 16 + 12, 4));
    EXPECT_EQ(Get32(l, g, 32 + 8), 10u);
    EXPECT_EQ(Bytes(l, g, 32 + 12, 4), (std::vector<u8>{'E', 'N', 'F', 'B'}));
    EXPECT_EQ(Get32(l, g, 160), 3u);

    const auto space = bench.PageData(4, 1);
    const u8* p = space.data[0];
    EXPECT_EQ(Get32(p, g, 4), 2u);
    EXPECT_EQ((std::vector<u32>{Get32(p, g, 8), Get32(p, g, 12), Get32(p, g, 16), Get32(p, g, 20)}),
              (std::vector<u32>{9, 9, 9, 10}));
}

TEST(MtkJhlPages, MapPagesListTheFollowingBlocksUpToAPageBoundary) {
    SchemeBench bench(Small(256));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 3;
    job.parts = {{1, 1}, {2, 1}, {3, 128, MtkJhlScheme::kAttrMapPages}};
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{{{}, {50}, {}, {}}});
    const auto first = bench.PageData(3, 0);
    ASSERT_EQ(first.mode, DATA_MODE_BUFFERS);
    for (u32 k = 0; k < 128; ++k) {
        // Logical block 4 + k lies on physical 3 + k, one further behind block 50.
        EXPECT_EQ(Get32(first.data[0], g, 4 * k), 3 + k);
        EXPECT_EQ(Get32(first.data[1], g, 4 * k), 3 + k + (3 + k >= 50 ? 1 : 0));
    }
    ExpectNormalSpare(first.data[1], g);
    // Exactly 128 entries: page 1 is generated without any, page 2 not at all.
    const auto second = bench.PageData(3, 1);
    ASSERT_EQ(second.mode, DATA_MODE_BUFFERS);
    EXPECT_EQ(Bytes(second.data[0], g, 0, 512), Bytes(bench.ImagePage(3, 1), g, 0, 512));
    ExpectNormalSpare(second.data[0], g);
    EXPECT_EQ(bench.PageData(3, 2).mode, DATA_MODE_IMAGE);
    // Mode 3 puts the list page in the last page of partition 1's block.
    EXPECT_EQ(bench.PageData(2, 3).mode, DATA_MODE_BUFFERS);
}

TEST(MtkJhlPages, ExHeaderAcrossAPageBoundary) {
    for (u32 id : {kJhl, kV306}) {
        SCOPED_TRACE(id);
        SchemeBench bench(Small(64));
        const Geometry& g = bench.Geo();
        JhlJob job;
        job.feature = 1;
        job.exBlock = 20 | 21 << 16;
        job.exAddr = 512 - 64;
        job.parts = {{1, 2}, {3, 4}, {7, 1}, {8, 1}};
        Start(bench, id, job);
        bench.PowerUp(BadLists{{{}, {4}, {}, {}}});
        // Values of partition 1 (logical 3..6) at ex-header bytes 32 + 8k, the last at 108.
        const u32 values[2][4] = {{2, 3, 4, 5}, {2, 3, 5, 6}};
        for (u32 blk : {20u, 21u}) {
            SCOPED_TRACE(blk);
            // Both answers share the socket's page buffer: keep the first.
            std::vector<u8> heads[2];
            const auto head = bench.PageData(blk, 0);
            ASSERT_EQ(head.mode, DATA_MODE_BUFFERS);
            for (int i : {0, 1}) heads[i].assign(head.data[i], head.data[i] + g.PageBytes());
            const auto tail = bench.PageData(blk, 1);
            ASSERT_EQ(tail.mode, DATA_MODE_BUFFERS);
            // The first revision copies block 20's ex-header into both blocks.
            const u32 source = id == kJhl ? 20 : blk;
            for (int i : {0, 1}) {
                const u8* h = heads[i].data();
                for (u32 k = 0; k < 4; ++k) EXPECT_EQ(Get32(h, g, 448 + 32 + 8 * k), values[i][k]);
                EXPECT_EQ(Get32(tail.data[i], g, 108 - 64), values[i][3]);
                EXPECT_EQ(Bytes(h, g, 448, 32), Bytes(bench.ImagePage(source, 0), g, 448, 32));
                EXPECT_EQ(Bytes(tail.data[i], g, 0, 44), Bytes(bench.ImagePage(source, 1), g, 0, 44));
                EXPECT_EQ(Bytes(h, g, 0, 448), Bytes(bench.ImagePage(blk, 0), g, 0, 448));
                EXPECT_EQ(Bytes(tail.data[i], g, 64, 448), Bytes(bench.ImagePage(blk, 1), g, 64, 448));
            }
            EXPECT_EQ(bench.PageData(blk, 2).mode, DATA_MODE_IMAGE);
        }
    }
}

TEST(MtkJhlPages, Mode1BootHeaderXorsTheSocketsExHeader) {
    std::vector<u32> words[2];
    for (u32 id : {kJhl, kV306}) {
        SchemeBench bench(Small(64));
        const Geometry& g = bench.Geo();
        JhlJob job;
        job.feature = 1;
        job.exBlock = 20 | 21 << 16;
        job.exAddr = 100;
        job.parts = {{1, 2}, {3, 4}, {7, 1}, {8, 1}};
        Start(bench, id, job);
        bench.PowerUp(BadLists{{{}, {4}, {}, {}}});
        const auto a = bench.PageData(1, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        std::vector<u8> boot[4];
        for (int i = 0; i < 4; ++i) boot[i].assign(a.data[i], a.data[i] + g.PageBytes());
        const auto ex = bench.PageData(20, 0);
        for (int i = 0; i < 4; ++i) {
            u32 x = 0;
            for (u32 w = 0; w < 32; ++w) x ^= Get32(ex.data[i], g, 100 + 4 * w);
            for (u32 c = 0; c < 8; ++c)
                EXPECT_EQ(Get32(boot[i].data(), g, 64 * c + 24), Get32(bench.ImagePage(1, 0), g, 64 * c + 24) ^ x);
            words[id == kJhl ? 0 : 1].push_back(Get32(boot[i].data(), g, 24));
        }
    }
    EXPECT_EQ(words[0], words[1]);
}

TEST(MtkJhlPages, V306ListAndSpacePagesLeaveOutTheUImageBeforeTheBImage) {
    SchemeBench bench(Small(64));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 1;
    job.parts = {{1, 2}, {3, 1}, {4, 1, MtkJhlScheme::kAttrReserved}, {6, 2, MtkJhlScheme::kAttrUImage},
                 {9, 3, MtkJhlScheme::kAttrBImage}};
    Start(bench, kV306, job);
    bench.PowerUp(BadLists{});
    // Logical a below partition 3 on a - 1, from partition 3 on a + 4.
    const auto list = bench.PageData(4, 2);
    ASSERT_EQ(list.mode, DATA_MODE_BUFFERS);
    const u8* l = list.data[0];
    const u8* image = bench.ImagePage(4, 2);
    EXPECT_EQ(Get32(l, g, 8), 0u);
    EXPECT_EQ(Bytes(l, g, 12, 4), (std::vector<u8>{'R', 'E', 'S', 'B'}));
    EXPECT_EQ(Bytes(l, g, 16, 16), Bytes(image, g, 16, 16));  // the U-Image's record
    EXPECT_EQ(Get32(l, g, 32 + 8), 0u);                        // the B-Image is past the limit
    EXPECT_EQ(Get32(l, g, 160), 1u);

    const auto space = bench.PageData(4, 1);
    const u8* p = space.data[0];
    EXPECT_EQ(Get32(p, g, 4), 0u);
    for (u32 at = 8; at < 32; at += 4) EXPECT_EQ(Get32(p, g, at), 0u) << at;
    EXPECT_EQ((std::vector<u32>{Get32(p, g, 128), Get32(p, g, 132), Get32(p, g, 136), Get32(p, g, 140)}),
              (std::vector<u32>{10, 11, 13, 15}));
}

TEST(MtkJhlPages, V306Mode1GivesRotatedPartitionsMapPagesToo) {
    for (u32 id : {kJhl, kV306}) {
        SCOPED_TRACE(id);
        SchemeBench bench(Small(64));
        JhlJob job;
        job.feature = 1;
        job.parts = {{1, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 3, MtkJhlScheme::kAttrRotated}};
        Start(bench, id, job);
        bench.PowerUp(BadLists{});
        EXPECT_EQ(bench.PageData(6, 0).mode, id == kV306 ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE);
    }
}

TEST(MtkJhlPages, EccVersion2UsesSpareLayout2) {
    SchemeBench bench(Small(128));
    const Geometry& g = bench.Geo();
    JhlJob job;
    job.feature = 2;
    job.ecc = 2;
    job.parts = {{1, 2}, {3, 2}, {81, 3}};
    Start(bench, kJhl, job);
    bench.PowerUp(BadLists{});
    const auto space = bench.PageData(3, 1);
    const u8* p = space.data[0];
    const std::vector<u8> main = Bytes(p, g, 0, 512);
    u8 ecc[6];
    make_ecc_256_ECC2(ecc, main.data());
    make_ecc_256_ECC2(ecc + 3, main.data() + 256);
    EXPECT_EQ(Bytes(p, g, 512 + 8, 6), std::vector<u8>(ecc, ecc + 6));
    // No checksum in this layout: the last spare bytes stay the image's.
    EXPECT_EQ(Bytes(p, g, 512 + 14, 2), Bytes(bench.ImagePage(3, 1), g, 512 + 14, 2));
}

TEST(MtkJhlPages, LargePagesOnAnEightBitBusUseTheLargeForms) {
    Geometry g = Geometry::Large8();
    g.devBlocks = g.imgBlocks = 300;
    g.pagesPerBlock = 4;
    auto ecc = [](const u8* main) {
        u8 e[4];
        GetECCVal(main, e);
        return std::vector<u8>(e, e + 4);
    };
    {
        SCOPED_TRACE("map page: four code slots and the sum");
        SchemeBench bench(g);
        JhlJob job;
        job.feature = 3;
        job.parts = {{1, 1}, {2, 1}, {3, 4, MtkJhlScheme::kAttrMapPages}};
        Start(bench, kJhl, job);
        bench.PowerUp(BadLists{});
        const u8* p = bench.PageData(3, 0).data[0];
        for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Bytes(p, g, 2048 + 44 + 4 * s, 4), ecc(p + 512 * s)) << s;
        u16 sum = 0;
        for (u32 h = 0; h < 31; ++h) sum = u16(sum + Get16(p, g, 2048 + 2 * h));
        EXPECT_EQ(Get16(p, g, 2048 + 62), sum);
    }
    {
        SCOPED_TRACE("pattern page: four code slots and the value");
        SchemeBench bench(g);
        JhlJob job;
        job.feature = 0;
        job.parts = {{2, 3}, {5, 2}};
        job.fsStart = 10;
        job.fsPhys = 0;
        job.fsBlocks = 1 << 8;
        job.mapOffset = u32(g.PageBytes() * (20 * g.pagesPerBlock + 1));
        Start(bench, kJhl, job, [&](std::vector<u8>& image) {
            Put32(image, g, job.mapOffset, 1);
            Put32(image, g, job.mapOffset + 4, 0);
        });
        bench.PowerUp(BadLists{{{}, {7}, {}, {}}});
        const auto a = bench.PageData(11, 0);
        ASSERT_EQ(a.mode, DATA_MODE_BUFFERS);
        for (int i : {0, 1}) {
            const u8* p = a.data[i];
            for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Bytes(p, g, 2048 + 8 + 16 * s, 4), ecc(p + 512 * s)) << s;
            EXPECT_EQ(Get32(p, g, 2048 + 4), 12u + u32(i));
            EXPECT_EQ(Get32(p, g, 64), 12u + u32(i));
        }
    }
}
