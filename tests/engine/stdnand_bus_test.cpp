// Engine bus steps through the simulated board and devices: resets around
// address set-up, the die-aware block translation and the ID check per word.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "EngineTestScheme.h"

namespace {

using testscheme::g_rec;
using testscheme::g_test;

struct ResetCase {
    u32 resetFlags;
    u8 cmd;
    u64 extraCommands;  // 0xFF and the status command of its ready wait
};

class AddressSetUp : public ::testing::TestWithParam<ResetCase> {};

TEST_P(AddressSetUp, ResetsOnlyBeforeTheCommandsItsFlagNames) {
    const ResetCase& c = GetParam();
    rig::DeviceSpec s = rig::Small16();
    s.parms.ResetFlags = c.resetFlags;
    rig::EngineRig r(s);
    r.StartPowered();
    sim::NandDevice& d = r.Device(0);
    u32 blocks[4] = {5, 6, 7, 8};
    const u64 before = d.Counters().commandCycles;
    ASSERT_EQ(r.engine->BlkAddSet(c.cmd, false, 5, blocks, 2, 100, c.cmd == 0x60), 0u);
    // The ready wait's status command and the command itself, plus the reset.
    EXPECT_EQ(d.Counters().commandCycles - before, 2 + c.extraCommands);
    EXPECT_EQ(r.engine->ResetDevice(), 0u);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_TRUE(r.DevicesClean());
}

INSTANTIATE_TEST_SUITE_P(Table, AddressSetUp,
                         ::testing::Values(ResetCase{0x1, 0x80, 2}, ResetCase{0x1, 0x60, 0}, ResetCase{0x1, 0x00, 0},
                                           ResetCase{0x0, 0x80, 0}, ResetCase{0x4, 0x00, 2}, ResetCase{0x4, 0x30, 2},
                                           ResetCase{0x4, 0x80, 0}, ResetCase{0x5, 0x60, 0}));

TEST(AddressSetUp, ResetBeforeProgramLeavesTheDataWhereItBelongs) {
    rig::DeviceSpec s = rig::Small16();
    s.parms.ResetFlags = 0x1;
    rig::EngineRig r(s);
    r.StartPowered();
    std::vector<u8> page(r.PageBytes(), 0x5A);
    u32 blocks[4] = {9, 9, 9, 9};
    EXPECT_EQ(r.engine->PageProgramDut(2, 9, blocks, 4, page.data(), r.spec.geometry.PageWords()), 0u);
    EXPECT_EQ(r.ReadPage(2, 9, 4), page);
    for (int other : {0, 1, 3}) EXPECT_TRUE(r.Device(other).BlockErased(9));
    EXPECT_EQ(r.host.ActiveDutMask(), 0xF);
    EXPECT_TRUE(r.DevicesClean());
}

// Two dies of 32 blocks each on the small device.
class Dies : public ::testing::Test {
protected:
    void Make(bool dieRelative) {
        rig::DeviceSpec s = rig::Small16();
        s.parms.AlgFlags |= 1u << 8;
        if (dieRelative) s.parms.AlgFlags |= 1u << 12;
        s.dies = {{0x00BC, 8, 0, 31}, {0x00BC, 8, 32, 63}};
        r = std::make_unique<rig::EngineRig>(s);
        testscheme::Select(*r);
        r->Start();
    }
    struct Result {
        std::array<u32, 4> dieBlocks, dieIdx;
    };
    Result Translate(u32 log, u32* phys) {
        Result out{};
        r->engine->BlockNumTranslate(log, phys, out.dieBlocks.data(), out.dieIdx.data());
        return out;
    }
    std::unique_ptr<rig::EngineRig> r;
};

TEST_F(Dies, WithoutPhysTheSchemeIsNeverAsked) {
    Make(true);
    const Result a = Translate(40, nullptr);
    EXPECT_EQ(a.dieBlocks, (std::array<u32, 4>{8, 8, 8, 8}));
    EXPECT_EQ(a.dieIdx, (std::array<u32, 4>{1, 1, 1, 1}));
    const Result b = Translate(5, nullptr);
    EXPECT_EQ(b.dieBlocks, (std::array<u32, 4>{5, 5, 5, 5}));
    EXPECT_EQ(b.dieIdx, (std::array<u32, 4>{0, 0, 0, 0}));
    EXPECT_EQ(g_rec.translations, 0u);
}

TEST_F(Dies, FirstBlockOfDieOneIsDieBlockZeroOnlyWithBit12) {
    for (bool relative : {true, false}) {
        Make(relative);
        g_test.shift = 29;  // logical 3 -> physical 32, the first block of die 1
        u32 phys[4] = {};
        const Result a = Translate(3, phys);
        EXPECT_EQ(g_rec.translations, 1u);
        EXPECT_EQ(phys[0], 32u);
        EXPECT_EQ(a.dieBlocks, (relative ? std::array<u32, 4>{0, 0, 0, 0} : std::array<u32, 4>{32, 32, 32, 32}));
        EXPECT_EQ(a.dieIdx, (std::array<u32, 4>{1, 1, 1, 1}));
        r.reset();
    }
}

TEST_F(Dies, TranslationOutsideEveryDieAddressesTheLogicalBlock) {
    Make(true);
    g_test.shift = 30;
    g_test.unmappedDut = 2;
    u32 phys[4] = {};
    const Result a = Translate(4, phys);
    EXPECT_EQ(phys[2], 0xFFFFFFFFu);
    EXPECT_EQ(a.dieBlocks, (std::array<u32, 4>{2, 2, 4, 2}));
    EXPECT_EQ(a.dieIdx, (std::array<u32, 4>{1, 1, 0, 1}));
}

TEST_F(Dies, BeyondTheSchemeRangesTheCallersBlocksStand) {
    Make(true);
    // Skip Bad Blocks of this record programs 32 logical blocks.
    u32 phys[4] = {40, 10, 63, 70};
    const Result a = Translate(0xFFFFFFFFu, phys);
    EXPECT_EQ(g_rec.translations, 0u);
    EXPECT_EQ(a.dieBlocks, (std::array<u32, 4>{8, 10, 31, 70}));
    EXPECT_EQ(a.dieIdx, (std::array<u32, 4>{1, 0, 1, 0}));
}

using PinLevels = std::vector<std::pair<u32, u32>>;  // {pin, level} of PinLevelSet

PinLevels LevelsSince(const rig::EngineRig& r, size_t from) {
    PinLevels out;
    for (size_t k = from; k < r.host.PinCalls().size(); ++k)
        if (r.host.PinCalls()[k].kind == sim::PinCall::Level)
            out.emplace_back(r.host.PinCalls()[k].args[0], r.host.PinCalls()[k].args[1]);
    return out;
}

TEST(OneDie, SwitchingNeverTouchesSocketsOrChipEnable) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    const size_t pins = r.host.PinCalls().size(), sockets = r.host.SocketStateCalls().size();
    u32 dieIdx[4] = {0, 1, 2, 3};
    EXPECT_TRUE(r.engine->SwitchToDie(0, nullptr));
    EXPECT_TRUE(r.engine->SwitchToDie(1, dieIdx));
    for (u32 die : {0u, 1u, 7u}) {
        EXPECT_TRUE(r.engine->CheckDieExist(die, dieIdx));
        EXPECT_TRUE(r.engine->CheckDieExist(die, nullptr));
    }
    EXPECT_EQ(r.host.PinCalls().size(), pins);
    EXPECT_EQ(r.host.SocketStateCalls().size(), sockets);
}

