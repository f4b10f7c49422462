// Scheme Skip_JX_BBT (0xe3) on the bench: the two table copies in the two
// highest good blocks, their pages and 16-bit codes, refusals.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "EngineRig.h"
#include "SchemeBench.h"
#include "byte_order.h"
#include "base/BBMgr_Skip_JX_BBT.h"
#include "codes/NAND_m_Ecc1Calculate.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

namespace {
constexpr u32 kId = 0xe3;
constexpr u32 kUnmapped = 0xFFFFFFFFu;

// The code bit by bit, from the definition of each bit's set of data bits.
u16 Ecc1Model(const u8* d) {
    auto bit = [&](u32 k, int j) { return (d[k] >> j) & 1; };
    int r[16] = {};
    for (u32 k = 0; k < 256; ++k) {
        for (int j : {1, 3, 5, 7}) r[0] ^= bit(k, j);
        for (int j : {2, 3, 6, 7}) r[1] ^= bit(k, j);
        for (int j : {4, 5, 6, 7}) r[2] ^= bit(k, j);
        for (int i = 0; i < 8; ++i)
            if ((k >> i) & 1)
                for (int j = 0; j < 8; ++j) r[3 + i] ^= bit(k, j);
        for (int j : {0, 2, 4, 6}) r[12] ^= bit(k, j);
        for (int j : {0, 1, 4, 5}) r[13] ^= bit(k, j);
    }
    for (int b = 1; b <= 10; ++b) r[15] ^= r[b];
    r[15] ^= r[13];
    u16 v = 0;
    for (int b = 0; b < 16; ++b) v = u16(v | r[b] << b);
    return v;
}

TEST(JxPageEcc, VectorsAndRandomDataAgainstTheBitModel) {
    Bytes abc(256, 0xFF);
    abc[0] = 'a';
    abc[1] = 'b';
    abc[2] = 'c';
    EXPECT_EQ(NAND_m_Ecc1Calculate(abc.data()), 0xB00B);
    EXPECT_EQ(Ecc1Model(abc.data()), 0xB00B);
    EXPECT_EQ(NAND_m_Ecc1Calculate(Bytes(256, 0x00).data()), 0);
    EXPECT_EQ(NAND_m_Ecc1Calculate(Bytes(256, 0xFF).data()), 0);
    std::mt19937 rng(107);
    for (int n = 0; n < 200; ++n) {
        Bytes d(256);
        for (auto& b : d) b = u8(rng());
        if (n < 100) d.assign(256, 0), d[rng() % 256] = u8(1u << (rng() % 8));  // one bit set
        ASSERT_EQ(NAND_m_Ecc1Calculate(d.data()), Ecc1Model(d.data())) << n;
    }
}

// This device (2048 + 64 16-bit words) and the 8-bit 2048 + 64 device the
// format was made for.
Geometry ThisDevice() { return Geometry{}; }
Geometry Large8() { return Geometry::Large8(); }

struct Jx {
    explicit Jx(Geometry g, const BadLists& bad = {}) : bench(g) {
        bench.Create(kId);
        bench.PowerUp(bad);
    }
    BBMgr_JX_BBT& Scheme() { return bench.SchemeAs<BBMgr_JX_BBT>(); }
    const u8* Page(int dut, u32 k) { return Scheme().WorkPage(dut, k); }
    SchemeBench bench;
};

struct TopCase {
    const char* what;
    std::vector<u32> bad;
    u32 copy1, copy2;  // physical blocks of logical 2047 and 2046
    u8 byte511 = 0xAF;   // 2047 and 2046 are 10 whatever their state
};

TEST(JxTables, CopiesOnTheTwoHighestGoodBlocks) {
    const TopCase cases[] = {
        {"no bad block", {}, 2047, 2046},
        {"2047 bad", {2047}, 2046, 2045},
        {"2046 bad", {2046}, 2047, 2045},
        {"the top three bad", {2045, 2046, 2047}, 2044, 2043, 0xA3},
        {"bad blocks lower down", {7, 1000}, 2047, 2046},
    };
    for (Geometry g : {ThisDevice(), Large8()})
        for (const TopCase& c : cases) {
            Jx jx(g, {{c.bad, {}, {}, {}}});
            const auto t1 = jx.bench.Translate(2047), t2 = jx.bench.Translate(2046);
            EXPECT_EQ(t1[0], c.copy1) << c.what;
            EXPECT_EQ(t2[0], c.copy2) << c.what;
            EXPECT_EQ(t1[1], 2047u);
            EXPECT_EQ(t2[1], 2046u);
            for (u32 table : {1u, 3u}) {
                const u8* page = jx.Page(0, table);
                EXPECT_EQ(page[511], c.byte511) << c.what;
                for (u32 b : c.bad) {
                    if (b >= 2046) continue;
                    EXPECT_EQ((page[b / 4] >> (2 * (b % 4))) & 3, 0) << c.what << " block " << b;
                }
                for (u32 x = 512; x < g.mainWords * g.WordBytes(); ++x) ASSERT_EQ(page[x], 0xFF) << c.what << " " << x;
            }
            for (u32 header : {0u, 2u}) EXPECT_EQ(load_le32(jx.Page(0, header) + 16), c.bad.size()) << c.what;
        }
}

TEST(JxTables, HeaderPagesAndTheirCodes) {
    for (Geometry g : {ThisDevice(), Large8()}) {
        Jx jx(g, {{{}, {3, 9}, {}, {}}});
        const u32 main = g.mainWords * g.WordBytes();
        const u8* h1 = jx.Page(1, 0);
        const u8* h2 = jx.Page(1, 2);
        Bytes expected(jx.bench.Geo().PageBytes(), 0xFF);
        std::fill(expected.begin(), expected.begin() + 64, 0x00);
        expected[0] = 'B';
        expected[1] = 'B';
        expected[2] = 'T';
        expected[13] = 2;
        expected[16] = 2;  // two listed bad blocks, little-endian
        for (u32 m = 0; m < 8; ++m) {
            const u16 v = Ecc1Model(expected.data() + m * (main / 8));
            expected[main + 2 * m] = u8(v);
            expected[main + 2 * m + 1] = u8(v >> 8);
        }
        EXPECT_EQ(Bytes(h1, h1 + expected.size()), expected);
        expected[8] = 1;  // copy 2
        for (u32 m = 0; m < 8; ++m) {
            const u16 v = Ecc1Model(expected.data() + m * (main / 8));
            expected[main + 2 * m] = u8(v);
            expected[main + 2 * m + 1] = u8(v >> 8);
        }
        EXPECT_EQ(Bytes(h2, h2 + expected.size()), expected);
        // Table pages: each eighth's code over its first 256 bytes.
        const u8* t = jx.Page(1, 1);
        for (u32 m = 0; m < 8; ++m)
            EXPECT_EQ(load_le16(t + main + 2 * m), Ecc1Model(t + m * (main / 8))) << m;
        EXPECT_EQ(t[0], 0x3F);  // block 3
        EXPECT_EQ(t[2], 0xF3);  // block 9
    }
}

// Every power-up starts the copies afresh: blocks bad only on the earlier
// devices leave no trace.
TEST(JxTables, NewDevicesStartFromErasedCopies) {
    // One bench at a time: a bench is the module's host while it lives.
    auto pages = [](const std::vector<BadLists>& powerUps) {
        SchemeBench bench(ThisDevice());
        bench.Create(kId);
        for (const BadLists& bad : powerUps) bench.PowerUp(bad);
        auto& s = bench.SchemeAs<BBMgr_JX_BBT>();
        std::vector<Bytes> out;
        for (u32 k = 0; k < 4; ++k) out.emplace_back(s.WorkPage(0, k), s.WorkPage(0, k) + 4224);
        out.push_back({u8(bench.Translate(2047)[0] == 2047)});
        return out;
    };
    const BadLists earlier = {{{9, 12, 2047}, {}, {}, {}}}, later = {{{13}, {}, {}, {}}};
    EXPECT_EQ(pages({earlier, later}), pages({later}));
}

TEST(JxTables, PageDataServesTheCopies) {
    Jx jx(ThisDevice(), {{{}, {2047}, {}, {}}});
    ImagePageInfo none{};  // the copies need no image
    for (u32 page : {0u, 1u}) {
        const auto c1 = jx.bench.PageData(2047, page, none);
        const auto c2 = jx.bench.PageData(2046, page, none);
        EXPECT_EQ(c1.mode, DATA_MODE_BUFFERS);
        EXPECT_EQ(c2.mode, DATA_MODE_BUFFERS);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c1.data[i], jx.Page(i, page));
            EXPECT_EQ(c2.data[i], jx.Page(i, page + 2));
        }
    }
    // Pages 2 and up of a copy's block come from the image; blocks between
    // the map's end and the copies are unmapped and get nothing.
    Bytes block;
    auto blockPage = [&](u32 blk, u32 page) {
        block.assign(jx.bench.Geo().BlockBytes(), 0x5A);
        ImagePageInfo w = rig::EngineRig::Window(block, blk * jx.bench.Geo().BlockBytes(), blk, 1);
        return jx.bench.PageData(blk, page, w);
    };
    const auto image = blockPage(2047, 2);
    EXPECT_EQ(image.mode, DATA_MODE_IMAGE);
    EXPECT_EQ(image.data[0], block.data() + 2 * jx.bench.Geo().PageBytes());
    EXPECT_EQ(blockPage(2045, 0).data, (std::array<u8*, 4>{}));
    EXPECT_EQ(jx.bench.Translate(2045), (std::array<u32, 4>{kUnmapped, kUnmapped, kUnmapped, kUnmapped}));
    EXPECT_EQ(jx.Scheme().GetBadBlockMarkOffset(), 48u);
}

