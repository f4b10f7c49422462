// The standard NAND bus driver against the simulated board and devices.
#include <gtest/gtest.h>

#include "nandapi_rig.h"

using nandapi_test::DriverRig;
using nandapi_test::HostErrorOf;

namespace {

TEST(NandApiInit, NullHostAnswersOneAndTouchesNothing) {
    DriverRig rig;
    ASSERT_NE(rig.drv, nullptr);
    const u64 before = rig.board.RegisterAccesses();
    EXPECT_EQ(rig.drv->Initialize(nullptr, false), 1u);
    EXPECT_EQ(rig.board.RegisterAccesses(), before);
}

// FPGA identification (the accelerated versions that pass are the page-engine tests').
TEST(NandApiInit, FpgaVersions) {
    struct Case {
        u16 version;
        u8 revision;
        u32 code;  // 0: Initialize answers 0
        const char* message;
        const char* kindLine;  // the event-log line naming the kind, or null
    };
    const Case cases[] = {
        {7, 0, ERR_RUNTIME, "wrong FPGA version",
         "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n"},
        {8, 0, 0, "", "Using standard FPGA (0x8)\n"},
        {0x0FFF, 1, 0, "", "Using standard FPGA (0xFFF)\n"},
        {0xF019, 0, 0, "", "Using Nandx16 TSOP FPGA (0xF019)\n"},
        {0xF110, 2, ERR_ASSERT, "obsolete FPGA revision 0x2", "Using Nand accelerated FPGA (0xF110; revision 2)\n"},
        {0xF111, 0, ERR_ASSERT, "obsolete FPGA revision 0x0", "Using Nand accelerated FPGA (0xF111; revision 0)\n"},
        {0x2000, 9, 0, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        DriverRig rig({.fpgaVersion = c.version, .fpgaRevision = c.revision});
        const sim::HostError e = HostErrorOf([&] { EXPECT_EQ(rig.drv->Initialize(&rig.host, false), 0u); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
        if (c.code) {
            EXPECT_EQ(e.file, "NANDAPI");
        }
        char first[64];
        std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", c.version, c.revision);
        EXPECT_TRUE(rig.Logged(first));
        if (c.kindLine) {
            EXPECT_TRUE(rig.Logged(c.kindLine));
        } else {
            EXPECT_EQ(rig.host.EventLog().size(), 1u);
        }
        EXPECT_FALSE(rig.drv->SpeedUpInstalled());
        EXPECT_EQ(rig.drv->FpgaVersion(), c.version);
    }
}

TEST(NandApiInit, ObsoleteRevisionIsOnTheConsole) {
    DriverRig rig({.fpgaVersion = 0xF110, .fpgaRevision = 2});
    HostErrorOf([&] { rig.drv->Initialize(&rig.host, false); });
    EXPECT_NE(sim::console::Text().find("obsolete FPGA revision 0x2"), std::string::npos);
}

TEST(NandApiPins, AdxRegisterBits) {
    const std::pair<PIN_NAME_E, u32> cases[] = {{159, 0}, {160, 1}, {164, 0x10}, {188, 0x10000000},
                                                {189, 0x20000000}, {191, 0x80000000}, {192, 0}, {8, 0}};
    for (auto [pin, bit] : cases) EXPECT_EQ(NANDHardwareAPI::GetAdxRegValue(pin), bit) << pin;
}

TEST(NandApiPins, UnsupportedPinsAreRefused) {
    struct Case {
        bool legacy;
        PIN_NAME_E we, oe, ale, cle;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {false, 10, 4, 188, 189, ERR_UNSUPPORTED, "unsupported setting for OE pin"},
        {false, 10, 186, 188, 189, ERR_UNSUPPORTED, "unsupported setting for OE pin"},
        {false, 7, 187, 188, 189, ERR_UNSUPPORTED, "unsupported setting for WE pin"},
        {false, 187, 9, 188, 189, ERR_UNSUPPORTED, "unsupported setting for WE pin"},
        {false, 10, 187, 159, 189, ERR_UNSUPPORTED, "unsupported setting for ALE pin"},
        {false, 10, 187, 188, 192, ERR_UNSUPPORTED, "unsupported setting for CLE pin"},
        {true, 10, 187, 188, 189, ERR_ASSERT, ""},
        {true, 166, 167, 165, 163, ERR_ASSERT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DriverRig rig;
        ASSERT_EQ(rig.drv->Initialize(&rig.host, c.legacy), 0u);
        const sim::HostError e = HostErrorOf([&] { rig.drv->InitPins(8, c.we, c.oe, c.ale, c.cle); });
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.file, "NANDAPI");
    }
}

TEST(NandApiPins, StrobeTimingFields) {
    struct Case {
        PIN_NAME_E we, oe;
        u16 timingBefore, timingAfter;
    };
    const Case cases[] = {
        {10, 187, 0xA5FF, 0xA800},  // OE keeps bits 12-15
        {186, 187, 0xA5FF, 0xA900}, // WE keeps bits 10-15, OE's field among them
        {186, 9, 0xFFFF, 0xFD00},
        {6, 5, 0x1234, 0x1234},
    };
    for (const Case& c : cases) {
        DriverRig rig;
        ASSERT_EQ(rig.drv->Initialize(&rig.host, false), 0u);
        const u32 timing = sim::addr::RegAddr(HW_REG_TIMING);
        port::Write16(timing, c.timingBefore);
        rig.drv->InitPins(8, c.we, c.oe, 188, 189);
        EXPECT_EQ(DriverRig::Reg16(timing), c.timingAfter) << c.we << "/" << c.oe;
    }
}

TEST(NandApiPins, LegacyChipEnableOnlyTouchesSocketsInUse) {
    DriverRig rig({.dutsInUse = 0x6});
    ASSERT_EQ(rig.drv->Initialize(&rig.host, true), 0u);
    rig.drv->InitPins(8, 166, 167, 165, 164);
    const u32 ctrl = sim::addr::kNandCtrl;
    EXPECT_TRUE(DriverRig::Reg16(sim::addr::RegAddr(HW_REG_BUS_MODE)) & 0x100);

    rig.drv->PinSet(8, 1);
    EXPECT_EQ(DriverRig::Reg32(ctrl) & 0xF, 0xFu);
    rig.drv->PinSet(8, 0);
    EXPECT_EQ(DriverRig::Reg32(ctrl) & 0xF, 0x9u);  // DUTs 0 and 3 stay disabled
    rig.drv->PinSet(8, 1);
    EXPECT_EQ(DriverRig::Reg32(ctrl) & 0xF, 0xFu);

    const size_t pinCalls = rig.host.PinCalls().size();
    const sim::HostError e = HostErrorOf([&] { rig.drv->PinSet(8, 2); });
    EXPECT_EQ(e.code, ERR_RUNTIME);
    EXPECT_EQ(rig.host.PinCalls().size(), pinCalls);  // CE never goes to the host in legacy mode

    rig.drv->PinSet(12, 0);
    ASSERT_EQ(rig.host.PinCalls().size(), pinCalls + 1);
    EXPECT_EQ(rig.host.PinCalls().back().kind, sim::PinCall::Level);
    EXPECT_EQ(rig.host.PinCalls().back().args[0], 12u);
}

// Legacy mode drives the data pins without a bus cycle; elsewhere the call does nothing.
TEST(NandApiPins, DataPinsOnlyInLegacyMode) {
    const u32 ioCtrl = sim::addr::RegAddr(HW_REG_IO_CTRL);
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy ? "legacy" : "standard");
        DriverRig rig;
        ASSERT_EQ(rig.drv->Initialize(&rig.host, legacy), 0u);
        if (legacy)
            rig.drv->InitPins(8, 166, 167, 165, 164);
        else
            rig.drv->InitPins(8, 10, 187, 188, 189);
        const u32 ctrlBefore = DriverRig::Reg32(sim::addr::kNandCtrl);
        const u32 ioBefore = DriverRig::Reg32(ioCtrl);
        const u64 accesses = rig.board.RegisterAccesses();
        rig.drv->SetDataPins(0x5A, true);
        rig.drv->SetDataPins(0, false);
        if (!legacy) {
            EXPECT_EQ(rig.board.RegisterAccesses(), accesses);
            continue;
        }
        EXPECT_EQ(ioBefore & 0xFF, 0x3Fu);  // bits 0-5 set, 6-7 clear by the pin set-up
        EXPECT_EQ(DriverRig::Reg32(sim::addr::kNandCtrl), ctrlBefore | 0x40);
        EXPECT_EQ(DriverRig::Reg32(ioCtrl), ioBefore);  // bit 6 dropped again
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(rig.board.Device(k).Counters().dataInCycles, 0u) << k;
            EXPECT_EQ(rig.board.Device(k).Counters().dataOutCycles, 0u) << k;
        }
    }
}

TEST(NandApiPins, StandardChipEnableGoesToTheHost) {
    DriverRig rig;
    rig.Start();
    rig.drv->PinSet(8, 0);
    ASSERT_FALSE(rig.host.PinCalls().empty());
    const sim::PinCall& c = rig.host.PinCalls().back();
    EXPECT_EQ(c.kind, sim::PinCall::Level);
    EXPECT_EQ(c.args[0], 8u);
    EXPECT_EQ(c.args[1], 0u);
}

TEST(NandApiPins, DestroyRestoresTheBus) {
    DriverRig rig;
    ASSERT_EQ(rig.drv->Initialize(&rig.host, true), 0u);
    rig.drv->InitPins(8, 166, 167, 165, 164);
    const u32 busMode = sim::addr::RegAddr(HW_REG_BUS_MODE);
    ASSERT_TRUE(DriverRig::Reg16(busMode) & 0x100);
    rig.host.BusTimingSet(7);
    rig.drv->DeleteObj();
    rig.drv = nullptr;
    EXPECT_FALSE(DriverRig::Reg16(busMode) & 0x100);
    EXPECT_EQ(rig.host.BusTiming(), 0u);
}

TEST(NandApiCycles, PerSocketAddressCycleRestoresTheEnable) {
    DriverRig rig;
    rig.Start();
    const u32 enable = sim::addr::RegAddr(HW_REG_SKT_ADDR_EN);
    port::Write16(enable, 0x0003);
    const u16 values[4] = {0x11, 0x22, 0x33, 0x44};
    rig.drv->AddrWriteSet(values);
    EXPECT_EQ(DriverRig::Reg16(enable), 0x0003);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(DriverRig::Reg16(sim::addr::RegAddr(HW_REG_SKT_ADDR0 + k)), 0) << k;
    EXPECT_EQ(DriverRig::Reg32(sim::addr::kNandCtrl) & 0x30000000u, 0u);  // latches off
}

// Command, five address cycles with each socket's own row, a page of data
// and the confirm: every socket's page lands at its own row, nowhere else.
TEST(NandApiCycles, ProgramGivesEverySocketItsOwnPage) {
    DriverRig rig;
    rig.Start();
    const u32 rows[4] = {5 * 64 + 3, 17 * 64 + 3, 1000 * 64 + 63, 2047 * 64};
    const std::vector<u8> data = rig.Pattern(1);
    const u32 words = rig.geometry.PageWords();
    ASSERT_EQ(words, 2112u);
    rig.ProgramPage(rows, data.data(), words);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        sim::NandDevice& dev = rig.board.Device(k);
        EXPECT_EQ(dev.ReadPageRaw(rows[k] / 64, rows[k] % 64), data);
        EXPECT_TRUE(dev.BlockErased(rows[(k + 1) % 4] / 64));
        EXPECT_EQ(dev.Counters().commandCycles, 2u);
        EXPECT_EQ(dev.Counters().addressCycles, 5u);
        EXPECT_EQ(dev.Counters().dataInCycles, words);
        EXPECT_EQ(dev.Counters().pagesProgrammed, 1u);
    }
}

