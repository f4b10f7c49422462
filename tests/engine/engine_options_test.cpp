// Device-record flags and job settings that change how program and verify
// run: the on-chip ECC expectation, the forced standard path, the status read
// after every page, the die reset per verify block and the image mark check.
#include "DataOpsRig.h"
#include "HostErrors.h"

using namespace dataops;

namespace {

using testsupport::CaughtHostError;

class EngineOptions : public DataOps {
protected:
    // Changes one byte of a programmed page on one socket, as a device error would.
    void Corrupt(int dut, u32 block, u32 page, u32 byte) {
        std::vector<u8> raw = r->ReadPage(dut, block, page);
        raw[byte] = static_cast<u8>(~raw[byte]);
        r->Device(dut).WritePageRaw(block, page, raw.data());
    }
};

// With the on-chip ECC expected on, the device owns the spare area: a spare
// byte that differs is no verify failure, a main byte still is.
struct EccCase {
    const char* name;
    bool setting, scheme;  // "Hardware ECC" 1; the scheme's QueryExpOnChipECCState
    bool spareFails;
};
const EccCase kEcc[] = {
    {"off", false, false, true},
    {"setting", true, false, false},
    {"scheme", false, true, false},
};

TEST_P(EngineOptions, OnChipEccLeavesTheSpareAreaOutOfTheVerify) {
    const u32 mainBytes = rig::Small16().geometry.mainWords * 2;
    for (const EccCase& c : kEcc) {
        SCOPED_TRACE(c.name);
        g_scheme = {};
        Make(kTestScheme);
        if (c.setting) r->host.SetSetting("Hardware ECC", 1);
        g_scheme.onChipEcc = c.scheme ? 1 : 0;
        ImagePageInfo w = Programmed(2);
        Corrupt(1, 1, 2, mainBytes + 9);  // spare byte 9
        EXPECT_EQ(r->engine->Verify(w), 0u);
        EXPECT_EQ(r->host.DutFails().size(), c.spareFails ? 1u : 0u);
        Corrupt(2, 0, 5, 100);  // a main byte
        EXPECT_EQ(r->engine->Verify(w), 0u);
        EXPECT_TRUE(r->host.DutFails().size() >= 1 && r->host.DutFails().back().mask == 0x4);
    }
}

// "Check BB Marker In DataFile": 1 stops a program whose image carries a mark
// on a mark page, before that page goes out; 0 programs it as it is.
TEST_P(EngineOptions, ImageMarkCheckOnBothPaths) {
    for (u32 check : {0u, 1u}) {
        SCOPED_TRACE(check);
        Make(kSkipScheme, rig::ThisDevice());
        r->host.SetSetting("Check BB Marker In DataFile", check);
        StdNand& e = Power();
        img = Image(2);
        img[r->BlockBytes() + 4096] = img[r->BlockBytes() + 4097] = 0x00;  // block 1, page 0: the mark word
        ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
        if (check) {
            const sim::HostError err = CaughtHostError([&] { e.Program(w); });
            EXPECT_EQ(err.code, 553u);
            EXPECT_TRUE(LogHas("Datafile has invalid bad block mark: blk=1, page=0\n"));
            EXPECT_TRUE(r->Device(0).PageProgrammed(0, 63));
            EXPECT_FALSE(r->Device(0).PageProgrammed(1, 0));
        } else {
            EXPECT_EQ(e.Program(w), 0u);
            EXPECT_EQ(r->ReadPage(3, 1, 0), ImagePage(img, 1, 0));
            EXPECT_TRUE(r->host.DutFails().empty());
        }
    }
}

// ResetFlags bit 4: one die reset after each verified block (standard path),
// and the blocks after it still verify.
TEST_P(EngineOptions, DieResetPerVerifyBlock) {
    u64 commands[2] = {};
    for (int flag = 0; flag < 2; ++flag) {
        rig::DeviceSpec s = rig::Small16();
        if (flag) s.parms.ResetFlags |= 1u << 4;
        Make(kSkipScheme, s);
        ImagePageInfo w = Programmed(3);
        r->Device(0).ResetCounters();
        EXPECT_EQ(r->engine->Verify(w), 0u);
        EXPECT_TRUE(r->host.DutFails().empty());
        commands[flag] = r->Device(0).Counters().commandCycles;
        r->Device(3).Faults().bitErrors = {{{2, 6}, 1}};
        EXPECT_EQ(r->engine->Verify(w), 0u);
        EXPECT_EQ(r->host.DutFails().size(), 1u);
    }
    // The same commands after each of the three blocks; none on the page engine.
    const u64 added = commands[1] - commands[0];
    if (PageEngine()) {
        EXPECT_EQ(added, 0u);
    } else {
        EXPECT_GT(added, 0u);
        EXPECT_EQ(added % 3, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineOptions, ::testing::ValuesIn(kPaths), PathName);

// AlgFlags bit 2 keeps an accelerated board on the standard path: the page
// engine neither programs nor compares a page, and the job is the same.
TEST(EngineOptionsForced, AlgFlagsBitTwoUsesTheStandardPathOnThePageEngineBoard) {
    rig::DeviceSpec s = rig::Small16();
    s.parms.AlgFlags |= 1u << 2;
    rig::EngineRig r(s, kPaths[1].board);
    r.host.SetSetting("Bad block handling type", kSkipScheme);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    std::vector<u8> img = r.MakeImage(2, [](u32 b, u32 p, u32 i) { return Pattern(b, p, i, 512); });
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    EXPECT_EQ(e->Program(w), 0u);
    EXPECT_EQ(e->Verify(w), 0u);
    EXPECT_EQ(r.board.EnginePagesProgrammed(), 0u);
    EXPECT_EQ(r.board.EnginePagesCompared(), 0u);
    EXPECT_EQ(r.ReadPage(2, 1, 7), std::vector<u8>(img.end() - r.PageBytes(), img.end()));
    r.Device(1).Faults().bitErrors = {{{1, 3}, 1}};
    EXPECT_EQ(e->Verify(w), 0u);
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0].address, (1u << 12) | 3);
}

// BusFlags bit 12 (standard path): each page's status is read right after it,
// so a failure is reported at the failing page itself, the window's last page too.
TEST(EngineOptionsStatus, BusFlagsBitTwelveReadsTheStatusAfterEveryPage) {
    struct Case {
        u32 page, withFlag, without;
    } const cases[] = {{4, (2u << 12) | 4, (2u << 12) | 5}, {7, (2u << 12) | 7, 0}};
    for (const Case& c : cases)
        for (bool flag : {false, true}) {
            rig::DeviceSpec s = rig::Small16();
            if (flag) s.parms.BusFlags |= 1u << 12;
            rig::EngineRig r(s, kPaths[0].board);
            r.host.SetSetting("Bad block handling type", kSkipScheme);
            StdNand* e = r.StartPowered();
            ASSERT_NE(e, nullptr);
            r.Device(1).Faults().programFail = {{2, c.page}};
            std::vector<u8> img = r.MakeImage(3, [](u32 b, u32 p, u32 i) { return Pattern(b, p, i, 512); });
            ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 3);
            EXPECT_EQ(e->Program(w), 0u);
            ASSERT_EQ(r.host.DutFails().size(), 1u) << c.page << flag;
            EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{PROGRAM, 0x2, flag ? c.withFlag : c.without,
                                                                r.host.DutFails()[0].expected}))
                << c.page << flag;
        }
}

}  // namespace
