// The algorithm class chain: default operations, destruction by type, and
// the engine's answers through the interface classes.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "FlashAlg64.h"
#include "HostErrors.h"
#include "LM_Phapi.h"
#include "SAM_K524G2GACG_FBGA137.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"
#include "stdnand.h"

namespace sam = sam_k524g2gacg;

namespace {

using testsupport::CaughtHostError;

// A host whose ErrorThrow returns, so the fallback result is visible.
struct ReturningHost : sim::SimHost {
    struct Raised {
        u32 code;
        u16 line;
        std::string file;
        bool hasMessage;
    };
    // Calls in the order they arrived. The vector is public so that a test can clear it between
    // operations and count what one operation raised.
    std::vector<Raised> raised;
    // Returning hands control back to the operation that raised, so its own return value can be
    // compared. A null file becomes an empty string, because a std::string must not be built from
    // null, and the message is kept only as present or absent.
    void ErrorThrow(u32 code, u16 line, const char* file, const char* msg) override {
        raised.push_back({code, line, file ? file : "", msg != nullptr});
    }
};

// One base-class operation and what it must report. The names repeat between the two classes, so
// file and line are what tell which implementation really ran.
struct DefaultOp {
    const char* name;
    std::function<u32(FlashAlg64&)> call;
    // Compared exactly with the number passed to ErrorThrow, so a change to that number needs the
    // same change in the row.
    u16 line;
    u32 result;
    const char* file;
};

// The lambdas below capture nothing, so the argument of the overloads taking an ImagePageInfo has
// to live at namespace scope.
ImagePageInfo g_info;

// A call qualified with FlashAlg:: switches virtual dispatch off and reaches that class's version
// on a FlashAlg64 object; unqualified calls reach FlashAlg64's own. Program(), Verify() and Read()
// without arguments are unqualified too, yet still report FlashAlg, at 61, 75 and 82. The expected
// result is 0 for IDCheck and for the operations that take a block number or a buffer, and 2 for
// the rest.
const DefaultOp kDefaultOps[] = {
    {"IDCheck", [](FlashAlg64& a) { return a.FlashAlg::IDCheck(); }, 40, 0, "include\\FlashAlg"},
    {"PowerUp", [](FlashAlg64& a) { return a.FlashAlg::PowerUp(); }, 28, 2, "include\\FlashAlg"},
    {"PowerDown", [](FlashAlg64& a) { return a.FlashAlg::PowerDown(); }, 34, 2, "include\\FlashAlg"},
    {"BlankCheck", [](FlashAlg64& a) { return a.FlashAlg::BlankCheck(); }, 47, 2, "include\\FlashAlg"},
    {"Erase", [](FlashAlg64& a) { return a.FlashAlg::Erase(); }, 54, 2, "include\\FlashAlg"},
    {"Program", [](FlashAlg64& a) { return a.Program(); }, 61, 2, "include\\FlashAlg"},
    {"Protect", [](FlashAlg64& a) { return a.FlashAlg::Protect(); }, 68, 2, "include\\FlashAlg"},
    {"Verify", [](FlashAlg64& a) { return a.Verify(); }, 75, 2, "include\\FlashAlg"},
    {"Read", [](FlashAlg64& a) { return a.Read(); }, 82, 2, "include\\FlashAlg"},
    {"EraseBlock", [](FlashAlg64& a) { return a.FlashAlg::EraseBlock(0); }, 90, 0, "include\\FlashAlg"},
    {"ProgramBlock", [](FlashAlg64& a) { return a.FlashAlg::ProgramBlock(0); }, 98, 0, "include\\FlashAlg"},
    {"ProtectBlock", [](FlashAlg64& a) { return a.FlashAlg::ProtectBlock(0); }, 106, 0, "include\\FlashAlg"},
    {"Function1", [](FlashAlg64& a) { return a.FlashAlg::Function1(nullptr, 0); }, 115, 0, "include\\FlashAlg"},
    {"Function2", [](FlashAlg64& a) { return a.FlashAlg::Function2(nullptr, 0); }, 124, 0, "include\\FlashAlg"},
    {"Function3", [](FlashAlg64& a) { return a.FlashAlg::Function3(nullptr, 0); }, 133, 0, "include\\FlashAlg"},
    {"Op1", [](FlashAlg64& a) { return a.FlashAlg::Op1(nullptr, 0); }, 142, 0, "include\\FlashAlg"},
    {"Op2", [](FlashAlg64& a) { return a.FlashAlg::Op2(nullptr, 0); }, 151, 0, "include\\FlashAlg"},
    {"Op3", [](FlashAlg64& a) { return a.FlashAlg::Op3(nullptr, 0); }, 160, 0, "include\\FlashAlg"},
    {"PowerUp", [](FlashAlg64& a) { return a.PowerUp(); }, 27, 2, "include\\FlashAlg64"},
    {"PowerDown", [](FlashAlg64& a) { return a.PowerDown(); }, 33, 2, "include\\FlashAlg64"},
    {"IDCheck", [](FlashAlg64& a) { return a.IDCheck(); }, 39, 0, "include\\FlashAlg64"},
    {"BlankCheck", [](FlashAlg64& a) { return a.BlankCheck(); }, 46, 2, "include\\FlashAlg64"},
    {"Erase", [](FlashAlg64& a) { return a.Erase(); }, 53, 2, "include\\FlashAlg64"},
    {"Program(info)", [](FlashAlg64& a) { return a.Program(g_info); }, 60, 2, "include\\FlashAlg64"},
    {"Protect", [](FlashAlg64& a) { return a.Protect(); }, 67, 2, "include\\FlashAlg64"},
    {"Verify(info)", [](FlashAlg64& a) { return a.Verify(g_info); }, 74, 2, "include\\FlashAlg64"},
    {"Read(info)", [](FlashAlg64& a) { return a.Read(g_info); }, 81, 2, "include\\FlashAlg64"},
    {"VerifySecProt", [](FlashAlg64& a) { return a.VerifySecProt(); }, 90, 2, "include\\FlashAlg64"},
    {"ReadSecProt", [](FlashAlg64& a) { return a.ReadSecProt(); }, 96, 2, "include\\FlashAlg64"},
    {"EraseBlock", [](FlashAlg64& a) { return a.EraseBlock(0); }, 108, 0, "include\\FlashAlg64"},
    {"ProgramBlock", [](FlashAlg64& a) { return a.ProgramBlock(0); }, 116, 0, "include\\FlashAlg64"},
    {"ProtectBlock", [](FlashAlg64& a) { return a.ProtectBlock(0); }, 124, 0, "include\\FlashAlg64"},
    {"Function1", [](FlashAlg64& a) { return a.Function1(nullptr, 0); }, 133, 0, "include\\FlashAlg64"},
    {"Function2", [](FlashAlg64& a) { return a.Function2(nullptr, 0); }, 142, 0, "include\\FlashAlg64"},
    {"Function3", [](FlashAlg64& a) { return a.Function3(nullptr, 0); }, 151, 0, "include\\FlashAlg64"},
    {"Op1", [](FlashAlg64& a) { return a.Op1(nullptr, 0); }, 160, 0, "include\\FlashAlg64"},
    {"Op2", [](FlashAlg64& a) { return a.Op2(nullptr, 0); }, 169, 0, "include\\FlashAlg64"},
    {"Op3", [](FlashAlg64& a) { return a.Op3(nullptr, 0); }, 178, 0, "include\\FlashAlg64"},
};

class AlgClassTest : public ::testing::Test {
protected:
    // Arena, registered host and console text outlive a single test, and several tests compare the
    // whole console text, so each must start from nothing.
    void SetUp() override {
        LM_Phapi::ResetForTest();
        sim::console::Clear();
    }
    // Hosts here are locals of the test bodies and already destroyed at this point; a registration
    // left behind would point at a dead object.
    void TearDown() override { LM_Phapi::ResetForTest(); }

