#include "codes/RsEcc10.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "BadBlockMgr.h"
#include "CodeModels.h"
#include "EngineRig.h"

namespace {
using Ecc = std::array<u8, kRsEcc10Bytes>;

const codemodel::Field& Gf1024() {
    static const codemodel::Field f(10, 0x409);
    return f;
}

// One code object for the whole test (it is as large as the scheme holds it).
const RsEcc10& Code() {
    static const auto code = std::make_unique<RsEcc10>();
    return *code;
}

Ecc Encode(const u8* sector) {
    Ecc e;
    Code().Encode(sector, e.data());
    return e;
}

std::vector<u32> ModelParity(const u8* main) { return codemodel::Rs10Parity(main); }
Ecc ModelEcc(const u8* main) { return codemodel::Rs10Ecc(main); }

TEST(BinaryGaloisField, TablesOfTheDegreeTenField) {
    const BinaryGaloisField f(10);
    EXPECT_EQ(sizeof(BinaryGaloisField), 6156u);
    EXPECT_EQ(f.Elements(), 1024u);
    EXPECT_EQ(f.AlphaFromIndex(1023), 1u);
    EXPECT_EQ(f.AlphaFromIndex(0), 1u);
    EXPECT_EQ(f.AlphaFromIndex(1024), 2u);
    EXPECT_EQ(f.AlphaFromIndex(-1), f.AlphaFromIndex(1022));
    EXPECT_EQ(f.Log(1), 1023u);
    EXPECT_EQ(f.Log(0), 1u);
    for (u32 i = 0; i < 1023; ++i) ASSERT_EQ(f.Power(i), Gf1024().exp[i]) << "alpha^" << i;
    std::mt19937 rng(3);
    for (int n = 0; n < 1000; ++n) {
        const u32 a = rng() & 1023, b = rng() & 1023;
        ASSERT_EQ(f.Multiply(a, b), Gf1024().Mul(a, b)) << a << " * " << b;
    }
    EXPECT_EQ(f.Multiply(0x10000 | 3, 5), f.Multiply(3, 5)) << "only the low 16 bits of the first factor";

    const BinaryGaloisField copy(f);
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(copy.AlphaFromIndex(i), f.AlphaFromIndex(i));
}

TEST(BinaryGaloisField, OrderAndPrimitivePolynomials) {
    struct Case {
        u32 v;
        int order;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{0x409, 10}, Case{0x80000000u, 31}})
        EXPECT_EQ(BinaryGaloisField::Order(c.v), c.order) << c.v;
    const u32 expected[] = {0x7, 0xB, 0x13, 0x25, 0x43, 0x89, 0x11D, 0x211, 0x409,
                            0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};
    for (u32 degree = 2; degree <= 16; ++degree) {
        const u32 poly = BinaryGaloisField::PrimitivePolynomial(degree);
        EXPECT_EQ(poly, expected[degree - 2]);
        EXPECT_EQ(BinaryGaloisField::Order(poly), int(degree));
    }
    EXPECT_EQ(BinaryGaloisField::PrimitivePolynomial(17), 0u);
    // A smaller field from the list: alpha has order 2^m - 1.
    const BinaryGaloisField f5(5);
    EXPECT_EQ(f5.Elements(), 32u);
    for (int i = 1; i < 31; ++i) EXPECT_NE(f5.AlphaFromIndex(i), 1u) << i;
    EXPECT_EQ(f5.AlphaFromIndex(31), 1u);
}

TEST(RsEcc10, ParametersAndGeneratorOfTheCode) {
    EXPECT_EQ(Code().m_code_length, 520u);
    EXPECT_EQ(Code().m_data_length, 512u);
    EXPECT_EQ(Code().m_t, 4u);
    const std::vector<u32> g = codemodel::RsGenerator(Gf1024(), 8);
    for (int k = 0; k <= 8; ++k) EXPECT_EQ(Code().m_gen[k], g[k]) << "g" << k;
}

TEST(RsEcc10, ZeroSectorHasZeroCode) {
    const std::vector<u8> sector(528, 0);
    EXPECT_EQ(Encode(sector.data()), Ecc{});
}

TEST(RsEcc10, RandomSectorsMatchLongDivision) {
    std::mt19937 rng(10);
    for (int n = 0; n < 40; ++n) {
        const auto s = codemodel::RandomBytes(rng, 528);
        ASSERT_EQ(Encode(s.data()), ModelEcc(s.data())) << "sector " << n;
    }
    const std::vector<u8> erased(528, 0xFF);
    EXPECT_EQ(Encode(erased.data()), ModelEcc(erased.data()));
}

TEST(RsEcc10, CodewordVanishesAtTheEightRoots) {
    std::mt19937 rng(11);
    const auto s = codemodel::RandomBytes(rng, 512);
    std::vector<u32> codeword = ModelParity(s.data());
    ASSERT_EQ(Encode(s.data()), ModelEcc(s.data()));
    codeword.insert(codeword.end(), s.rbegin(), s.rend());
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(Gf1024().Eval(codeword, Gf1024().Alpha(i)), 0u) << "alpha^" << i;
}

TEST(RsEcc10, LinearAndBlindToTheSpareBytes) {
    std::mt19937 rng(12);
    auto a = codemodel::RandomBytes(rng, 528);
    const auto b = codemodel::RandomBytes(rng, 528);
    std::vector<u8> sum(528);
    for (int i = 0; i < 528; ++i) sum[i] = a[i] ^ b[i];
    const Ecc ea = Encode(a.data()), eb = Encode(b.data());
    Ecc expected;
    for (u32 i = 0; i < kRsEcc10Bytes; ++i) expected[i] = ea[i] ^ eb[i];
    EXPECT_EQ(Encode(sum.data()), expected);

    for (int i = 512; i < 518; ++i) a[i] ^= 0xFF;
    EXPECT_EQ(Encode(a.data()), ea) << "spare bytes 0 to 5 are not covered";
}

// The scheme that holds this code sits in the aligned-buffer arena beside the
// engine and its bus driver; its members as it lays them out.
struct MixedStyleSchemeLayout {
    alignas(BadBlockMgr) u8 base[sizeof(BadBlockMgr)];
    u32 datafile_start[16], start[16], end[16], length[16], style[16], max_bb[16];
    u8* page_buffers[4];
    u32 table_pages, table_pages_per_block;
    int last_table_page[4];
    u8* bad_block_info;
    RsEcc10 code;
    u32 mark_location;
    u16 mark_mask;
    int map_block;
    u8* map_page;
};

TEST(RsEcc10, SchemeHoldingTheCodeFitsTheArenaBesideTheEngine) {
    rig::EngineRig rig(rig::ThisDevice());
    rig.Start();
    // The engine, its bus driver and the scheme None: room for ours on top of
    // all three is more than it needs.
    ASSERT_EQ(LM_Phapi::AlignedBufLive(), 3u);
    void* scheme = LM_Phapi::AlignedBufGet(u32(sizeof(MixedStyleSchemeLayout)));
    EXPECT_NE(scheme, nullptr);
    LM_Phapi::AlignedBufFree(scheme);
    EXPECT_LT(sizeof(MixedStyleSchemeLayout), LM_Phapi::kArenaBytes / 2);
}
}  // namespace