// Any length and any buffer position give the same bus words.
TEST(NandApiCycles, DataWritesOfAnyLengthAndOffset) {
    for (sim::NandGeometry geo : {nandapi_test::Geometry16(), nandapi_test::Geometry8()}) {
        DriverRig rig({}, geo);
        rig.Start();
        const std::vector<u8> data = rig.Pattern(2);
        const u32 wb = geo.WordBytes();
        u32 row = 0;
        for (u32 offset : {0u, 1u, 2u, 3u}) {
            for (u32 units : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 64u}) {
                SCOPED_TRACE(testing::Message() << "width " << geo.busWidth << " offset " << offset << " units " << units);
                const u32 rows[4] = {row, row, row, row};
                rig.ProgramPage(rows, data.data() + offset, units);
                const std::vector<u8> page = rig.board.Device(0).ReadPageRaw(row / geo.pagesPerBlock, row % geo.pagesPerBlock);
                EXPECT_TRUE(std::equal(page.begin(), page.begin() + units * wb, data.begin() + offset));
                EXPECT_TRUE(std::all_of(page.begin() + units * wb, page.end(), [](u8 b) { return b == 0xFF; }));
                ++row;
            }
        }
    }
}

// The gang compare answers exactly the sockets whose page differs.
TEST(NandApiCompare, GangCompareFindsTheDifferingSockets) {
    for (sim::NandGeometry geo : {nandapi_test::Geometry16(), nandapi_test::Geometry8()}) {
        for (u16 differing : {0x0, 0x1, 0x4, 0xA, 0xF}) {
            SCOPED_TRACE(testing::Message() << "width " << geo.busWidth << " mask " << differing);
            DriverRig rig({}, geo);
            rig.Start();
            const std::vector<u8> data = rig.Pattern(3);
            const u32 units = geo.PageWords();
            u32 rows[4];
            DriverRig::SameRow(9, rows);
            rig.ProgramPage(rows, data.data(), units);
            for (int k = 0; k < 4; ++k)
                if (differing & (1 << k)) rig.ClearBits(k, 9 / geo.pagesPerBlock, 9 % geo.pagesPerBlock, 100 + k, 1);
            rig.OpenPage(rows);
            const u16 mask = geo.busWidth == 8 ? rig.drv->DataCompareBuff8(data.data(), units)
                                               : rig.drv->DataCompareBuff16(data.data(), units);
            EXPECT_EQ(mask, differing);
        }
    }
}