TEST_F(Dies, SwitchingTakesOutTheOtherDiesSocketsAndMovesTheChipEnable) {
    rig::DeviceSpec s = rig::Small16();
    s.parms.AlgFlags |= 1u << 8;
    s.dies = {{0x00BC, 8, 0, 31}, {0x00BD, 9, 32, 63}};
    r = std::make_unique<rig::EngineRig>(s);
    r->host.SetSetting("forcely close safety ID check", 1);  // the devices answer die 0's ID
    r->StartPowered();
    u32 dieIdx[4] = {0, 1, 1, 0};
    EXPECT_FALSE(r->engine->CheckDieExist(2, dieIdx));
    EXPECT_TRUE(r->engine->CheckDieExist(1, dieIdx));
    const size_t pins = r->host.PinCalls().size();
    EXPECT_TRUE(r->engine->SwitchToDie(1, dieIdx));
    EXPECT_EQ(LevelsSince(*r, pins), (PinLevels{{8, 1}, {9, 0}}));
    EXPECT_EQ(r->host.ActiveDutMask(), 0x6);
    EXPECT_TRUE(r->engine->SwitchToDie(0, nullptr));
    EXPECT_EQ(r->host.ActiveDutMask(), 0xF);
    EXPECT_TRUE(r->host.DutFails().empty());

    // Die 1 answers its own second ID word: the ID check of die 1 expects it.
    EXPECT_EQ(r->engine->IDCheck(), 0u);
    ASSERT_EQ(r->host.DutFails().size(), 1u);
    EXPECT_EQ(r->host.DutFails()[0], (sim::DutFailRecord{ID_CHECK, 0xF, 0, 0x00BD}));
}

