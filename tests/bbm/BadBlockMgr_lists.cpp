// A second Initialize replaces the four bad block lists instead of leaking
// them. Array allocations of this program are counted to see it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "SchemeBench.h"

namespace {
std::atomic<long> g_live_arrays{0};
}  // namespace

void* operator new[](std::size_t n) {
    ++g_live_arrays;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept {
    if (p) --g_live_arrays;
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept { operator delete[](p); }

TEST(BadBlockLists, SecondInitializeKeepsFourListsAndTheDestructorFreesThem) {
    schemebench::SchemeBench bench(schemebench::Geometry::Small());
    BadBlockMgr& s = bench.Construct(0x01);
    const long before = g_live_arrays;
    s.Initialize();
    EXPECT_EQ(g_live_arrays - before, 4);
    s.Initialize();
    EXPECT_EQ(g_live_arrays - before, 4);
    bench.Destroy();
    EXPECT_EQ(g_live_arrays - before, 0);
}
