// Verify and read through the simulated board and devices, on both controller paths.
#include "DataOpsRig.h"

using namespace dataops;

namespace {

class VerifyRead : public DataOps {};

// "Verify Level" 25: the page engine verifies the first quarter of each block's pages.
TEST_P(VerifyRead, VerifyLevelLimitsOnlyThePageEngine) {
    Make();
    r->host.SetSetting("Verify Level", 25);
    ImagePageInfo w = Programmed(1);
    r->Device(0).Faults().bitErrors = {{{0, 5}, 1}};  // page 5 of 8: beyond the first quarter
    EXPECT_EQ(r->engine->Verify(w), 0u);
    EXPECT_EQ(HasFail(VERIFY, 0x1, 5u), !PageEngine());
    r->Device(1).Faults().bitErrors = {{{0, 1}, 1}};
    EXPECT_EQ(r->engine->Verify(w), 0u);
    EXPECT_TRUE(r->host.DutFails().size() >= 1 && r->host.DutFails().back().mask == 0x2);
}

struct AllowanceCase {
    u32 bits;
    bool fails;
};
const AllowanceCase kAllowance[] = {{2, false}, {3, true}};

TEST_P(VerifyRead, BitErrorAllowanceOfTwo) {
    for (const AllowanceCase& c : kAllowance) {
        Make();
        r->host.SetSetting("Error bits allowed in one page", 2);
        ImagePageInfo w = Programmed(1);
        r->Device(0).Faults().bitErrors = {{{0, 3}, c.bits}};
        EXPECT_EQ(r->engine->Verify(w), 0u);
        EXPECT_EQ(r->host.DutFails().size(), c.fails ? 1u : 0u) << c.bits;
        if (c.fails) {
            EXPECT_TRUE(PageEngine() ? LogHas("Verify blk 0 page 3 - fail Skt4 (3 bit-errors)")
                                     : LogHas("Dut#0 found ErrorBits#3 till byte#"));
        }
    }
}

TEST_P(VerifyRead, VerifyAfterProgrammingSkipsTheSeparateVerifyOnlyOnThePageEngine) {
    Make();
    r->host.SetSetting("Verify After Programming", 1);
    ImagePageInfo w = Programmed(1);
    for (int dut = 0; dut < 4; ++dut) r->Device(dut).Faults().bitErrors = {{{0, 2}, 1}};
    r->host.SetCurrentOperation(HOST_OP_VERIFY);
    EXPECT_EQ(r->engine->Verify(w), PageEngine() ? 0u : 11u);
}

TEST_P(VerifyRead, ReadVerifyOperationClipsToTheReadRange) {
    Make(kTestScheme);
    g_scheme.readBlocks = 2;
    ImagePageInfo w = Programmed(4);
    r->Device(2).Faults().bitErrors = {{{3, 0}, 1}};
    r->host.SetCurrentOperation(HOST_OP_READ_VERIFY);
    EXPECT_EQ(r->engine->Verify(w), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    r->host.SetCurrentOperation(HOST_OP_VERIFY);
    EXPECT_EQ(r->engine->Verify(w), 0u);
    EXPECT_TRUE(HasFail(VERIFY, 0x4, 3u << 12) || HasFail(VERIFY, 0x4, (3u << 12) | 1));
}

TEST_P(VerifyRead, PerSocketBuffersVerifyEachSocket) {
    Make(kTestScheme);
    g_scheme.perSocket = true;
    ImagePageInfo w = Programmed(1);
    EXPECT_EQ(r->engine->Verify(w), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    r->Device(3).Faults().bitErrors = {{{0, 6}, 1}};
    EXPECT_EQ(r->engine->Verify(w), 0u);
    // Word 0 of page 6 differs on DUT index 3 only.
    EXPECT_TRUE(HasFail(VERIFY, 0x8, 6u));
}

// One report per differing page at its own address, wherever in a block it
// lies: the last page of a block, and a page inside the next one.
TEST_P(VerifyRead, EachDifferingPageIsReportedOnceAtItsOwnAddress) {
    Make();
    ImagePageInfo w = Programmed(3);
    const u32 last = r->spec.geometry.pagesPerBlock - 1;
    r->Device(1).Faults().bitErrors = {{{0, last}, 1}};
    r->Device(2).Faults().bitErrors = {{{1, 3}, 1}};
    EXPECT_EQ(r->engine->Verify(w), 0u);
    const std::vector<sim::DutFailRecord> expected = {{VERIFY, 0x2, last, 0}, {VERIFY, 0x4, (1u << 12) | 3, 0}};
    ASSERT_EQ(r->host.DutFails().size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(r->host.DutFails()[n].op, expected[n].op) << n;
        EXPECT_EQ(r->host.DutFails()[n].mask, expected[n].mask) << n;
        EXPECT_EQ(r->host.DutFails()[n].address, expected[n].address) << n;
    }
}

TEST_P(VerifyRead, EverySocketDifferingEndsWithEleven) {
    Make();
    ImagePageInfo w = Programmed(1);
    for (int dut = 0; dut < 4; ++dut) r->Device(dut).Faults().bitErrors = {{{0, 0}, 1}};
    EXPECT_EQ(r->engine->Verify(w), 11u);
}

TEST_P(VerifyRead, ReadReturnsTheDevicesPagesIntoTheWindow) {
    Make();
    Programmed(3);
    std::vector<u8> back(img.size(), 0);
    ImagePageInfo w = rig::EngineRig::Window(back, 0, 0, 3);
    EXPECT_EQ(r->engine->Read(w), 0u);
    EXPECT_EQ(back, img);
}

TEST_P(VerifyRead, ReadWithoutDestinationsReadsNothing) {
    Make(kTestScheme);
    g_scheme.readNull = true;
    Programmed(2);
    std::vector<u8> back(img.size(), 0);
    ImagePageInfo w = rig::EngineRig::Window(back, 0, 0, 2);
    const u64 before = r->Device(0).Counters().dataOutCycles;
    EXPECT_EQ(r->engine->Read(w), 0u);
    // Status reads only: not one page's words.
    EXPECT_LT(r->Device(0).Counters().dataOutCycles - before, r->spec.geometry.PageWords());
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](u8 b) { return b == 0; }));
}