TEST(JxRefusals, GeometryAndWorkSpace) {
    {
        Geometry g = ThisDevice();
        g.mainWords = 1024;
        SchemeBench b(g);
        const auto e = CaughtHostError([&] { b.Construct(kId); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.message, "Not supported NAND GEOMETRY ");
        EXPECT_EQ(e.file, "BBMgr_Skip_JX_BBT");
    }
    // Four pages per socket of this device's 4224 bytes: 67584; the 33792 of
    // 2112-byte pages is short here.
    for (u32 bytes : {33792u, 67583u, 67584u}) {
        SchemeBench b(ThisDevice());
        b.Host().SetWorkSpaceSize(bytes);
        const auto e = testsupport::HostErrorOf([&] { b.Create(kId); });
        if (bytes < 67584) {
            EXPECT_EQ(e.code, ERR_WORKSPACE) << bytes;
            EXPECT_EQ(e.message, "Work Space not large enough, check Database !!!");
        } else {
            EXPECT_EQ(e.code, 0u) << e.message;
        }
    }
    {
        SchemeBench b(Large8());
        b.Host().SetWorkSpaceSize(33792);
        EXPECT_EQ(testsupport::HostErrorOf([&] { b.Create(kId); }).code, 0u);
    }
}

TEST(JxLifecycle, ListOneDestructorAndNothingLeft) {
    SchemeBench b(ThisDevice());
    b.Host().SelectAll(SECTOR_LIST_PROGRAM, false);
    b.Create(kId);
    EXPECT_TRUE(b.Host().Selected(SECTOR_LIST_PROGRAM, 2047));
    EXPECT_TRUE(b.Host().Selected(SECTOR_LIST_PROGRAM, 2046));
    EXPECT_FALSE(b.Host().Selected(SECTOR_LIST_PROGRAM, 2045));
    b.PowerUp({});
    sim::console::Clear();
    b.Destroy();
    EXPECT_EQ(sim::console::Text(), "BBMgr_JX_BBT: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(b.Host().LiveAllocations(), 0u);
}
}  // namespace
