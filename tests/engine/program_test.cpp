// Program through the simulated board and devices, on both controller paths.
#include "DataOpsRig.h"
#include "EngineTestScheme.h"
#include "HostErrors.h"

using namespace dataops;

namespace {

using testsupport::CaughtHostError;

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

// A socket whose per-socket page fails to program is reported on both paths:
// the standard path at its next status check, the page engine (which sends
// such pages itself) right after the page.
TEST_P(Program, PerSocketPageFailureIsReported) {
    Make(kTestScheme);
    g_scheme.perSocket = true;
    StdNand& e = Power();
    r->Device(1).Faults().programFail = {{1, 3}};
    std::vector<u8> img = Image(3);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 3);
    ASSERT_EQ(e.Program(w), 0u);
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    const sim::DutFailRecord& f = r->host.DutFails()[0];
    EXPECT_EQ(f.op, PROGRAM);
    EXPECT_EQ(f.mask, 0x2);
    EXPECT_EQ(f.address, PageEngine() ? (1u << 12) | 3 : (1u << 12) | 4);
}

// With "Verify After Programming" the separate verify is left out on the page
// engine; a per-socket page that reads back wrong must still fail its socket.
TEST_P(Program, PerSocketPagesAreVerifiedWithVerifyAfterProgramming) {
    Make(kTestScheme);
    g_scheme.perSocket = true;
    r->host.SetSetting("Verify After Programming", 1);
    StdNand& e = Power();
    r->Device(2).Faults().bitErrors = {{{1, 5}, 1}};
    std::vector<u8> img = Image(2);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    ASSERT_EQ(e.Program(w), 0u);
    r->host.SetCurrentOperation(HOST_OP_VERIFY);
    EXPECT_EQ(e.Verify(w), 0u);
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    EXPECT_EQ(r->host.DutFails()[0], (sim::DutFailRecord{VERIFY, 0x4, (1u << 12) | 5, 0}));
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
    const sim::HostError err = CaughtHostError([&] { e->Program(w); });
    EXPECT_EQ(err.code, 553u);
    EXPECT_EQ(err.file, "stdnand");
    EXPECT_EQ(err.message,
              "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
    const auto& log = r.host.EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "Datafile has invalid bad block mark: blk=0, page=0\n"), log.end());
    EXPECT_FALSE(r.Device(0).PageProgrammed(0, 0));
}

