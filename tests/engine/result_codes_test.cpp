// The result codes of the engine's host operations, each provoked once, on
// both controller paths: a pass, a host event, and every failure code with no
// socket left.
#include <functional>

#include "DataOpsRig.h"

using namespace dataops;

namespace {

struct ResultCase {
    const char* name;
    bool programmed;  // the two blocks of the window are programmed first
    std::function<void(rig::EngineRig&)> arrange;
    std::function<u32(StdNand&, ImagePageInfo&)> operation;
    u32 result;
};

void ForEveryDevice(rig::EngineRig& r, const std::function<void(sim::NandDevice&)>& fn) {
    for (int dut = 0; dut < 4; ++dut) fn(r.Device(dut));
}

const ResultCase kResults[] = {
    {"0 pass", true, [](rig::EngineRig&) {}, [](StdNand& e, ImagePageInfo& w) { return e.Verify(w); }, 0},
    {"1 host event", false,
     [](rig::EngineRig& r) { r.host.SetEventAfterPolls(r.host.SysEvtPolls() + 1); },
     [](StdNand& e, ImagePageInfo&) { return e.Erase(); }, 1},
    {"3 blank check", true, [](rig::EngineRig&) {},  // the programmed blocks are not blank
     [](StdNand& e, ImagePageInfo&) { return e.BlankCheck(); }, 3},
    {"6 program", false,
     [](rig::EngineRig& r) { ForEveryDevice(r, [](sim::NandDevice& d) { d.Faults().programFail = {{1, 1}}; }); },
     [](StdNand& e, ImagePageInfo& w) { return e.Program(w); }, 6},
    {"10 erase", false,
     [](rig::EngineRig& r) { ForEveryDevice(r, [](sim::NandDevice& d) { d.Faults().eraseFail = {1}; }); },
     [](StdNand& e, ImagePageInfo&) { return e.Erase(); }, 10},
    {"11 verify", true,
     [](rig::EngineRig& r) { ForEveryDevice(r, [](sim::NandDevice& d) { d.Faults().bitErrors = {{{1, 2}, 1}}; }); },
     [](StdNand& e, ImagePageInfo& w) { return e.Verify(w); }, 11},
    {"12 read", true,
     [](rig::EngineRig& r) { ForEveryDevice(r, [](sim::NandDevice& d) { d.Faults().neverReady = true; }); },
     [](StdNand& e, ImagePageInfo& w) { return e.Read(w); }, 12},
};

class ResultCodes : public DataOps {};

TEST_P(ResultCodes, EachCodeOnce) {
    for (const ResultCase& c : kResults) {
        Make();
        StdNand& e = Power();
        std::vector<u8> img = Image(2);
        ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 2);
        if (c.programmed) {
            ASSERT_EQ(e.Program(w), 0u) << c.name;
        }
        c.arrange(*r);
        EXPECT_EQ(c.operation(e, w), c.result) << c.name;
        if (c.result > 1) {
            EXPECT_EQ(r->host.ActiveDutMask(), 0) << c.name << ": a failure code only when no socket is left";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ResultCodes, ::testing::ValuesIn(kPaths), PathName);

}  // namespace