    // Returned by value, so the test's scope ends its life and AlgorithmDestruct plays no part.
    FlashAlg64 MakeFlashAlg64() {
        return FlashAlg64(&sam::_parms, sam::_pins.data(), sam::_sects, ALGO_TYPE_FLASH64, PROG_API_TYPE_FLASH);
    }
};

TEST_F(AlgClassTest, EveryDefaultOperationRaisesUnsupportedWithItsSourceAndLine) {
    ReturningHost host;
    FlashAlg64 alg = MakeFlashAlg64();
    alg.ProgApiPtrSet(&host);
    for (const DefaultOp& op : kDefaultOps) {
        SCOPED_TRACE(std::string(op.file) + " " + op.name);
        // One host serves all rows; without this the count below would include the calls of
        // earlier rows.
        host.raised.clear();
        EXPECT_EQ(op.call(alg), op.result) << "the result after a returning host";
        // Must be an ASSERT, since the lines after it index element 0.
        ASSERT_EQ(host.raised.size(), 1u);
        EXPECT_EQ(host.raised[0].code, 33u);
        EXPECT_EQ(host.raised[0].line, op.line);
        EXPECT_EQ(host.raised[0].file, op.file);
        EXPECT_FALSE(host.raised[0].hasMessage);
    }
}

TEST_F(AlgClassTest, EngineAnswersThroughTheInterfaceClasses) {
    sim::SimHost host;
    TWAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    alg->ProgApiPtrSet(&host);
    // Setting the host on the engine also registers it with LM_Phapi, which a plain TWAlgorithm
    // does not do (see the last test of this class).
    EXPECT_EQ(LM_Phapi::API(), &host);
    EXPECT_EQ(alg->AlgoTypeGet(), 5u);
    // The qualified call skips the override and shows the stored word: type 5 with bit 31 set. The
    // virtual call above answers the bare 5.
    EXPECT_EQ(alg->TWAlgorithm::AlgoTypeGet(), 0x80000005u) << "stored word: in the arena";
    EXPECT_EQ(alg->APITypeGet(), 2u);
    EXPECT_EQ(alg->GetDevParms(), &sam::_parms);
    EXPECT_EQ(alg->GetDevPins(), sam::_pins.data());

    // These casts are not checked at run time; they hold only because AlgoCreate builds a StdNand,
    // as the console text below confirms.
    auto* engine = static_cast<StdNand*>(static_cast<FlashAlg*>(alg));
    EXPECT_EQ(engine->GetDevSectors(), sam::_sects);
    EXPECT_EQ(engine->GetNumSectors(), 2048u);
    const sim::HostError e = CaughtHostError([&] { engine->Program(); });
    EXPECT_EQ(e.code, 33u);
    EXPECT_EQ(e.line, 61);
    EXPECT_EQ(e.file, "include\\FlashAlg");
    AlgImagePaging& paging = *engine;
    // Starts non-null, so that the null found afterwards proves the refused query wrote to it.
    void* p = &host;
    EXPECT_FALSE(paging.IsSupported(static_cast<ALG_SUPPORT_QUERY_E>(1), &p));
    EXPECT_EQ(p, nullptr);
    EXPECT_TRUE(paging.IsSupported(ALG_SUPPORT_PAGING, nullptr));

    // The object sits in an arena block, not in memory from new: its destructor has to run and the
    // block has to be given back, which the live count of 0 and the last two console lines show.
    TWAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u);
    EXPECT_EQ(sim::console::Text(),
              "TWAlgorithm Constructed\nStdNand CtorInit\n"
              "TWAlg Destruct: manual delete from LM_Phapi buffer\nStdNand dtor\n");
}