// Before revision 4 the page engine's second buffer holds 4096 bytes, less
// than this device's page: every page must still land and verify, by the page engine.
TEST(ProgramRevision3, PagesLargerThanTheSecondBufferAllLandAndVerify) {
    rig::EngineRig r(rig::ThisDevice(), {1, 3, 0xF111, 3, 0xF});
    r.host.SetSetting("Bad block handling type", kSkipScheme);
    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    constexpr u32 kBlocks = 2;
    std::vector<u8> img = r.MakeImage(kBlocks, [](u32 b, u32 p, u32 i) {
        return i == 4096 || i == 4097 ? 0xFF : static_cast<u8>(b * 37 + p * 11 + i * 3 + 1);
    });
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, kBlocks);
    ASSERT_EQ(e->Program(w), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_EQ(r.board.EnginePagesProgrammed(), 4u * kBlocks * 64);
    for (int dut = 0; dut < 4; ++dut)
        for (u32 b = 0; b < kBlocks; ++b)
            for (u32 p = 0; p < 64; ++p) {
                const size_t at = (size_t{b} * 64 + p) * r.PageBytes();
                ASSERT_EQ(r.ReadPage(dut, b, p), std::vector<u8>(img.begin() + at, img.begin() + at + r.PageBytes()))
                    << "DUT " << dut << " block " << b << " page " << p;
            }
    EXPECT_EQ(e->Verify(w), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_EQ(r.board.EnginePagesCompared(), 4u * kBlocks * 64);
    EXPECT_TRUE(r.DevicesClean());
}

// A failing pre-programming leaves the one-time steps to the next Program,
// which repeats them; once they pass they are not run again.
TEST(ProgramPreProgramming, AFailureIsRepeatedByTheNextProgram) {
    rig::DeviceSpec s = rig::Small16();
    s.params.Blocks = 16;  // image area; the device has 64 blocks
    rig::EngineRig r(s);
    testscheme::Select(r);
    testscheme::g_test.preProg = {{100, {60, 61, 62, 63}}};  // beyond the image: the device's last block
    ASSERT_NE(r.StartPowered(), nullptr);
    const u32 mark = s.geometry.mainWords * s.geometry.WordBytes();
    std::vector<u8> img = r.MakeImage(2, [=](u32 b, u32 p, u32 i) { return Pattern(b, p, i, mark); });
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    r.Device(1).Faults().programFail = {{61, 0}};
    r.host.ScriptDutFailAnswers({0});
    EXPECT_EQ(r.engine->Program(w), 6u);
    EXPECT_FALSE(r.Device(0).PageProgrammed(0, 0)) << "the image waits for the pre-programming";
    const auto preProgrammed = [] {
        const auto& blocks = testscheme::g_rec.dataBlocks;
        return std::find(blocks.begin(), blocks.end(), 63u) != blocks.end();
    };
    testscheme::g_rec.dataBlocks.clear();
    EXPECT_EQ(r.engine->Program(w), 0u);
    EXPECT_TRUE(preProgrammed());
    EXPECT_TRUE(r.Device(0).PageProgrammed(0, 0));
    testscheme::g_rec.dataBlocks.clear();
    EXPECT_EQ(r.engine->Program(w), 0u);
    EXPECT_FALSE(preProgrammed());
}

// The image's spare area against a special mark table: the walk's verdict,
// the entries it counted, and the text that reaches the event log and the error.
struct MarkTableCase {
    const char* name;
    std::vector<u16> table;
    std::vector<u16> spare;  // the first spare words; the rest erased
    int entries;             // -1: the page passes
};
const MarkTableCase kMarkTables[] = {
    {"AND word erased", {1, 15}, {0xFFFF}, -1},
    {"AND word marked", {1, 15}, {0x0000}, 1},
    {"second AND word erased", {1, 1, 15}, {0x0000, 0xFFFF}, -1},
    {"every AND word marked", {1, 1, 15}, {0x0000, 0x1234}, 2},
    {"OR word marked", {2, 15}, {0xFFFE}, 1},
    {"OR word erased", {2, 15}, {0xFFFF}, -1},
    {"skip then AND low byte marked", {0, 3, 15}, {0x0000, 0xFF00}, 2},
    {"AND low byte erased", {0, 3, 15}, {0x0000, 0x00FF}, -1},
    {"AND high byte marked", {5, 15}, {0x00FF}, 1},
    {"AND high byte erased", {5, 15}, {0xFF00}, -1},
    {"OR low byte marked", {4, 15}, {0xFF00}, 1},
    {"OR high byte marked", {6, 15}, {0x00FF}, 1},
    {"an OR entry reached, every AND word marked", {6, 1, 15}, {0xFF00, 0x0000}, -1},
    {"end code only", {15}, {}, 0},
};

TEST(ProgramImageMark, SpecialTableVerdictsAndMessages) {
    for (int mode = 0; mode < 2; ++mode)
        for (const MarkTableCase& c : kMarkTables) {
            rig::EngineRig r(rig::Small16());
            r.host.SetSetting("Bad block handling type", kSkipScheme);
            StdNand* e = r.StartPowered();
            ASSERT_NE(e, nullptr);
            const u32 words = r.spec.geometry.PageWords();
            const u32 mainBytes = r.spec.geometry.mainWords * 2;
            std::vector<u8> page(r.PageBytes(), 0x5A);
            std::fill(page.begin() + mainBytes, page.end(), 0xFF);
            for (size_t i = 0; i < c.spare.size(); ++i) {
                page[mainBytes + 2 * i] = static_cast<u8>(c.spare[i] >> 8);
                page[mainBytes + 2 * i + 1] = static_cast<u8>(c.spare[i]);
            }
            std::vector<u8> clean(r.PageBytes(), 0xFF);
            // Mode 1: DUT indexes 0 and 1 have no buffer, index 2 the page under test, index 3 a clean one.
            u8* data[4] = {page.data(), page.data(), page.data(), page.data()};
            if (mode == 1) {
                data[0] = data[1] = nullptr;
                data[3] = clean.data();
            }
            std::vector<u16> table = c.table;
            const std::string expected =
                mode == 0 ? "Datafile has invalid bad block mark: blk=3, page=1 BBmark != NULL i =  " +
                                std::to_string(c.entries) + "\n"
                          : "Datafile has invalid bad block mark: blk=3, page=1 skt=2 BBmark != NULL i =  " +
                                std::to_string(c.entries) + "\n";
            try {
                e->CheckImageBadBlkmark(words, data, mode ? DATA_MODE_BUFFERS : DATA_MODE_IMAGE, 3, 1, table.data());
                EXPECT_EQ(c.entries, -1) << c.name << " mode " << mode << ": no error raised";
            } catch (const sim::HostError& err) {
                EXPECT_NE(c.entries, -1) << c.name << " mode " << mode << ": " << err.message;
                EXPECT_EQ(err.code, 553u);
                EXPECT_EQ(err.file, "stdnand");
                EXPECT_EQ(err.message, expected) << c.name << " mode " << mode;
                EXPECT_TRUE(rig::LogHas(r.host, expected)) << c.name;
            }
        }
}

// Without a table: the mark byte of 8-bit marking on a 16-bit bus follows the host's byte swap.
struct MarkByteCase {
    bool byteSwap;
    u32 markedByte;  // spare byte set to 0x00
    int adjusted;    // -1: the page passes
};
const MarkByteCase kMarkBytes[] = {{false, 0, 0}, {false, 1, -1}, {true, 1, 1}, {true, 0, -1}};

TEST(ProgramImageMark, EightBitMarkingOnASixteenBitBus) {
    for (const MarkByteCase& c : kMarkBytes) {
        rig::DeviceSpec s = rig::ThisDevice();
        s.use8BitMarking = true;
        rig::EngineRig r(s);
        r.host.SetSetting("Bad block handling type", kSkipScheme);
        r.host.SetByteSwap(c.byteSwap);
        StdNand* e = r.StartPowered();
        ASSERT_NE(e, nullptr);
        std::vector<u8> page(r.PageBytes(), 0xFF);
        page[4096 + c.markedByte] = 0x00;
        u8* data[4] = {page.data(), page.data(), page.data(), page.data()};
        try {
            e->CheckImageBadBlkmark(r.spec.geometry.PageWords(), data, DATA_MODE_IMAGE, 0, 0, nullptr);
            EXPECT_EQ(c.adjusted, -1) << c.byteSwap << " " << c.markedByte;
        } catch (const sim::HostError& err) {
            EXPECT_EQ(err.code, 553u);
            EXPECT_EQ(err.message, "m_DataWidth = 16, m_bUse8BitBadBlockMarking = 1, adjustedBBMarkOffset = " +
                                       std::to_string(c.adjusted) + ", m_BadBlkmarkOffset = 0\n");
            EXPECT_TRUE(rig::LogHas(r.host, "Datafile has invalid bad block mark: blk=0, page=0\n"));
        }
    }
}

}  // namespace