// The data port reads the lowest active socket, DUT 0. Where the scheme gives
// it no block (all ones) the read would fetch the logical block's own number
// there, another block's data: those pages' window is left as it was, as
// program and verify leave the socket out of them. A page the scheme gives
// that socket data for is placed at that number (a table page) and is read;
// a block only another socket lacks is read as ever.
TEST_P(VerifyRead, ReadLeavesPagesTheReadSocketHasNoBlockForUnread) {
    Make(kTestScheme);
    Programmed(3);
    g_scheme.noBlock = {{1, 0}, {2, 1}};
    g_scheme.pagesWithoutBlock = {{1, 4}};
    std::vector<u8> back(img.size(), 0);
    ImagePageInfo w = rig::EngineRig::Window(back, 0, 0, 3);
    EXPECT_EQ(r->engine->Read(w), 0u);
    const size_t block = r->BlockBytes(), page = r->PageBytes();
    const auto zero = [](u8 b) { return b == 0; };
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + block, img.begin()));
    EXPECT_TRUE(std::all_of(back.begin() + block, back.begin() + block + 4 * page, zero));
    EXPECT_TRUE(std::equal(back.begin() + block + 4 * page, back.begin() + block + 5 * page, img.begin() + block + 4 * page));
    EXPECT_TRUE(std::all_of(back.begin() + block + 5 * page, back.begin() + 2 * block, zero));
    EXPECT_TRUE(std::equal(back.begin() + 2 * block, back.end(), img.begin() + 2 * block));
}

TEST_P(VerifyRead, ReadSetUpTimeOutOnEverySocketEndsWithTwelve) {
    Make();
    Programmed(1);
    std::vector<u8> back(img.size(), 0);
    ImagePageInfo w = rig::EngineRig::Window(back, 0, 0, 1);
    for (int dut = 0; dut < 4; ++dut) r->Device(dut).Faults().neverReady = true;
    EXPECT_EQ(r->engine->Read(w), 12u);
}

INSTANTIATE_TEST_SUITE_P(Paths, VerifyRead, ::testing::ValuesIn(kPaths), PathName);

}  // namespace
