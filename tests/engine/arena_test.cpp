// The aligned-buffer arena: 4-byte blocks, exact limits, release by count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "HostErrors.h"
#include "LM_Phapi.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"

namespace {

// Pointers to void allow no arithmetic, so distances between blocks are computed on integers.
std::uintptr_t Addr(void* p) { return reinterpret_cast<std::uintptr_t>(p); }

class ArenaTest : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        // With a host registered, a refused request raises an error that can be caught; the last
        // test shows what happens without one.
        LM_Phapi::LMRegisterAPI(&host);
        sim::console::Clear();
    }
    void TearDown() override { LM_Phapi::ResetForTest(); }

    // The host error of a request that must fail.
    sim::HostError Refused(u32 size) {
        SCOPED_TRACE("request of " + std::to_string(size) + " bytes");
        return testsupport::CaughtHostError([&] { LM_Phapi::AlignedBufGet(size); });
    }

    // A fixture member outlives TearDown, so the registered pointer stays valid until the reset
    // there.
    sim::SimHost host;
};

TEST_F(ArenaTest, TinyRequestsTakeFourBytesEach) {
    void* first = LM_Phapi::AlignedBufGet(0);
    EXPECT_EQ(Addr(first) % 4, 0u);
    std::uintptr_t previous = Addr(first);
    // Sizes 0 to 3 are all rounded up to one 4-byte block, so each address lies 4 above the one
    // before.
    for (u32 size : {1u, 2u, 3u, 0u}) {
        void* p = LM_Phapi::AlignedBufGet(size);
        EXPECT_EQ(Addr(p), previous + 4) << "request of " << size;
        previous = Addr(p);
    }
    EXPECT_EQ(Addr(LM_Phapi::AlignedBufGet(5)), previous + 4);
    // Still measured from the old base: the 5-byte block starts at +4 and takes 8 bytes, so the
    // next starts at +12.
    EXPECT_EQ(Addr(LM_Phapi::AlignedBufGet(1)), previous + 12) << "5 bytes take 8";
}

TEST_F(ArenaTest, ExactFitSucceedsOneByteMoreFails) {
    void* whole = LM_Phapi::AlignedBufGet(LM_Phapi::kArenaBytes);
    ASSERT_NE(whole, nullptr);
    LM_Phapi::AlignedBufFree(whole);

    LM_Phapi::AlignedBufGet(4);
    ASSERT_NE(LM_Phapi::AlignedBufGet(LM_Phapi::kArenaBytes - 4), nullptr);
    // Two blocks are live, so two releases are needed; the pointer may be null.
    LM_Phapi::AlignedBufFree(nullptr);
    LM_Phapi::AlignedBufFree(nullptr);

    LM_Phapi::AlignedBufGet(4);
    // The arena has 14336 bytes and 4 are taken, which leaves 14332; this asks for 14333.
    sim::HostError e = Refused(LM_Phapi::kArenaBytes - 3);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.file, "LM_Phapi");
    EXPECT_EQ(e.message, "unable to alloc 14333 bytes");
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 1u) << "a refused request takes nothing";
}

TEST_F(ArenaTest, FourteenthLiveBlockIsRefused) {
    // Thirteen blocks of 8 bytes use only 104 bytes, so the next refusal comes from the block
    // limit and not from lack of space.
    for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(8), nullptr);
    sim::HostError e = Refused(8);
    EXPECT_EQ(e.code, 31u);
    EXPECT_EQ(e.message, "too many elements allocated");
    LM_Phapi::AlignedBufFree(nullptr);
    EXPECT_NE(LM_Phapi::AlignedBufGet(8), nullptr) << "room again after a release";
}

TEST_F(ArenaTest, EmptyArenaStartsOverAndReleaseIsByCountOnly) {
    void* a = LM_Phapi::AlignedBufGet(100);
    void* b = LM_Phapi::AlignedBufGet(100);
    // The count drops from 2 to 1, so the next request lands behind the first block, at the
    // address of b.
    LM_Phapi::AlignedBufFree(a);  // out of order: only the count matters
    void* c = LM_Phapi::AlignedBufGet(8);
    EXPECT_EQ(c, b) << "the newest block is the one given back";
    LM_Phapi::AlignedBufFree(c);
    LM_Phapi::AlignedBufFree(b);
    // With nothing live, allocation begins again at the start of the arena.
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), a);
    LM_Phapi::AlignedBufFree(a);
    LM_Phapi::AlignedBufFree(a);  // nothing live: no wrap-around of the count
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(4), a);
}

TEST_F(ArenaTest, BeforeTheHandshakeExhaustionOnlyPrints) {
    // Undoes the registration made in SetUp, so the failure is printed and null is returned.
    LM_Phapi::ResetForTest();
    EXPECT_EQ(LM_Phapi::AlignedBufGet(LM_Phapi::kArenaBytes + 1), nullptr);
    EXPECT_EQ(sim::console::Text(), "Error at LM_Phapi line 224: unable to alloc 14337 bytes\n");
}

}  // namespace
