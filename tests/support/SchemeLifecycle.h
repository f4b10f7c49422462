// Lifecycle checks of a scheme on the bench: its registration by ID, and
// host buffers that outlive one Initialize and go back with the scheme.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "SchemeBench.h"
#include "sim/ose/Console.h"

namespace schemebench {

inline void ExpectRegisteredAs(u32 id, const char* displayName) {
    BBSchemeQueryFn fn = nullptr;
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(int(id), &fn));
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(fn, &name));
    EXPECT_STREQ(name, displayName);
}

// Destroying the scheme prints destructorText on the console and returns
// every host buffer, each once.
inline void ExpectDestroyedCleanly(SchemeBench& bench, const std::string& destructorText) {
    sim::console::Clear();
    bench.Destroy();
    EXPECT_EQ(sim::console::Text(), destructorText);
    EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    EXPECT_EQ(bench.Host().DoubleFrees(), 0u);
}

// With the scheme initialised: a second Initialize takes no buffer, live
// buffers stay allocated, and destroying the scheme is clean.
inline void ExpectBuffersKeptThenFreed(SchemeBench& bench, size_t live, const std::string& destructorText) {
    const u64 calls = bench.Host().AllocCalls();
    bench.Scheme().Initialize();
    EXPECT_EQ(bench.Host().AllocCalls(), calls);
    EXPECT_EQ(bench.Host().LiveAllocations(), live);
    ExpectDestroyedCleanly(bench, destructorText);
}

}  // namespace schemebench
