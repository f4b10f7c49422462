// Scheme registry and selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "BBMgr_None.h"
#include "BBMgr_Skip.h"
#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::CaughtHostError;
using schemebench::SchemeBench;

namespace {
schemebench::Geometry Small() { return schemebench::Geometry::Small(); }
}  // namespace

TEST(SchemeRegistry, NoneAndSkipAreTheFirstTwoRegistered) {
    ASSERT_GE(BadBlockMgr::NumRegisteredSchemes(), 2);
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::RegisteredScheme(0), &name));
    EXPECT_STREQ(name, "None");
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(BadBlockMgr::RegisteredScheme(1), &name));
    EXPECT_STREQ(name, "Skip Bad Blocks");
}

TEST(SchemeRegistry, IdSelectsTheSchemeAndLogsItsName) {
    struct Case {
        u32 id;
        const char* name;
        bool (*isClass)(BadBlockMgr&);
    };
    const Case cases[] = {
        {0x00, "None", [](BadBlockMgr& s) { return dynamic_cast<BBMgr_None*>(&s) != nullptr; }},
        {0x01, "Skip Bad Blocks", [](BadBlockMgr& s) { return dynamic_cast<BBMgr_Skip*>(&s) != nullptr; }},
    };
    for (const Case& c : cases) {
        SchemeBench bench(Small());
        BadBlockMgr& s = bench.Construct(c.id);
        EXPECT_TRUE(c.isClass(s)) << c.name;
        ASSERT_FALSE(bench.Host().EventLog().empty());
        EXPECT_EQ(bench.Host().EventLog().back(), std::string("Bad blocking scheme = ") + c.name);
    }
}

TEST(SchemeRegistry, UnregisteredIdAndMissingSettingStopCreation) {
    {
        SchemeBench bench(Small());
        const auto e = CaughtHostError([&] { bench.Construct(0x02); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, "Unsupported Bad block handling type ID=0x 2");
    }
    {
        SchemeBench bench(Small());
        const auto e = CaughtHostError([&] { bench.Construct(0xABC); });
        EXPECT_EQ(e.message, "Unsupported Bad block handling type ID=0xABC");
    }
    {
        SchemeBench bench(Small());
        BB_SCHEME_PARAMS params = bench.Params();
        const auto e = CaughtHostError([&] { BadBlockMgr::Construct(&params, nullptr); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, "Missing parameter: Bad block handling type");
    }
}

TEST(SchemeRegistry, KeyReplacesTheSettingName) {
    SchemeBench bench(Small());
    bench.Host().SetSetting("Other scheme key", 0x01);
    BB_SCHEME_PARAMS params = bench.Params();
    BadBlockMgr* s = BadBlockMgr::Construct(&params, "Other scheme key");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    s->DeleteObj();
    const auto e = CaughtHostError([&] { BadBlockMgr::Construct(&params, "Missing key"); });
    EXPECT_EQ(e.message, "Missing parameter: Missing key");
}

TEST(SchemeRegistry, QueryHelpers) {
    BBSchemeQueryFn fn = reinterpret_cast<BBSchemeQueryFn>(1);
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x02, &fn));
    EXPECT_EQ(fn, nullptr);
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x01, &fn));
    EXPECT_EQ(fn, BadBlockMgr::RegisteredScheme(1));

    void* out = nullptr;
    ASSERT_TRUE(fn(BB_QUERY_FILENAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "..\\BBMgr_Skip.cpp");
    ASSERT_TRUE(fn(BB_QUERY_ID, &out));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out), 1u);
    out = &out;
    EXPECT_FALSE(fn(BB_SUPPORT_QUERY_E(4), &out));
    EXPECT_EQ(out, &out);  // left alone

    SchemeBench bench(Small());
    BB_SCHEME_PARAMS params = bench.Params();
    BadBlockMgr* made = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(BadBlockMgr::RegisteredScheme(0), &params, &made));
    ASSERT_NE(dynamic_cast<BBMgr_None*>(made), nullptr);
    made->DeleteObj();
}

TEST(SchemeRegistry, ListingShowsEveryScheme) {
    sim::console::Clear();
    const int n = BadBlockMgr::GetAllBBSchemes();
    EXPECT_EQ(n, BadBlockMgr::NumRegisteredSchemes());
    const std::string text = sim::console::Text();
    EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_NE(text.find("    None" + std::string(26, ' ') + "\tID=0x 0  FileName=..\\BBMgr_None.cpp   \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    Skip Bad Blocks" + std::string(15, ' ') + "\tID=0x 1  FileName=..\\BBMgr_Skip.cpp   \n"),
              std::string::npos)
        << text;
}
