// Registry edge cases that leave entries behind; the tests run in this order
// in their own program.
#include <gtest/gtest.h>

#include "SchemeBench.h"
#include "sim/ose/Console.h"

using schemebench::CaughtHostError;

namespace {
bool FailingQuery(BB_SUPPORT_QUERY_E, void**) { return false; }
}  // namespace

TEST(SchemeRegistryFull, ListingReportsAQueryThatFails) {
    ASSERT_GT(BadBlockMgr::AddBBScheme(&FailingQuery), 0);
    sim::console::Clear();
    BadBlockMgr::GetAllBBSchemes();
    EXPECT_NE(sim::console::Text().find("Error querying BadBlocking Scheme\n"), std::string::npos);
}

TEST(SchemeRegistryFull, ListingAssertsOnANullEntry) {
    schemebench::SchemeBench bench;  // the host that receives the assertion
    ASSERT_GT(BadBlockMgr::AddBBScheme(nullptr), 0);
    const auto e = CaughtHostError([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.code, ERR_ASSERT);
    EXPECT_EQ(e.file, "BadBlockMgr");
    EXPECT_EQ(e.message, "assert failed: fpQuery!=NULL");
    // Lookups pass over it.
    BBSchemeQueryFn fn = nullptr;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x7777, &fn));
}

TEST(SchemeRegistryFull, The257thRegistrationIsDropped) {
    while (BadBlockMgr::NumRegisteredSchemes() < BadBlockMgr::kMaxSchemes - 1) BadBlockMgr::AddBBScheme(&FailingQuery);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&FailingQuery), 256);
    sim::console::Clear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&FailingQuery), -1);
    EXPECT_EQ(sim::console::Text(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    EXPECT_EQ(BadBlockMgr::NumRegisteredSchemes(), 256);
    BBSchemeQueryFn fn = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x01, &fn));  // the first schemes still serve
}