// Records its own destruction.
template <class Base>
struct Probe : Base {
    template <class... A>
    Probe(bool* gone, A... a) : Base(a...), gone(gone) {}
    // The override compiles only if Base has a virtual destructor, and that is what lets a delete
    // through a TWAlgorithm pointer arrive here.
    ~Probe() override { *gone = true; }
    // Not owned. The flag is read after the probe is freed, so it must live outside the probe and
    // outlast it.
    bool* gone;
};

TEST_F(AlgClassTest, DestructionFollowsTheAlgorithmType) {
    // Null is accepted and does nothing that the test could trip over.
    TWAlgorithm::AlgorithmDestruct(nullptr);
    struct Case {
        ALGO_TYPE_E type;
        bool destroyed;
    } cases[] = {{ALGO_TYPE_GENERIC, false}, {ALGO_TYPE_FLASH, false}, {ALGO_TYPE_E(3), true}, {ALGO_TYPE_E(4), true},
                 {ALGO_TYPE_E(6), true},     {ALGO_TYPE_E(7), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        bool gone = false;
        auto* alg = new Probe<TWAlgorithm>(&gone, &sam::_parms, sam::_pins.data(), c.type, PROG_API_TYPE_BASE);
        TWAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(gone, c.destroyed);
        // For the types that AlgorithmDestruct leaves alone the test still owns the object; for
        // the others a second delete would free it twice.
        if (!gone) delete alg;
    }
    // Type 5 is also the engine's type, but these objects come from new, so here destruction must
    // free them as ordinary heap memory.
    for (u32 type : {5u, 8u, 9u}) {
        SCOPED_TRACE(type);
        bool gone = false;
        auto* alg = new Probe<FlashAlg64>(&gone, &sam::_parms, sam::_pins.data(), sam::_sects, ALGO_TYPE_E(type),
                                          PROG_API_TYPE_FLASH);
        TWAlgorithm::AlgorithmDestruct(alg);  // on the heap: destroyed and freed
        EXPECT_TRUE(gone);
    }
}

TEST_F(AlgClassTest, RootPowersTheSuppliesAndInitialisesOnlyWithAHost) {
    // The two-argument form falls back to 1 for both the algorithm type and the API type.
    TWAlgorithm alg(&sam::_parms, sam::_pins.data());
    EXPECT_EQ(alg.AlgoTypeGet(), 1u);
    EXPECT_EQ(alg.APITypeGet(), 1u);
    // No host is set yet, so this call must leave the console text unchanged.
    alg.Initialize();
    EXPECT_EQ(sim::console::Text(), "TWAlgorithm Constructed\n");

    sim::SimHost host;
    alg.ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::API(), nullptr) << "a plain ProgAPI algorithm registers nothing";
    alg.Initialize();
    EXPECT_EQ(sim::console::Text(), "TWAlgorithm Constructed\nTWAlgorithm Initialized\n");
    alg.PowerUp();
    alg.PowerDown();
    auto calls = host.SupplyCalls();
    std::vector<std::tuple<int, u16, u32>> got;
    // Tuples compare as a whole, so one check covers values and order. Power-up sets supplies 1, 2
    // and 3 to 185, 800 and 170, the levels held in the device record, and power-down sets them to
    // 0 in the same order.
    for (const auto& c : calls) got.emplace_back(c.supply, c.level, c.commit);
    EXPECT_EQ(got, (std::vector<std::tuple<int, u16, u32>>{
                       {1, 185, 1}, {2, 800, 1}, {3, 170, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}));
}

}  // namespace
