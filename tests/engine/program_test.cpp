// Program through the simulated board and devices, on both controller paths.
#include "DataOpsRig.h"

using namespace dataops;

namespace {

const std::set<u32> kBad[4] = {{2}, {4, 5}, {}, {1, 3}};

class Program : public DataOps {};

TEST_P(Program, WholeJobPutsLogicalBlockNAtTheNthGoodBlockOfEachSocket) {
    Make();
    StdNand& e = Power(kBad);
    std::vector<u8> img = Image(6);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 6);
    r->host.SectorSelectedSet(SECTOR_LIST_PROGRAM, 4, 0);  // logical block 4 is not programmed
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_EQ(e.BlankCheck(), 0u);
    EXPECT_EQ(e.Program(w), 0u);
    EXPECT_EQ(e.Verify(w), 0u);
    for (const sim::DutFailRecord& f : r->host.DutFails())
        ADD_FAILURE() << "DutFail op " << f.op << " mask " << int(f.mask) << " address " << std::hex << f.address;
    const u32 pages = r->spec.geometry.pagesPerBlock;
    for (int dut = 0; dut < 4; ++dut) {
        std::set<u32> used;
        for (u32 n = 0; n < 6; ++n) {
            const u32 phys = NthGood(kBad[dut], n);
            if (n == 4) continue;
            used.insert(phys);
            for (u32 p = 0; p < pages; ++p)
                ASSERT_EQ(r->ReadPage(dut, phys, p), ImagePage(img, n, p)) << "dut " << dut << " block " << n;
        }
        for (u32 b = 0; b < r->spec.geometry.blocks; ++b) {
            if (!used.count(b) && !kBad[dut].count(b)) {
                EXPECT_TRUE(r->Device(dut).BlockErased(b)) << b;
            }
        }
    }
    EXPECT_TRUE(r->DevicesClean());
}

TEST_P(Program, NullPageInImageModeIsSkippedOnEverySocket) {
    Make(kTestScheme);
    g_scheme.nullPages = {{1, 3}};
    StdNand& e = Power();
    std::vector<u8> img = Image(2);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    ASSERT_EQ(e.Program(w), 0u);
    for (int dut = 0; dut < 4; ++dut) {
        EXPECT_FALSE(r->Device(dut).PageProgrammed(1, 3));
        EXPECT_TRUE(r->Device(dut).PageProgrammed(1, 4));
    }
}

TEST_P(Program, PerSocketBuffersWithOneNullProgramTheOthersAndPutTheSocketBack) {
    Make(kTestScheme);
    g_scheme.perSocket = true;
    g_scheme.nullDut = 2;
    StdNand& e = Power();
    std::vector<u8> img = Image(1);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 1);
    ASSERT_EQ(e.Program(w), 0u);
    for (int dut = 0; dut < 4; ++dut)
        for (u32 p = 0; p < r->spec.geometry.pagesPerBlock; ++p) {
            if (dut == 2) EXPECT_FALSE(r->Device(dut).PageProgrammed(0, p));
            else EXPECT_EQ(r->ReadPage(dut, 0, p), ImagePage(img, 0, p));
        }
    EXPECT_EQ(r->host.ActiveDutMask(), 0xF);
    EXPECT_TRUE(r->host.DutFails().empty());
}

// Free pages: the block's pages 5-7 are all 0xFF, page 2 is free with data after it.
struct FreePageCase {
    const char* setting;
    std::set<u32> sent;
};
const FreePageCase kFreePageCases[] = {
    {"Skip Last Free Space", {0, 1, 2, 3, 4}},
    {"Skip Free Pages", {0, 1, 3, 4}},
    {nullptr, {0, 1, 2, 3, 4, 5, 6, 7}},
};

TEST_P(Program, FreePageSettingsLeaveOutTheFreePagesTheySelect) {
    for (const FreePageCase& c : kFreePageCases) {
        Make();
        if (c.setting) r->host.SetSetting(c.setting, 1);
        StdNand& e = Power();
        std::vector<u8> img = Image(1);
        const u32 pb = r->PageBytes();
        for (u32 p : {2u, 5u, 6u, 7u}) std::fill_n(img.begin() + p * pb, pb, 0xFF);
        ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 1);
        ASSERT_EQ(e.Program(w), 0u);
        for (u32 p = 0; p < 8; ++p)
            EXPECT_EQ(r->Device(0).PageProgrammed(0, p), c.sent.count(p) == 1) << (c.setting ? c.setting : "none") << p;
    }
}

