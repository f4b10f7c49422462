// Bad block discovery on a legacy-bus adapter (the K317 record): there the
// data strobe only drives the data pins, and every compare must still read
// the word it was set up for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EngineTestScheme.h"
#include "SAM_K524G2GACG_FBGA137.h"

namespace {

using testscheme::g_test;

// Small16 on adapter K317: its pin SE and the legacy bus's fixed strobe and latch pins.
rig::DeviceSpec LegacyK317() {
    rig::DeviceSpec s = rig::Small16();
    s.parms.AdapterNo = kSocketAdapters.k317;
    s.params.PinSE = 0xA9;
    s.params.Pin2 = 166;
    s.params.Pin3 = 167;
    s.params.Pin4 = 165;
    s.params.Pin5 = 164;
    return s;
}

struct StyleCase {
    const char* name;
    u32 style;
    std::vector<u16> markTable;  // default style only: the scheme's special table
};

class LegacyBusScan : public ::testing::TestWithParam<StyleCase> {};

// Blocks 5, 9 and 11 carry a mark on every socket (spare word 0, or main word 0
// for the page check); block 20 holds 0x0000 in spare word 1, the word after
// the mark, which is no mark in any of these styles.
TEST_P(LegacyBusScan, MarksAreFoundAndTheWordAfterThemIsNot) {
    const StyleCase& c = GetParam();
    rig::EngineRig r(LegacyK317());
    testscheme::Select(r);
    g_test.markTable = c.markTable;
    if (c.style == BBMARK_PAGECHECK) {
        g_test.style = BBMARK_PAGECHECK;
        g_test.checkPages = {0};
        r.host.SetSetting("bad block detection", 1);
    }
    for (int dut = 0; dut < 4; ++dut) {
        for (u32 b : {5u, 9u, 11u}) {
            if (c.style == BBMARK_PAGECHECK) {
                std::vector<u8> raw = r.ReadPage(dut, b, 0);
                raw[0] = 0x12;  // main word 0 no longer erased
                r.Device(dut).WritePageRaw(b, 0, raw.data());
            } else {
                r.MarkSpareWord(dut, b, 0, 0, 0x0000);
            }
        }
        if (c.style != BBMARK_PAGECHECK) r.MarkSpareWord(dut, 20, 0, 1, 0x0000);
    }
    ASSERT_NE(r.StartPowered(), nullptr);
    const u8* info = r.engine->PrimaryBadBlockInfo();
    for (u32 b : {5u, 9u, 11u}) EXPECT_EQ(info[b], 0xF) << "block " << b;
    EXPECT_EQ(std::count_if(info, info + 64, [](u8 v) { return v != 0; }), 3);
    EXPECT_TRUE(r.host.DutFails().empty());
}

INSTANTIATE_TEST_SUITE_P(Styles, LegacyBusScan,
                         ::testing::Values(StyleCase{"Default", BBMARK_DEFAULT, {}},
                                           StyleCase{"SpecialTable", BBMARK_DEFAULT, {2, 15}},
                                           StyleCase{"PageCheck", BBMARK_PAGECHECK, {}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
