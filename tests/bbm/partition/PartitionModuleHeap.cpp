// What the partition schemes take from the module's own heap: the data-offset
// schemes' partition arrays (renewed by every Initialize), 0x99's erased
// reference page and 0xb8's page buffers. This program replaces the nothrow
// array allocation to count live blocks and to refuse one of a given size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>

#include "PartitionSettings.h"
#include "SchemeBench.h"
#include "partition/DataOffsetPartitionScheme.h"

namespace {
constexpr size_t kTracked = 64;
void* g_live[kTracked] = {};
size_t g_refused_bytes = 0;  // the next nothrow array allocation of this size fails

size_t LiveModuleBlocks() {
    return size_t(std::count_if(std::begin(g_live), std::end(g_live), [](void* p) { return p != nullptr; }));
}
void Forget(void* p) {
    for (void*& slot : g_live)
        if (p && slot == p) slot = nullptr;
}
}  // namespace

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    if (g_refused_bytes && bytes == g_refused_bytes) {
        g_refused_bytes = 0;
        return nullptr;
    }
    void* p = std::malloc(bytes ? bytes : 1);
    for (void*& slot : g_live)
        if (!slot) {
            slot = p;
            break;
        }
    return p;
}
void operator delete[](void* p) noexcept {
    Forget(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Forget(p);
    std::free(p);
}

using schemebench::BadLists;
using schemebench::CaughtHostError;
using schemebench::SchemeBench;
using testsupport::PartitionNaming;

namespace {
constexpr u32 kQmp21 = 0x73, kLurvanta = 0xb6, kSkipMlc = 0x99, kUboot = 0xb8;
constexpr size_t kArrayBytesPerSlot = 8 * sizeof(u32);

void SetLayout(SchemeBench& bench, u32 slots) {
    bench.Host().SetSetting("QMP Max Partitions", slots);
    bench.Host().SetSetting("QMP Data Offset", 0);
    testsupport::SetPartitions(bench.Host(), {{0, 10, 19, 8}}, PartitionNaming{"QMP Partition ", 0, slots});
}
}  // namespace

// Each Initialize takes the arrays of its own partition count and releases
// the last one's; the destructor releases the rest.
TEST(PartitionModuleHeap, ASecondInitializeReleasesTheFirstOnesArrays) {
    for (u32 id : {kQmp21, kLurvanta}) {
        SCOPED_TRACE(id);
        const size_t before = LiveModuleBlocks();
        SchemeBench bench;
        SetLayout(bench, 2);
        BadBlockMgr& s = bench.Create(id);
        EXPECT_EQ(LiveModuleBlocks(), before + 1);
        SetLayout(bench, 5);
        s.Initialize();
        EXPECT_EQ(LiveModuleBlocks(), before + 1);
        bench.PowerUp(BadLists{{{12}, {}, {}, {}}});
        EXPECT_EQ(bench.Translate(12)[1], 12u);
        bench.Destroy();
        EXPECT_EQ(LiveModuleBlocks(), before);
        EXPECT_EQ(bench.Host().LiveAllocations(), 0u);
    }
}

// No room for the arrays: 553 before list 1 is touched; after a failed
// second Initialize no partition is left to map.
TEST(PartitionModuleHeap, NoRoomForThePartitionArraysStopsInitialize) {
    for (u32 id : {kQmp21, kLurvanta}) {
        SCOPED_TRACE(id);
        {
            SchemeBench bench;
            SetLayout(bench, 3);
            g_refused_bytes = 3 * kArrayBytesPerSlot;
            const auto e = CaughtHostError([&] { bench.Create(id); });
            EXPECT_EQ(e.code, ERR_RUNTIME);
            EXPECT_EQ(e.message, "Not enough memory for the table of 3 partitions");
            EXPECT_TRUE(bench.Host().SelectionCalls().empty());
        }
        SchemeBench again;
        SetLayout(again, 3);
        BadBlockMgr& s = again.Create(id);
        g_refused_bytes = 3 * kArrayBytesPerSlot;
        EXPECT_EQ(CaughtHostError([&] { s.Initialize(); }).message, "Not enough memory for the table of 3 partitions");
        EXPECT_FALSE(again.SchemeAs<DataOffsetPartitionScheme>().IsPartitionUsed(0));
        EXPECT_EQ(again.PowerUp(BadLists{}).badBlocksRead, 0u);
        EXPECT_EQ(again.Translate(12)[0], 0xFFFFFFFFu);
        g_refused_bytes = 0;
    }
}

// 0x99 without its reference page stops before anything is read or edited.
TEST(PartitionModuleHeap, NoRoomForTheErasedReferencePageStopsInitialize) {
    SchemeBench bench;
    testsupport::SetPartitions(bench.Host(), {{0, 10, 19, 8}});
    g_refused_bytes = bench.Geo().PageBytes();
    BadBlockMgr& s = bench.Construct(kSkipMlc);
    EXPECT_EQ(g_refused_bytes, 0u);
    const auto e = CaughtHostError([&] { s.Initialize(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.message, "Not enough memory for the erased reference page");
    EXPECT_EQ(e.file, "BBMgr_SkipMPF_MLC");
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
    EXPECT_EQ(bench.Host().SettingsAsked().count("QMP Partition 1 Start"), 0u);
}

// 0xb8 without its blank page stops construction with the text in the file
// argument; what it had already taken goes back.
TEST(PartitionModuleHeap, NoRoomForTheUbootBlankPageStopsConstruction) {
    SchemeBench bench;
    testsupport::SetPartitions(bench.Host(), {{0, 0, 19, 10}});
    const size_t before = LiveModuleBlocks();
    g_refused_bytes = bench.Geo().PageBytes();
    const auto e = CaughtHostError([&] { bench.Construct(kUboot); });
    EXPECT_EQ(g_refused_bytes, 0u);
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "Not Enough Available memory.");
    EXPECT_EQ(e.message, "");
    EXPECT_FALSE(bench.HasScheme());
    EXPECT_EQ(LiveModuleBlocks(), before);
    EXPECT_TRUE(bench.Host().SelectionCalls().empty());
}
