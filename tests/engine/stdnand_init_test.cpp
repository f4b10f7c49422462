// Engine initialization: where each setting's text goes (debug console or
// event log), the errors that stop it, the order of its steps, the default
// mark table of small-page 16-bit devices, and where the arena places the
// engine, its bus driver and its scheme.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "EngineTestScheme.h"
#include "HostErrors.h"
#include "LM_Phapi.h"
#include "sim/ose/Console.h"

namespace {

using rig::LogHas;
using testscheme::g_test;
using testsupport::CaughtHostError;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every part appears in lines, each in a later line than the one before.
::testing::AssertionResult InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& parts) {
    // The position carries over from one part to the next, so the search never goes back. Unlisted
    // lines in between are skipped, and an empty list of parts succeeds.
    auto at = lines.begin();
    for (const std::string& part : parts) {
        at = std::find_if(at, lines.end(), [&](const std::string& l) { return Contains(l, part); });
        if (at == lines.end()) return ::testing::AssertionFailure() << "missing or out of order: " << part;
        // Steps past the matched line, so one line cannot satisfy two parts. Without this, two
        // texts printed on the same line would pass as ordered.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// One setting and the text it must produce. Both texts may be set in one row, and then each is
// checked for presence on its own output and absence from the other.
struct TextCase {
    const char* name;
    u32 value;
    const char* console;   // expected on the debug console only, or null
    const char* eventLog;  // expected in the event log only, or null
};

class InitTexts : public ::testing::TestWithParam<TextCase> {};

// Starts two engines, one without the setting and one with it. The first run shows that the
// expected text really comes from the setting and is not printed at every start.
TEST_P(InitTexts, GoToTheirOwnOutput) {
    const TextCase& c = GetParam();
    // These outlive the inner block on purpose: the first rig is destroyed before the second is
    // built, so its results have to be copied out.
    std::string before;
    bool loggedBefore = false;
    {
        rig::EngineRig r(rig::Small16());
        sim::console::Clear();
        r.Start();
        before = sim::console::Text();
        // The null test comes first because rows without event-log text must not hand a null
        // pointer to the search.
        loggedBefore = c.eventLog && LogHas(r.host, c.eventLog);
    }
    rig::EngineRig s(rig::Small16());
    s.host.SetSetting(c.name, c.value);
    // Cleared after the second rig is built, so the text read below dates from its start and holds
    // nothing of the first run.
    sim::console::Clear();
    ASSERT_NO_THROW(s.Start());
    const std::string console = sim::console::Text();
    if (c.console) {
        EXPECT_TRUE(Contains(console, c.console)) << console;
        EXPECT_FALSE(Contains(before, c.console)) << "printed without the setting";
        EXPECT_FALSE(LogHas(s.host, c.console)) << "console text in the event log";
    }
    if (c.eventLog) {
        EXPECT_TRUE(LogHas(s.host, c.eventLog));
        EXPECT_FALSE(loggedBefore) << "logged without the setting";
        EXPECT_FALSE(Contains(console, c.eventLog)) << "event-log text on the console";
    }
    EXPECT_EQ(s.host.LongEventLines(), 0u);
}

// The event-log rows include the value where it is logged, since the line may also appear with
// another value: the step-order test sees "Error bits allowed in one page=0" with the setting left
// alone, and "=3" cannot match that. For bad block detection, 1 writes to both outputs, while 2 is
// checked in the event log.
INSTANTIATE_TEST_SUITE_P(
    Table, InitTexts,
    ::testing::Values(
        TextCase{"Force OTP Blank Check", 1, "Force OTP Blank Check Enabled \n", nullptr},
        TextCase{"Fill00 to Initial BB", 1,
                 "For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n", nullptr},
        TextCase{"Skip Free Pages", 1, "Within a block, Free Pages which is filled with all 0xFF will skip programming\n",
                 nullptr},
        TextCase{"Skip Last Free Space", 1,
                 "Within a block, The last Free spaces which all pages are filled with all 0xFF will skip "
                 "programming\n",
                 nullptr},
        TextCase{"Error bits allowed in one page", 3, nullptr, "Error bits allowed in one page=3"},
        TextCase{"Verify After Programming", 1, nullptr, "Verify After Programming=1"},
        TextCase{"Verify Level", 50, nullptr, "Verify Level=50"},
        TextCase{"bad block detection", 1, "bad block detection is #1\n",
                 "Please NOT put on programmed chips and blank chips together!\n"},
        TextCase{"bad block detection", 2, nullptr, "BBM Use BBMARK_DEFAULT BB mark style\n"},
        TextCase{"forcely close safety ID check", 1, nullptr, "safety ID check(what is designed to make sure"}));

// Comparing the search result with type == 0 covers both directions: type 0 must print the text
// and type 1 must not.
TEST(InitTexts, HandlingTypeZeroAllowsErasingBadBlocks) {
    constexpr const char* kText = "Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n";
    for (u32 type : {0u, 1u}) {
        rig::EngineRig r(rig::Small16());
        r.host.SetSetting("Bad block handling type", type);
        sim::console::Clear();
        r.Start();
        EXPECT_EQ(Contains(sim::console::Text(), kText), type == 0) << "type " << type;
    }
}

// A way to make initialization fail. The arrange function has no captures, so it converts to a
// plain function pointer; it reaches the engine through the rig, its device record or the scheme's
// test state.
struct StopCase {
    const char* what;
    void (*arrange)(rig::EngineRig&);
    const char* message;
};

class InitStops : public ::testing::TestWithParam<StopCase> {};

// Expects the start to end in a host error whose whole message equals the row's text, so a longer
// or differently worded message fails too.
TEST_P(InitStops, WithErrorFiveFiftyThree) {
    const StopCase& c = GetParam();
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    // Runs after the scheme is selected and before the start, so a row has the last word on the
    // scheme's state, the settings and the device record.
    c.arrange(r);
    sim::console::Clear();
    const sim::HostError e = CaughtHostError([&] { r.Start(); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(e.file, "stdnand");
    EXPECT_EQ(e.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InitStops,
    ::testing::Values(
        StopCase{"Fill00 outside a program job",
                 [](rig::EngineRig& r) {
                     r.host.SetJobType(0);
                     r.host.SetSetting("Fill00 to Initial BB", 1);
                 },
                 "\"Fill00 to Initial BB\" can only be used in Program Job"},
        StopCase{"unknown mark style",
                 [](rig::EngineRig& r) {
                     // The style comes from the scheme and the setting from the host; the row
                     // arranges both before expecting the error.
                     g_test.style = 3;
                     r.host.SetSetting("bad block detection", 1);
                 },
                 "Error: Unknown BB MARK STYLE"},
        StopCase{"two dies without a die table", [](rig::EngineRig& r) { r.spec.parms.AlgFlags = 1u << 8; },
                 "Error: No die info while die numbers > 1"},
        StopCase{"Verify Level of zero", [](rig::EngineRig& r) { r.host.SetSetting("Verify Level", 0); },
                 "Unexpected setting for Verify Level"}),
    [](const auto& info) {
        // GoogleTest does not accept spaces in parameter names, so "Verify Level of zero" becomes
        // "Verify_Level_of_zero". The cast to unsigned char matters because isalnum is undefined
        // for negative char values.
        std::string n = info.param.what;
        std::replace_if(n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

TEST(InitStops, TooManyErrorBitsAreAlsoPrinted) {
    rig::EngineRig r(rig::Small16());
    // One above the limit of 16. The value is logged before it is checked, so the event log shows
    // the refused 17 while the console carries the error text.
    r.host.SetSetting("Error bits allowed in one page", 17);
    sim::console::Clear();
    EXPECT_THROW(r.Start(), sim::HostError);
    EXPECT_TRUE(Contains(sim::console::Text(), "Error bits allowed in one page exceeds maximum of 16"));
    EXPECT_TRUE(LogHas(r.host, "Error bits allowed in one page=17")) << "logged before the check";
}

// Every optional text at once: console and event log each in step order.
TEST(InitSteps, RunInOrder) {
    rig::EngineRig r(rig::Small16());
    testscheme::Select(r);
    // Two entries, which is where the 2 in the last expected console line comes from.
    g_test.preProg = {{60, {60, 60, 60, 60}}, {61, {61, 61, 61, 61}}};
    // Gives the 50 uS poll delay expected below; the same field set to 3 gives 350 uS in the
    // power-up tests.
    r.spec.parms.ResetFlags = 1u << 8;
    r.spec.parms.BusFlags = (1u << 23) | (3u << 20);
    r.spec.parms.AlgFlags = (1u << 12) | (1u << 2);
    for (const char* name : {"Force OTP Blank Check", "Fill00 to Initial BB", "Verify After Programming",
                             "Skip Free Pages", "Skip Last Free Space", "bad block detection",
                             "forcely close safety ID check"})
        r.host.SetSetting(name, 1);
    // These two stay out of the loop because they need other values: handling type 0 is what
    // prints the erase permission, and 1 is not the level wanted here.
    r.host.SetSetting("Bad block handling type", 0);
    r.host.SetSetting("Verify Level", 100);
    sim::console::Clear();
    r.Start();
    // Lines not listed may come in between, but moving one of these initialization steps before
    // its predecessor makes the match fail. Console and event log are checked apart, so their
    // order relative to each other is not covered.
    EXPECT_TRUE(InOrder(sim::console::Lines(),
                        {"*******StdNand was built at ", "TWAlgorithm Initialized", "m_BlkBadMax = #",
                         "m_uSdelayBusyPoll = #50(uS)", "Force OTP Blank Check Enabled ", "Erase Bad Blocks will be",
                         "For intial bad blocks", "Ready Bit status is 0x8", "Within a block, Free Pages",
                         "Within a block, The last Free spaces", "bad block detection is #1",
                         "StdNand::Initialize DieNumber = #1", "SUBTRACT_STARTBLK for die block translate = true",
                         "Force ZOKA to use std mode", "#2 blocks needs to be pre-programmed!"}));
    EXPECT_TRUE(InOrder(r.host.EventLog(),
                        {"Error bits allowed in one page=0", "Verify After Programming=1", "Verify Level=100",
                         "WARNNING! Use BBM specified BB mark style", "Please NOT put on programmed chips",
                         "BBM Use BBMARK_DEFAULT BB mark style\n",
                         "While an addressed error report, The address is formatted as:\n",
                         "BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n",
                         "safety ID check(what is designed"}));
    EXPECT_EQ(r.host.LongEventLines(), 0u);
}

// The default mark table is module-wide: each case starts from and restores its load-time state.
class SmallPageMarkTable : public ::testing::Test {
protected:
    // Copies all 33 entries, since the engine may rewrite the whole table. Using it again in
    // TearDown keeps a rebuilt table from leaking into tests that run later in the same process.
    void SetUp() override { std::copy(std::begin(kLoadTime), std::end(kLoadTime), default_BBmark_16bitsmallpage); }
    void TearDown() override { SetUp(); }
    std::vector<u16> Table() const {
        return {std::begin(default_BBmark_16bitsmallpage), std::end(default_BBmark_16bitsmallpage)};
    }
    // The table expected after a position setting: zeros, 15 in the last entry, and the code at
    // the offset if it lies below 32. Rebuilt(3, 2) has 2 at entry 3 and 15 at entry 32;
    // Rebuilt(40, 2) has just the 15. Offset 32 is left out as well, so the code cannot replace
    // the 15.
    static std::vector<u16> Rebuilt(u32 offset, u16 code) {
        std::vector<u16> t(33, 0);
        t[32] = 15;
        if (offset < 32) t[offset] = code;
        return t;
    }
    // The entries not listed are zero. Here the 15 sits at entry 6, whereas a rebuilt table has it
    // at entry 32, so a rebuild shows even when no code is written.
    static constexpr u16 kLoadTime[33] = {2, 0, 0, 0, 0, 0, 15};
};

// The code 2 moves from entry 0 to entry 3 and the old 15 at entry 6 disappears. Without a mask
// setting the compare mask is printed as 0x0.
TEST_F(SmallPageMarkTable, PositionRebuildsTheTable) {
    rig::EngineRig r(rig::Small16());
    r.host.SetSetting("BB: mark position", 3);
    sim::console::Clear();
    r.Start();
    EXPECT_EQ(Table(), Rebuilt(3, 2));
    EXPECT_TRUE(Contains(sim::console::Text(), "m_BadBlkmarkOffset = #3, m_BBMarkCompMask = 0x0\n"));
}

TEST_F(SmallPageMarkTable, PositionBeyondTheSpareAreaIsIgnored) {
    rig::EngineRig r(rig::Small16());
    // Offsets 0 to 7 are valid here, so 8 is the first one outside. The table must stay as loaded,
    // not be rebuilt without a mark.
    r.host.SetSetting("BB: mark position", 8);  // spare area of 8 words
    sim::console::Clear();
    r.Start();
    EXPECT_EQ(Table(), std::vector<u16>(std::begin(kLoadTime), std::end(kLoadTime)));
    EXPECT_TRUE(Contains(sim::console::Text(), "m_BadBlkmarkOffset = #0,"));
}

// Offset 40 fits a spare area of 64 words but not the 33 table entries. The table is rebuilt
// without a mark code; storing one at entry 40 would write past the array.
TEST_F(SmallPageMarkTable, PositionInAWideSpareAreaStaysInsideTheTable) {
    rig::DeviceSpec spec = rig::Small16();
    spec.params.SpareSize = 64;
    rig::EngineRig r(spec);
    r.host.SetSetting("BB: mark position", 40);
    r.Start();
    EXPECT_EQ(Table(), Rebuilt(40, 2));
}

struct MaskCase {
    u32 mask;
    bool use8BitMarking;
    u16 code;              // the mark entry afterwards (position 3 = 2 before)
    const char* inUse;     // the compare mask printed
};

// The fixture already derives from the GoogleTest Test class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class MarkMask : public SmallPageMarkTable, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MarkMask, RecodesTheTableEntries) {
    const MaskCase& c = GetParam();
    rig::DeviceSpec spec = rig::Small16();
    spec.use8BitMarking = c.use8BitMarking;
    rig::EngineRig r(spec);
    // Puts the mark at entry 3 first, which gives the mask a known entry to recode.
    r.host.SetSetting("BB: mark position", 3);
    r.host.SetSetting("BB: mark mask", c.mask);
    sim::console::Clear();
    r.Start();
    EXPECT_EQ(Table(), Rebuilt(3, c.code));
    // The newline closes the match: without it, an expected 0xFF would also be found in a printed
    // 0xFF00.
    EXPECT_TRUE(Contains(sim::console::Text(), std::string("m_BBMarkCompMask = ") + c.inUse + "\n"))
        << sim::console::Text();
}

// A high-byte mask gives code 4 and a low-byte mask code 6. 0x0F0F is kept as compare mask but
// leaves code 2, while 0x0000 and 0xFFFF both end as 0x0. With 8-bit marking even 0xFF00 has no
// effect. The mask is printed without leading zeros, hence 0xF0F.
INSTANTIATE_TEST_SUITE_P(Table, MarkMask,
                         ::testing::Values(MaskCase{0x0000, false, 2, "0x0"}, MaskCase{0xFF00, false, 4, "0xFF00"},
                                           MaskCase{0x00FF, false, 6, "0xFF"}, MaskCase{0x0F0F, false, 2, "0xF0F"},
                                           MaskCase{0xFFFF, false, 2, "0x0"}, MaskCase{0xFF00, true, 2, "0x0"}));

// Objects with 64-bit pointers placed one after another in the arena.
TEST(ArenaPlacement, EngineBusDriverAndSchemeStayEightByteAligned) {
    for (u32 scheme : {0u, 1u}) {
        rig::EngineRig r(rig::ThisDevice());
        r.host.SetSetting("Bad block handling type", scheme);
        r.Start();
        // Needed before the alignment check, because a null pointer is divisible by any alignment
        // and would pass it.
        ASSERT_NE(r.engine->Scheme(), nullptr);
        for (const void* p : {static_cast<const void*>(r.engine), static_cast<const void*>(r.engine->Bus()),
                              static_cast<const void*>(r.engine->Scheme())})
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % LM_Phapi::kPlacementAlign, 0u) << "scheme " << scheme;
        // Engine, bus driver and scheme make three. The second round expects three again, so the
        // first rig must have released its buffers when it went out of scope.
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 3u);
    }
}

}  // namespace
