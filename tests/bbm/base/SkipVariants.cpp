// The schemes that place the image exactly as Skip Bad Blocks does, under IDs,
// names and units of their own: placement of a random bad block pattern,
// error 40 naming the scheme's own unit, the registry's answers and the
// destructor's line.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Skip.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::Geometry;
using schemebench::SchemeBench;

namespace {

struct Variant {
    u32 id;
    const char* name;
    const char* file;  // the registry's file answer
    const char* unit;  // the unit named by its errors
    const char* dtor;  // the destructor lines on the console
    std::vector<std::pair<const char*, u32>> settings;
    u32 progBlocks = 2008;  // NumBlocksProgGet on this device
};

// Placed on this device and on a small large-page one (32 blocks, 4 reserved).
const Variant kVariants[] = {
    {0xb5, "Skip with Atmel BBM Largepage", "..\\BBMgr_Skip_Atmel_Largepage.cpp", "BBMgr_Skip", "BBMgr_Skip: dtor\n", {}},
    {0xc0, "Skip With Monahans ECC", "..\\BBMgr_Skip_Monahans_ECC.cpp", "BBMgr_Skip_Monahans_ECC",
     "BBMgr_Skip_Monahans_ECC: dtor\n", {}},
    {0x17, "Vendrake Navigation Skip", "..\\BBMgr_Vendrake_Nav_Skip.cpp", "BBMgr_Vendrake_Nav_Skip",
     "BBMgr_Vendrake_Nav_Skip: dtor\n", {}},
    {0x3c, "Skip with Specail Bad Block Mark", "..\\BBMgr_Skip_BBMark.cpp", "BBMgr_Skip_BBMark",
     "BBMgr_Skip_BBMark: dtor\n", {{"Bad Block Marker Offset", 2}}},
    {0x92, "OWQ File System for KTRV4C", "..\\BBMgr_OWQ_KTRV4C.cpp", "BBMgr_OWQ_KTRV4C", "BBMgr_OWQ_KTRV4C:\tdtor\n", {}},
    {0x5e, "Skip with Required Good Blocks", "..\\BBMgr_Skip_RGB.cpp", "BBMgr_Skip_RGB", "BBMgr_Skip_RGB: dtor\n",
     {{"Required good block area: Start block", 0}, {"Required good block area: Number of blocks", 10}}},
    {0x58, "Skip_Galdric", "..\\BBMgr_Skip_Galdric.cpp", "BBMgr_Skip_Galdric", "BBMgr_Skip_Galdric: dtor\n", {}},
    {0x6b, "Skip Bad Blocks within PrivateArea", "..\\BBMgr_Skip_PrivateArea.cpp", "BBMgr_Skip_PrivateArea",
     "BBMgr_Skip_PRA: dtor\n", {{"Blocks of Private Area", 28}}, 28},
    {0xd1, "Block 0 Only", "..\\BBMgr_Block0Only.cpp", "BBMgr_Skip", "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\n", {},
     2048},
    {0x62, "Skip Bad Blocks for MLC", "..\\BBMgr_Skip_MLC.cpp", "BBMgr_Skip_MLC", "BBMgr_Skip_MLC: dtor\n", {}},
    {0x8a, "Skip bad blocks MLC2", "..\\BBMgr_Skip_MLC2.cpp", "BBMgr_Skip_MLC2", "BBMgr_Skip_MLC2: dtor\n", {}},
    {0xb0, "Skip bad blocks MLC4", "..\\BBMgr_Skip_MLC4.cpp", "BBMgr_Skip_MLC4", "BBMgr_Skip_MLC4: dtor\n", {}},
    {0xba, "Skip bad blocks MLC5", "..\\BBMgr_Skip_MLC5.cpp", "BBMgr_Skip_MLC5", "BBMgr_Skip_MLC5: dtor\n", {}},
    {0x8b, "Skip bad blocks MLC3", "..\\BBMgr_Skip_MLC3.cpp", "BBMgr_Skip_MLC3", "BBMgr_Skip_MLC3: dtor\n", {}},
};

// Random bad blocks per DUT index, never in blocks 0 to 9 (some schemes
// reject those), up to the bad block reserve.
BadLists RandomBadBlocks(u32 devBlocks, u32 most, u32 seed) {
    std::mt19937 gen(seed);
    BadLists bad;
    for (auto& list : bad) {
        std::set<u32> blocks;
        const u32 count = std::uniform_int_distribution<u32>(0, most)(gen);
        while (blocks.size() < count) blocks.insert(std::uniform_int_distribution<u32>(10, devBlocks - 1)(gen));
        list.assign(blocks.begin(), blocks.end());
    }
    return bad;
}

// Where Skip Bad Blocks (ID 1) places every logical block it covers.
std::vector<std::array<u32, 4>> SkipPlacement(const Geometry& g, const BadLists& bad) {
    SchemeBench bench(g);
    bench.Create(0x01);
    bench.PowerUp(bad);
    std::vector<std::array<u32, 4>> phys;
    for (u32 log = 0; log < bench.Scheme().NumBlocksProgGet(); ++log) phys.push_back(bench.Translate(log));
    return phys;
}

Geometry SmallLargePage() {
    Geometry g = Geometry::Small(32, 4);
    g.spareWords = 64;
    return g;
}

class PlainSkipVariant : public ::testing::TestWithParam<Variant> {
protected:
    void Create(SchemeBench& bench) {
        for (const auto& [name, value] : GetParam().settings) bench.Host().SetSetting(name, value);
        bench.Create(GetParam().id);
    }
};

TEST_P(PlainSkipVariant, PlacesEveryLogicalBlockAsSkipBadBlocks) {
    const Geometry g;  // this device
    for (u32 seed : {1u, 2u, 3u}) {
        const BadLists bad = RandomBadBlocks(g.devBlocks, g.blkBadMax, seed);
        const auto expected = SkipPlacement(g, bad);
        SchemeBench bench(g);
        Create(bench);
        bench.PowerUp(bad);
        BadBlockMgr& s = bench.Scheme();
        ASSERT_EQ(s.NumBlocksProgGet(), GetParam().progBlocks);
        EXPECT_EQ(s.NumBlocksReadGet(), s.NumBlocksProgGet());
        EXPECT_TRUE(bench.Host().DutFails().empty());
        for (u32 log = 0; log < expected.size(); ++log)
            ASSERT_EQ(bench.Translate(log), expected[log]) << "seed " << seed << " logical " << log;
    }
}

TEST_P(PlainSkipVariant, PastTheDeviceEndOnASocketNotInUseIsErrorFortyOfItsOwnUnit) {
    SchemeBench bench(SmallLargePage(), 0x7);  // DUT index 3 not in use
    Create(bench);
    bench.PowerUp(BadLists{{{}, {}, {}, {20}}});
    EXPECT_EQ(bench.Translate(30)[3], 31u);
    const auto e = CaughtHostError([&] { bench.Translate(31); });
    EXPECT_EQ(e.code, ERR_PAGE_RANGE);
    EXPECT_EQ(e.file, GetParam().unit);
    EXPECT_EQ(e.message, "");
}

TEST_P(PlainSkipVariant, RegistryListsItUnderItsOwnNameAndFile) {
    const Variant& v = GetParam();
    BBSchemeQueryFn fn = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(v.id), &fn));
    void* name = nullptr;
    void* file = nullptr;
    void* id = nullptr;
    ASSERT_TRUE(fn(BB_QUERY_NAME, &name));
    ASSERT_TRUE(fn(BB_QUERY_FILENAME, &file));
    ASSERT_TRUE(fn(BB_QUERY_ID, &id));
    EXPECT_STREQ(static_cast<const char*>(name), v.name);
    EXPECT_STREQ(static_cast<const char*>(file), v.file);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(id), v.id);
}