// Counted compare: a socket fails once its differing bits exceed the
// allowance, and the unit index and count of that moment are recorded.
TEST(NandApiCompare, CountedCompareAllowance) {
    struct Flip {
        u32 unit;
        int bits;
    };
    struct Case {
        const char* name;
        unsigned width;
        int allowed;
        int dut;
        std::vector<Flip> flips;
        bool fails;
        u32 out;  // expected out[dut] when it fails
    };
    std::vector<Flip> sixteen, seventeen;
    for (u32 u = 0; u < 16; ++u) sixteen.push_back({10 + 3 * u, 1});
    seventeen = sixteen;
    seventeen.push_back({700, 1});
    const Case cases[] = {
        {"allowance 0 fails at the first bit", 16, 0, 1, {{37, 1}, {40, 2}}, true, 37u | (1u << 24)},
        {"allowance 16, 16 bits pass", 16, 16, 2, sixteen, false, 0},
        {"allowance 16, 17 bits fail", 16, 16, 3, seventeen, true, 700u | (17u << 24)},
        {"a whole word over the allowance", 16, 2, 0, {{5, 4}}, true, 5u | (4u << 24)},
        {"16 bits in one word pass", 16, 16, 0, {{12, 16}}, false, 0},
        {"byte form, allowance 0", 8, 0, 2, {{9, 3}}, true, 9u | (3u << 24)},
        {"byte form, 8 bits in one byte pass allowance 8", 8, 8, 1, {{300, 8}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const sim::NandGeometry geo = c.width == 8 ? nandapi_test::Geometry8() : nandapi_test::Geometry16();
        DriverRig rig({}, geo);
        rig.Start();
        std::vector<u8> data(rig.PageBytes(), 0xFF);  // all ones: every bit can be cleared
        const u32 units = geo.PageWords();
        u32 rows[4];
        DriverRig::SameRow(0, rows);
        rig.ProgramPage(rows, data.data(), units);
        for (const Flip& f : c.flips) rig.ClearBits(c.dut, 0, 0, f.unit, f.bits);
        rig.OpenPage(rows);
        u32 out[4] = {0xDEAD0000, 0xDEAD0001, 0xDEAD0002, 0xDEAD0003};
        const u16 mask = c.width == 8 ? rig.drv->DataCompareBuff8(data.data(), units, c.allowed, out)
                                      : rig.drv->DataCompareBuff16(data.data(), units, c.allowed, out);
        EXPECT_EQ(mask, c.fails ? 1u << c.dut : 0u);
        for (int k = 0; k < 4; ++k) {
            const u32 untouched = 0xDEAD0000u + static_cast<u32>(k);
            EXPECT_EQ(out[k], k == c.dut && c.fails ? c.out : untouched) << k;
        }
    }
}

TEST(NandApiCompare, CountedCompareWithoutStatistics) {
    DriverRig rig;
    rig.Start();
    std::vector<u8> data(rig.PageBytes(), 0xFF);
    u32 rows[4];
    DriverRig::SameRow(0, rows);
    rig.ProgramPage(rows, data.data(), rig.geometry.PageWords());
    rig.ClearBits(1, 0, 0, 3, 1);
    rig.OpenPage(rows);
    EXPECT_EQ(rig.drv->DataCompareBuff16(data.data(), rig.geometry.PageWords(), 0, nullptr), 0x2);
}

}  // namespace