TEST_P(Program, FreePagesAreAnalysedOncePerEngineObject) {
    Make();
    r->host.SetSetting("Skip Free Pages", 1);
    StdNand* e = &Power();
    std::vector<u8> img = Image(1);
    const u32 pb = r->PageBytes();
    std::fill_n(img.begin() + 3 * pb, pb, 0xFF);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 1);
    ASSERT_EQ(e->Program(w), 0u);
    ASSERT_EQ(e->Erase(), 0u);
    std::vector<u8> second = Image(1);  // page 3 now holds data
    ImagePageInfo w2 = rig::EngineRig::Window(second, 0, 0, 1);
    ASSERT_EQ(e->Program(w2), 0u);
    EXPECT_FALSE(r->Device(0).PageProgrammed(0, 3)) << "the first pass's analysis is reused";
    // A second engine in the same process analyses its own image.
    r->Destroy();
    e = r->StartPowered();
    ASSERT_EQ(e->Erase(), 0u);
    ASSERT_EQ(e->Program(w2), 0u);
    EXPECT_TRUE(r->Device(0).PageProgrammed(0, 3));
}

TEST_P(Program, ProgramFailureOnOneSocketIsReportedAndTheOthersFinish) {
    Make();
    StdNand& e = Power();
    r->Device(1).Faults().programFail = {{2, 4}};
    std::vector<u8> img = Image(3);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 3);
    ASSERT_EQ(e.Program(w), 0u);
    // The status of page 4 is read before page 5 is sent, and reported with page 5's address.
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    EXPECT_EQ(r->host.DutFails()[0].op, PROGRAM);
    EXPECT_EQ(r->host.DutFails()[0].mask, 0x2);
    EXPECT_EQ(r->host.DutFails()[0].address, (2u << 12) | 5);
    for (int dut : {0, 2, 3})
        for (u32 b = 0; b < 3; ++b)
            for (u32 p = 0; p < 8; ++p) ASSERT_EQ(r->ReadPage(dut, b, p), ImagePage(img, b, p));
}

// A page's status is read just before the next page's program command and is
// reported with the address of that check: the next page of the block; for a
// block's last page the next block's page 0 (standard path) or one past the
// last page (page engine, which collects it as the block ends); for the very
// last page the closing status check, at address 0 (standard path).
struct FailAddressCase {
    const char* name;
    u32 block, page;  // the page that fails to program
    u32 standard, pageEngine;
};
const FailAddressCase kFailAddress[] = {
    {"middle of a block", 2, 4, (2u << 12) | 5, (2u << 12) | 5},
    {"first page", 1, 0, (1u << 12) | 1, (1u << 12) | 1},
    {"last page of a block", 1, 7, 2u << 12, (1u << 12) | 8},
    {"last page of the window", 2, 7, 0, (2u << 12) | 8},
};

TEST_P(Program, FailureIsReportedWithTheAddressOfTheStatusCheck) {
    for (const FailAddressCase& c : kFailAddress) {
        Make();
        StdNand& e = Power();
        r->Device(1).Faults().programFail = {{c.block, c.page}};
        std::vector<u8> img = Image(3);
        ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 3);
        ASSERT_EQ(e.Program(w), 0u) << c.name;
        ASSERT_EQ(r->host.DutFails().size(), 1u) << c.name;
        const sim::DutFailRecord& f = r->host.DutFails()[0];
        EXPECT_EQ(f.op, PROGRAM) << c.name;
        EXPECT_EQ(f.mask, 0x2) << c.name;
        EXPECT_EQ(f.address, PageEngine() ? c.pageEngine : c.standard) << c.name;
    }
}

TEST_P(Program, HostEventStopsWithResultOne) {
    Make();
    StdNand& e = Power();
    std::vector<u8> img = Image(2);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    r->host.SetEventAfterPolls(r->host.SysEvtPolls() + 1);
    EXPECT_EQ(e.Program(w), 1u);
    EXPECT_FALSE(r->Device(0).PageProgrammed(1, 0));
}

TEST_P(Program, EverySocketFailingEndsWithSix) {
    Make();
    StdNand& e = Power();
    for (int dut = 0; dut < 4; ++dut) r->Device(dut).Faults().programFail = {{0, 1}};
    std::vector<u8> img = Image(2);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    EXPECT_EQ(e.Program(w), 6u);
    EXPECT_EQ(r->host.ActiveDutMask(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, Program, ::testing::ValuesIn(kPaths), PathName);

// The image must not carry a bad block mark where the devices' scan reads one.
TEST(ProgramImageMark, MarkInTheImageStopsWithTwoLinesAndError553) {
    rig::EngineRig r(rig::ThisDevice());
    r.host.SetSetting("Bad block handling type", kSkipScheme);
    r.host.SetSetting("Check BB Marker In DataFile", 1);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    std::vector<u8> img = r.MakeImage(1, [](u32, u32, u32 i) { return i >= 4096 ? 0xFF : 0x5A; });
    img[4096] = img[4097] = 0x00;  // page 0's spare word 0: the mark word
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 1);
    try {
        e->Program(w);
        FAIL() << "no error raised";
    } catch (const sim::HostError& err) {
        EXPECT_EQ(err.code, 553u);
        EXPECT_EQ(err.file, "stdnand");
        EXPECT_EQ(err.message,
                  "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
    }
    const auto& log = r.host.EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Datafile has invalid bad block mark: blk=0, page=0\n"), log.end());
    EXPECT_FALSE(r.Device(0).PageProgrammed(0, 0));
}

}  // namespace
