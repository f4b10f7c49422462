// The per-unit registration pattern and the registry's creation failures,
// through schemes that this program registers itself.
#include <gtest/gtest.h>

#include <string>

#include "BBMgr_Skip.h"
#include "SchemeBench.h"

using schemebench::CaughtHostError;
using schemebench::SchemeBench;

namespace {
// A unit that hands out the skip constructor under its own ID and name.
constexpr u32 kSkipAgainId = 0xFFFF0101;
constexpr SchemeInfo kSkipAgain{"Skip again (test)", kSkipAgainId, "SkipAgain.cpp"};
}  // namespace
BB_REGISTER_SCHEME(BBMgr_Skip, kSkipAgain)

namespace {
// A unit whose query answers true for the constructor but gives none.
constexpr u32 kNoCtorId = 0xFFFF0102;
constexpr SchemeInfo kNoCtor{"No constructor (test)", kNoCtorId, "NoCtor.cpp"};
}  // namespace
BB_REGISTER_SCHEME_CTOR(kNoCtor, nullptr)

namespace {
// A query that knows its ID and nothing else.
constexpr u32 kIdOnlyId = 0xFFFF0103;
bool IdOnlyQuery(BB_SUPPORT_QUERY_E q, void** out) {
    if (q != BB_QUERY_ID) return false;
    *out = reinterpret_cast<void*>(uintptr_t{kIdOnlyId});
    return true;
}
const int kIdOnlyRegistered = BadBlockMgr::AddBBScheme(&IdOnlyQuery);

BBSchemeQueryFn Lookup(u32 id) {
    BBSchemeQueryFn fn = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &fn)) << std::hex << id;
    return fn;
}
}  // namespace

TEST(SchemeRegistration, OneConstructorUnderTwoIdsMakesTheSameClass) {
    void* skip_ctor = nullptr;
    void* again_ctor = nullptr;
    ASSERT_TRUE(Lookup(0x01)(BB_QUERY_CTOR, &skip_ctor));
    ASSERT_TRUE(Lookup(kSkipAgainId)(BB_QUERY_CTOR, &again_ctor));
    EXPECT_EQ(skip_ctor, again_ctor);

    SchemeBench bench(schemebench::Geometry::Small());
    BadBlockMgr& s = bench.Create(kSkipAgainId);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(&s), nullptr);
    EXPECT_EQ(bench.Host().EventLog().back(), "Bad blocking scheme = Skip again (test)");
    void* file = nullptr;
    ASSERT_TRUE(Lookup(kSkipAgainId)(BB_QUERY_FILENAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), "SkipAgain.cpp");
}

TEST(SchemeRegistration, CreationStopsWhenTheQueryCannotNameOrBuild) {
    ASSERT_GT(kIdOnlyRegistered, 0);
    const struct {
        u32 id;
        const char* message;
    } cases[] = {
        {kIdOnlyId, "Error querying BadBlocking Scheme"},
        {kNoCtorId, "Error constructing BadBlocking Scheme"},
    };
    for (const auto& c : cases) {
        SchemeBench bench(schemebench::Geometry::Small());
        const auto e = CaughtHostError([&] { bench.Construct(c.id); });
        EXPECT_EQ(e.code, ERR_RUNTIME);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_EQ(e.message, c.message);
    }
}

TEST(SchemeRegistration, QueryHelpersAnswerFalseWithoutAnAnswer) {
    const char* name = "untouched";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(Lookup(kIdOnlyId), &name));
    EXPECT_EQ(name, nullptr);
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(Lookup(kNoCtorId), &name));
    EXPECT_STREQ(name, "No constructor (test)");

    SchemeBench bench(schemebench::Geometry::Small());
    BB_SCHEME_PARAMS params = bench.Params();
    BadBlockMgr* const sentinel = reinterpret_cast<BadBlockMgr*>(uintptr_t{0x10});
    for (u32 id : {kNoCtorId, kIdOnlyId}) {
        BadBlockMgr* made = sentinel;
        EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(Lookup(id), &params, &made)) << std::hex << id;
        EXPECT_EQ(made, sentinel);  // left alone
    }
}