struct IdCase {
    const char* name;
    bool firstWord;  // else the second word is wrong
    u16 expected;    // the compare register when reported
};

class IdCheckWords : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdCheckWords, WrongWordOnOneSocketIsReportedWithItsExpectedValue) {
    const IdCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    r.SetWrongId(1, c.firstWord);
    EXPECT_EQ(r.engine->IDCheck(), 1u);  // the other sockets go on
    ASSERT_EQ(r.host.DutFails().size(), 1u);
    EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{ID_CHECK, 0x2, 0, c.expected}));
    EXPECT_EQ(r.host.ActiveDutMask(), 0xD);
}

INSTANTIATE_TEST_SUITE_P(Table, IdCheckWords,
                         ::testing::Values(IdCase{"FirstWord", true, 0x00EC}, IdCase{"SecondWord", false, 0x00BC}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

namespace {

using SocketCalls = std::vector<std::pair<u32, u32>>;  // {state, socket}

// SetDutsState takes out the sockets outside its mask, brings back only those
// it took out itself, and a socket reported meanwhile stays out.
TEST(Sockets, SetDutsStateTakesOutAndBringsBackItsOwn) {
    rig::EngineRig r(rig::Small16());
    r.host.SetDutsInUse(0xB);  // DUT 2 (socket 2) not in use
    r.StartPowered();
    const size_t before = r.host.SocketStateCalls().size();
    EXPECT_TRUE(r.engine->SetDutsState(0x1));
    EXPECT_EQ(r.host.ActiveDutMask(), 0x1);
    EXPECT_TRUE(r.engine->SetDutsState(0x1));  // nothing more to do
    EXPECT_TRUE(r.engine->SetDutsState(0xFF));
    EXPECT_EQ(r.host.ActiveDutMask(), 0xB);
    const SocketCalls calls(r.host.SocketStateCalls().begin() + static_cast<long>(before),
                            r.host.SocketStateCalls().end());
    EXPECT_EQ(calls, (SocketCalls{{SKT_STATE_DISABLED, 3}, {SKT_STATE_DISABLED, 1}, {SKT_STATE_ACTIVE, 3},
                                  {SKT_STATE_ACTIVE, 1}}));
    EXPECT_FALSE(r.engine->SetDutsState(0x4));  // only a socket not in use: none left
    EXPECT_TRUE(r.engine->SetDutsState(0xFF));
    EXPECT_EQ(r.host.ActiveDutMask(), 0xB);
}

TEST(Sockets, ReportedSocketTakenOutByTheEngineStaysOut) {
    rig::EngineRig r(rig::Small16());
    r.StartPowered();
    EXPECT_TRUE(r.engine->SetDutsState(0x1));  // DUT 1, 2, 3 out for one step
    EXPECT_EQ(r.engine->MisCompare(PROGRAM, 0x2, 0x5003, 0), 1u);
    EXPECT_EQ(r.host.DutFails().back(), (sim::DutFailRecord{PROGRAM, 0x2, 0x5003, 0}));
    const size_t before = r.host.SocketStateCalls().size();
    EXPECT_TRUE(r.engine->SetDutsState(0xFF));
    const SocketCalls calls(r.host.SocketStateCalls().begin() + static_cast<long>(before),
                            r.host.SocketStateCalls().end());
    EXPECT_EQ(calls, (SocketCalls{{SKT_STATE_ACTIVE, 2}, {SKT_STATE_ACTIVE, 1}}));
    EXPECT_EQ(r.host.ActiveDutMask(), 0xD);
    EXPECT_EQ(r.engine->MisCompare(READ, 0, 0, 0), 0u);  // the engine holds no socket out any more
}

TEST(Sockets, LastSocketReportedWhileTakenOutEndsTheOperation) {
    rig::EngineRig r(rig::Small16());
    r.host.SetDutsInUse(0x2);
    r.StartPowered();
    EXPECT_FALSE(r.engine->SetDutsState(0x1));
    // The host has no socket left, and the engine has none of its own to bring back.
    EXPECT_EQ(r.engine->MisCompare(VERIFY, 0x2, 7, 0x1234), 0u);
    EXPECT_FALSE(r.engine->SetDutsState(0xFF));
    EXPECT_EQ(r.host.ActiveDutMask(), 0x0);
}

TEST(Sockets, ResetFlagBit5SendsADataCycleFirst) {
    for (u32 flags : {0x0u, 0x20u}) {
        rig::DeviceSpec s = rig::Small16();
        s.parms.ResetFlags = flags;
        rig::EngineRig r(s);
        r.StartPowered();
        const u64 before = r.Device(0).Counters().dataInCycles;
        EXPECT_TRUE(r.engine->SetDutsState(0xFF));
        EXPECT_EQ(r.Device(0).Counters().dataInCycles - before, flags ? 1u : 0u);
    }
}

}  // namespace

namespace {

struct AleCase {
    u32 style;
    u32 columns, rows;  // address cycles sent; a style above 7 sends nothing
};

class AddressCycles : public ::testing::TestWithParam<AleCase> {};

TEST_P(AddressCycles, FollowTheAddressStyle) {
    const AleCase& c = GetParam();
    for (bool rowOnly : {false, true}) {
        rig::DeviceSpec s = rig::Small16();
        s.params.AleStyle = c.style;
        rig::EngineRig r(s);
        r.Start();
        for (int i = 0; i < 4; ++i) r.Device(i).SetPowered(true);
        u32 blocks[4] = {3, 3, 3, 3};
        const sim::NandCounters before = r.Device(0).Counters();
        ASSERT_EQ(r.engine->BlkAddSet(0x00, false, 3, blocks, 1, 100, rowOnly), 0u);
        const sim::NandCounters& after = r.Device(0).Counters();
        EXPECT_EQ(after.addressCycles - before.addressCycles, (rowOnly ? 0 : c.columns) + c.rows)
            << "style " << c.style << (rowOnly ? " row only" : "");
        // The ready wait's status command, then the command unless the style sends nothing.
        EXPECT_EQ(after.commandCycles - before.commandCycles, c.style > 7 ? 1u : 2u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AddressCycles,
                         ::testing::Values(AleCase{0, 1, 2}, AleCase{1, 1, 3}, AleCase{2, 2, 2}, AleCase{3, 2, 3},
                                           AleCase{4, 2, 2}, AleCase{5, 2, 3}, AleCase{6, 2, 3}, AleCase{7, 2, 3},
                                           AleCase{8, 0, 0}));

}  // namespace

namespace {

struct BusyCase {
    const char* name;
    u8 inUse;
    int polls;
    bool report;
    u32 result;
    bool reported;
};

class ReadyWait : public ::testing::TestWithParam<BusyCase> {};

TEST_P(ReadyWait, LateSocketsAreReportedOnlyWhenAsked) {
    const BusyCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    r.host.SetDutsInUse(c.inUse);
    r.StartPowered();
    r.Device(1).Faults().neverReady = true;
    const u64 reads = r.Device(1).Counters().statusReads;
    EXPECT_EQ(r.engine->BusyWait(c.polls, PROGRAM, 0x1234, c.report), c.result);
    EXPECT_EQ(r.Device(1).Counters().statusReads - reads, static_cast<u64>(c.polls > 0 ? c.polls : 0));
    if (c.reported) {
        ASSERT_EQ(r.host.DutFails().size(), 1u);
        EXPECT_EQ(r.host.DutFails()[0], (sim::DutFailRecord{PROGRAM, 0x2, 0x1234, 0}));
    } else {
        EXPECT_TRUE(r.host.DutFails().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ReadyWait,
                         ::testing::Values(BusyCase{"Reported", 0xF, 5, true, 0, true},
                                           BusyCase{"Quiet", 0xF, 5, false, 0, false},
                                           BusyCase{"NoPolls", 0xF, 0, true, 0, false},
                                           BusyCase{"LastSocket", 0x2, 5, true, 1, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