TEST_P(PlainSkipVariant, DestructorNamesTheClassBeforeTheBase) {
    SchemeBench bench(SmallLargePage());
    Create(bench);
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Take(), std::string(GetParam().dtor) + "BadBlockMgr: dtor\n");
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, PlainSkipVariant, ::testing::ValuesIn(kVariants),
                         [](const auto& p) { return "Id" + std::to_string(p.param.id); });

TEST(AtmelLargepage, MakesASkipBadBlocksObjectWithSkipsConstructor) {
    BBSchemeQueryFn atmel = nullptr, skip = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0xb5, &atmel));
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x01, &skip));
    void* atmelCtor = nullptr;
    void* skipCtor = nullptr;
    ASSERT_TRUE(atmel(BB_QUERY_CTOR, &atmelCtor));
    ASSERT_TRUE(skip(BB_QUERY_CTOR, &skipCtor));
    EXPECT_EQ(atmelCtor, skipCtor);

    SchemeBench bench(Geometry::Small());
    BadBlockMgr& s = bench.Create(0xb5);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(&s), nullptr);
    EXPECT_EQ(bench.Host().EventLog().back(), "Bad blocking scheme = Skip with Atmel BBM Largepage");
    // The base checks of Skip Bad Blocks: a bad block 0 rejects the socket.
    EXPECT_EQ(bench.PowerUp(BadLists{{{0}, {}, {}, {}}}).badBlocksRead, 0u);
    EXPECT_EQ(bench.LogLines("Block 0 is bad on Skt4").size(), 1u);
}

}  // namespace
