// Blank check, erase, the OTP steps and Protect through the simulated board
// and devices, on both controller paths.
#include "DataOpsRig.h"

using namespace dataops;

namespace {

class EraseBlank : public DataOps {
protected:
    void Dirty(int dut, u32 block, u32 page = 0) {
        std::vector<u8> raw(r->PageBytes(), 0x00);
        r->Device(dut).WritePageRaw(block, page, raw.data());
    }
};

struct SchemeEraseCase {
    u32 scheme;
    bool badBlockErased;
};
const SchemeEraseCase kSchemeErase[] = {{kNoneScheme, true}, {kSkipScheme, false}};

TEST_P(EraseBlank, FullDeviceEraseTouchesInitialBadBlocksOnlyWithSchemeNone) {
    for (const SchemeEraseCase& c : kSchemeErase) {
        Make(c.scheme);
        const std::set<u32> bad[4] = {{2}, {}, {}, {}};
        StdNand& e = Power(bad);
        EXPECT_EQ(e.Erase(), 0u);
        EXPECT_EQ(r->Device(0).BlockErased(2), c.badBlockErased) << c.scheme;
        EXPECT_EQ(r->host.ActiveDutMask(), 0xF);
        for (const sim::DutFailRecord& f : r->host.DutFails())
            ADD_FAILURE() << "DutFail op " << f.op << " mask " << int(f.mask) << " address " << std::hex << f.address;
    }
}

TEST_P(EraseBlank, BlocksBeyondTheProgramRangeAreAlwaysErased) {
    Make();
    StdNand& e = Power();
    r->host.SelectAll(SECTOR_LIST_ERASE, false);
    Dirty(1, 5);
    Dirty(1, 40);  // Skip Bad Blocks programs 64 - 32 blocks at most
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_FALSE(r->Device(1).BlockErased(5));
    EXPECT_TRUE(r->Device(1).BlockErased(40));
}

TEST_P(EraseBlank, BadBlockOfTheOnlyActiveSocketCannotFailTheErase) {
    Make();
    r->host.SetDutsInUse(0x1);
    const std::set<u32> bad[4] = {{2}, {}, {}, {}};
    StdNand& e = Power(bad);
    r->Device(0).Faults().eraseFail = {2};
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    EXPECT_EQ(r->host.ActiveDutMask(), 0x1);
}

TEST_P(EraseBlank, ResetAfterTheWholeEraseInsteadOfEveryBlock) {
    u64 commands[2];
    for (int bit3 = 0; bit3 < 2; ++bit3) {
        Make();
        if (bit3) r->spec.parms.ResetFlags |= 1u << 3;
        StdNand& e = Power();
        const u64 before = r->Device(0).Counters().commandCycles;
        EXPECT_EQ(e.Erase(), 0u);
        commands[bit3] = r->Device(0).Counters().commandCycles - before;
    }
    EXPECT_LT(commands[1] + 64, commands[0]);
}

TEST_P(EraseBlank, EraseFailureIsReportedWithTheBlockAddress) {
    Make();
    StdNand& e = Power();
    r->Device(2).Faults().eraseFail = {7};
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_TRUE(HasFail(ERASE, 0x4, 7u << 12));
    for (int dut = 0; dut < 4; ++dut) r->Device(dut).Faults().eraseFail = {9};
    r->host.ScriptDutFailAnswers({0});
    EXPECT_EQ(e.Erase(), 10u);
}

TEST_P(EraseBlank, BlankCheckFailureIsReportedWithItsAddress) {
    Make();
    StdNand& e = Power();
    ASSERT_EQ(e.Erase(), 0u);
    Dirty(3, 4, 2);
    EXPECT_EQ(e.BlankCheck(), 0u);
    // Standard path: the first word; page engine: the page.
    EXPECT_TRUE(HasFail(BLANK_CHECK, 0x8, (4u << 12) | 2));
    r->host.ScriptDutFailAnswers({0});
    Dirty(0, 6);
    EXPECT_EQ(e.BlankCheck(), 3u);
}

// Single differing words on three sockets, first and last word of a page
// among them: the standard path reports each socket once, at its own first
// differing word; the page engine reports the page. The fourth socket passes.
TEST_P(EraseBlank, SingleWordsOfSeveralSocketsAreReportedAtTheirOwnWords) {
    Make();
    StdNand& e = Power();
    ASSERT_EQ(e.Erase(), 0u);
    const u32 last = r->spec.geometry.PageWords() - 1;
    struct Word {
        int dut;
        u32 block, page, word;
    };
    const Word words[] = {{2, 4, 2, last}, {0, 4, 2, 0}, {1, 5, 0, 130}, {1, 5, 0, 131}};
    for (const Word& w : words) {
        std::vector<u8> raw = r->Device(w.dut).ReadPageRaw(w.block, w.page);
        raw[2 * w.word + 1] = 0xFE;  // bit 0 of the big-endian word
        r->Device(w.dut).WritePageRaw(w.block, w.page, raw.data());
    }
    EXPECT_EQ(e.BlankCheck(), 0u);
    const u32 page42 = (4u << 12) | 2, page50 = 5u << 12;
    const std::vector<sim::DutFailRecord> expected =
        PageEngine() ? std::vector<sim::DutFailRecord>{{BLANK_CHECK, 0x5, page42, 0}, {BLANK_CHECK, 0x2, page50, 0}}
                     : std::vector<sim::DutFailRecord>{{BLANK_CHECK, 0x1, page42, 0},
                                                       {BLANK_CHECK, 0x4, page42 + last, 0},
                                                       {BLANK_CHECK, 0x2, page50 + 130, 0}};
    ASSERT_EQ(r->host.DutFails().size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        EXPECT_EQ(r->host.DutFails()[n].op, expected[n].op) << n;
        EXPECT_EQ(r->host.DutFails()[n].mask, expected[n].mask) << n;
        EXPECT_EQ(r->host.DutFails()[n].address, expected[n].address) << n;
    }
}

TEST_P(EraseBlank, DisturbSelectionSkipsBlocksWithoutDataOnPageZero) {
    Make(kTestScheme);
    g_scheme.disturb = true;
    g_scheme.nullPages = {{3, 0}};
    StdNand& e = Power();
    ASSERT_EQ(e.Erase(), 0u);
    Dirty(0, 3, 1);
    EXPECT_EQ(e.BlankCheck(), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    Dirty(0, 4, 1);
    EXPECT_EQ(e.BlankCheck(), 0u);
    EXPECT_FALSE(r->host.DutFails().empty());
}

// A socket whose block the scheme translates to all ones has no block there
// to check (the engine would address the logical block's number on it): the
// other sockets are checked, it is not, and a block no socket has is not
// checked at all.
TEST_P(EraseBlank, BlankCheckLeavesOutSocketsWithoutABlock) {
    Make(kTestScheme);
    g_scheme.noBlock = {{3, 0}, {5, 0}, {5, 1}, {5, 2}, {5, 3}};
    StdNand& e = Power();
    ASSERT_EQ(e.Erase(), 0u);
    Dirty(0, 3, 1);
    for (int dut = 0; dut < 4; ++dut) Dirty(dut, 5, 2);
    EXPECT_EQ(e.BlankCheck(), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    Dirty(1, 3, 1);
    EXPECT_EQ(e.BlankCheck(), 0u);
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    EXPECT_TRUE(HasFail(BLANK_CHECK, 0x2, (3u << 12) | 1));
}

// The erase through the scheme (AlgFlags bit 0) erases a block only on the
// sockets the scheme gives one: DUT 0's logical 3 has none, and its device
// block 3, a factory bad block, keeps its marks; logical 10 has none on any
// socket (DUT 0's device block 10 is logical 9's, one on past its bad block).
TEST_P(EraseBlank, EraseThroughTheSchemeLeavesOutSocketsWithoutABlock) {
    rig::DeviceSpec spec = rig::Small16();
    spec.parms.AlgFlags |= 1u;
    Make(kTestScheme, spec);
    g_scheme.noBlock = {{3, 0}, {10, 0}, {10, 1}, {10, 2}, {10, 3}};
    const std::set<u32> bad[4] = {{3}, {}, {}, {}};
    StdNand& e = Power(bad);
    for (int dut = 1; dut < 4; ++dut) {
        Dirty(dut, 3);
        Dirty(dut, 10);
    }
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_FALSE(r->Device(0).BlockErased(3));
    for (int dut = 1; dut < 4; ++dut) {
        EXPECT_TRUE(r->Device(dut).BlockErased(3)) << dut;
        EXPECT_FALSE(r->Device(dut).BlockErased(10)) << dut;
    }
    EXPECT_TRUE(r->host.DutFails().empty());
}

// The scheme may place a page of a logical block at the block's own number on
// a socket it gives no device block there (a table page): that socket is
// blank-checked and erased there like any other, or old data would be
// programmed over. Logical 3 has no block on any socket but its page 2 is
// placed so; DUT 0's logical 2 has no block and no page, and stays out.
TEST_P(EraseBlank, BlankCheckCoversTablePagesOfASocketWithoutABlock) {
    Make(kTestScheme);
    g_scheme.noBlock = {{2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
    g_scheme.pagesWithoutBlock = {{3, 2}};
    StdNand& e = Power();
    ASSERT_EQ(e.Erase(), 0u);
    Dirty(0, 2, 1);
    Dirty(0, 3, 1);
    EXPECT_EQ(e.BlankCheck(), 0u);
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    EXPECT_TRUE(HasFail(BLANK_CHECK, 0x1, (3u << 12) | 1));
}

TEST_P(EraseBlank, EraseThroughTheSchemeCoversTablePagesOfASocketWithoutABlock) {
    rig::DeviceSpec spec = rig::Small16();
    spec.parms.AlgFlags |= 1u;
    Make(kTestScheme, spec);
    g_scheme.noBlock = {{2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}};
    g_scheme.pagesWithoutBlock = {{3, 2}};
    StdNand& e = Power();
    Dirty(0, 2);
    for (int dut = 0; dut < 4; ++dut) Dirty(dut, 3, 1);
    EXPECT_EQ(e.Erase(), 0u);
    EXPECT_FALSE(r->Device(0).BlockErased(2));
    for (int dut = 0; dut < 4; ++dut) EXPECT_TRUE(r->Device(dut).BlockErased(3)) << dut;
    EXPECT_TRUE(r->host.DutFails().empty());
}

// The disturb window comes first from the host's heap, then the page engine's all-0xFF page.
struct NoMemoryCase {
    u64 failingAlloc;
    bool pageEngineOnly;
    const char* message;
};
const NoMemoryCase kNoMemory[] = {
    {1, false, "No Enough Memory!"},
    {2, true, "No enough memory for the blank check page"},
};

TEST_P(EraseBlank, BlankCheckWithoutMemoryStopsWith553) {
    for (const NoMemoryCase& c : kNoMemory) {
        if (c.pageEngineOnly && !PageEngine()) continue;
        Make(kTestScheme);
        g_scheme.disturb = true;
        StdNand& e = Power();
        const size_t live = r->host.LiveAllocations();
        r->host.FailAllocAt(c.failingAlloc);
        try {
            e.BlankCheck();
            ADD_FAILURE() << "no error raised at allocation " << c.failingAlloc;
        } catch (const sim::HostError& err) {
            EXPECT_EQ(err.code, 553u);
            EXPECT_EQ(err.message, c.message);
        }
        EXPECT_EQ(r->host.LiveAllocations(), live) << "nothing is left allocated";
    }
}

TEST_P(EraseBlank, ProtectChangesNothing) {
    Make();
    StdNand& e = Power();
    const u64 before = r->Device(0).Counters().BusCycles();
    EXPECT_EQ(e.Protect(), 0u);
    EXPECT_EQ(e.VerifySecProt(), 0u);
    EXPECT_EQ(e.ReadSecProt(), 0u);
    EXPECT_EQ(r->Device(0).Counters().BusCycles(), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, EraseBlank, ::testing::ValuesIn(kPaths), PathName);

// OTP: a descriptor with one sector (host sector 1, the page 1 of block 60).
class Otp : public DataOps {
protected:
    StdNand& Build(bool withOtp) {
        Make();
        rig::DeviceSpec& s = r->spec;
        s.parms.NumSectors = 2;
        const u32 pageWords = s.geometry.PageWords();
        s.sectors[0] = {0, s.geometry.pagesPerBlock * pageWords - 1};
        s.sectors[1] = {s.sectors[0].end + 1, s.sectors[0].end + pageWords};
        if (withOtp) r->otp = &otp;
        return Power();
    }
    NAND_OTP_Sector sector{1, 60, 1, 0};
    // No entry commands; the confirm bytes make the OTP page an ordinary page of these devices.
    NAND_OTP_Info otp{1, 0, {}, 3, 0x30, 0x10, &sector};
};

TEST_P(Otp, NoStepWithoutADescriptor) {
    StdNand& e = Build(false);
    const u64 delays = r->host.DelayedUS();
    std::vector<u8> img = Image(2);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
    EXPECT_EQ(e.Program(w), 0u);
    EXPECT_EQ(e.Read(w), 0u);
    EXPECT_FALSE(r->Device(0).PageProgrammed(60, 1));
    EXPECT_EQ(r->host.DelayedUS(), delays);
}

TEST_P(Otp, FourStepsOverTheDescriptorsSector) {
    StdNand& e = Build(true);
    std::vector<u8> img = Image(1);
    std::vector<u8> window(img.begin(), img.end());
    ImagePageInfo w = rig::EngineRig::Window(window, r->BlockBytes(), 1, 1);
    ASSERT_EQ(e.BlankCheck(), 0u);
    ASSERT_EQ(e.Program(w), 0u);
    EXPECT_EQ(r->ReadPage(0, 60, 1), std::vector<u8>(img.begin(), img.begin() + r->PageBytes()));
    EXPECT_EQ(e.Verify(w), 0u);
    EXPECT_TRUE(r->host.DutFails().empty());
    std::vector<u8> back(img.size(), 0);
    ImagePageInfo rw = rig::EngineRig::Window(back, r->BlockBytes(), 1, 1);
    EXPECT_EQ(e.Read(rw), 0u);
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + r->PageBytes(), img.begin()));
    // The sector is programmed now: its blank check finds it on every socket.
    EXPECT_EQ(e.BlankCheckOTP(), 3u);
    EXPECT_TRUE(HasFail(BLANK_CHECK, 0xF, 60u << 12 | 1));
}

TEST_P(Otp, ForceOtpBlankCheckTestsAnUnselectedSector) {
    for (u32 force : {0u, 1u}) {
        Make();
        r->host.SetSetting("Force OTP Blank Check", force);
        rig::DeviceSpec& s = r->spec;
        s.parms.NumSectors = 2;
        s.sectors[1] = {s.sectors[0].end + 1, s.sectors[0].end + s.geometry.PageWords()};
        r->otp = &otp;
        StdNand& e = Power();
        std::vector<u8> raw(r->PageBytes(), 0x00);
        r->Device(1).WritePageRaw(60, 1, raw.data());
        r->host.SectorSelectedSet(SECTOR_LIST_PROGRAM, 1, 0);
        EXPECT_EQ(e.BlankCheck(), 0u);
        EXPECT_EQ(HasFail(BLANK_CHECK, 0x2, 60u << 12 | 1), force == 1) << force;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, Otp, ::testing::ValuesIn(kPaths), PathName);

}  // namespace
