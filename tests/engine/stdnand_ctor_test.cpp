// The engine's construction: records copied, CtorInit's derived values,
// adapter checks, the five forms, and what the destructor releases.
#include <gtest/gtest.h>

#include <functional>

#include "HostErrors.h"
#include "LM_Phapi.h"
#include "SAM_K524G2GACG_FBGA137.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"
#include "stdnand.h"

namespace sam = sam_k524g2gacg;

namespace {

using testsupport::CaughtHostError;

// Read access to the engine's protected members.
struct Peek : StdNand {
    static constexpr auto markOffset = &Peek::m_BadBlkmarkOffset;
    static constexpr auto defMask = &Peek::m_DefBBMarkCompMask;
    static constexpr auto markMask = &Peek::m_BBMarkCompMask;
    static constexpr auto pageSize = &Peek::m_PageSize;
    static constexpr auto pageBytes = &Peek::m_PageBytes;
    static constexpr auto legacy = &Peek::m_bLegacyBus;
    static constexpr auto reset0 = &Peek::m_bResetFlag0;
    static constexpr auto reset2 = &Peek::m_bResetFlag2;
    static constexpr auto chipEcc = &Peek::m_ChipECC;
    static constexpr auto failOp = &Peek::m_DutFailOp;
    static constexpr auto dieStart = &Peek::m_DieStart;
    static constexpr auto dieImgStart = &Peek::m_DieImgStart;
    static constexpr auto dieEnd = &Peek::m_DieEnd;
    static constexpr auto dieImgEnd = &Peek::m_DieImgEnd;
    static constexpr auto devUserMax = &Peek::m_DevUserMax;
    static constexpr auto pinCE = &Peek::m_pinCE;
    static constexpr auto pinWE = &Peek::m_pinWE;
    static constexpr auto pinOE = &Peek::m_pinOE;
    static constexpr auto pinALE = &Peek::m_pinALE;
    static constexpr auto pinCLE = &Peek::m_pinCLE;
    static constexpr auto pinSE = &Peek::m_pinSE;
    static constexpr auto otp = &Peek::m_otp_info_p;
    static constexpr auto dies = &Peek::m_die_info_p;
    static constexpr auto erasedPage = &Peek::m_pErasedPage;
    static constexpr auto primary = &Peek::m_PrimaryBadBlockInfo_p;
};

class StdNandCtorTest : public ::testing::Test {
protected:
    void SetUp() override {
        LM_Phapi::ResetForTest();
        sim::console::Clear();
        parms = sam::_parms;
        params = sam::alg_params;
    }
    void TearDown() override {
        EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u);
        LM_Phapi::ResetForTest();
    }
    StdNand* Create(bool use8Bit = false) {
        return StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &params, 1, 2, 3, 4, 5, use8Bit);
    }
    static void Destroy(StdNand* e) { TWAlgorithm::AlgorithmDestruct(e); }

    DEVPARMS parms;
    StdNandParamsPins params;
};

TEST_F(StdNandCtorTest, ThisDeviceAfterConstruction) {
    StdNand* e = Create();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->*Peek::pageSize, 2112u);
    EXPECT_EQ(e->*Peek::pageBytes, 4224u);
    EXPECT_EQ(e->*Peek::markOffset, 0) << "BBMarkCfg 0x8000: offset from its low byte";
    EXPECT_FALSE(e->*Peek::legacy);
    EXPECT_EQ(e->*Peek::chipEcc, 0xF0);
    for (u32 op : e->*Peek::failOp) EXPECT_EQ(op, 22u);
    EXPECT_EQ(e->*Peek::dieStart, 1u);
    EXPECT_EQ(e->*Peek::dieImgStart, 2u);
    EXPECT_EQ(e->*Peek::dieEnd, 3u);
    EXPECT_EQ(e->*Peek::dieImgEnd, 4u);
    EXPECT_EQ(e->*Peek::devUserMax, 5u);
    EXPECT_EQ(e->*Peek::pinCE, 8u);
    EXPECT_EQ(e->*Peek::pinWE, 10u);
    EXPECT_EQ(e->*Peek::pinCLE, 189u);
    EXPECT_EQ(default_BBmark_16bitsmallpage[0], 2);
    EXPECT_EQ(default_BBmark_16bitsmallpage[6], 15);
    Destroy(e);
}

TEST_F(StdNandCtorTest, MarkOffsetMaskAndResetFlagsFollowTheRecord) {
    struct Case {
        u8 width;
        u32 markCfg;
        bool use8Bit;
        u8 offset;
        u16 mask;
        u32 pageBytes;
    } cases[] = {
        {16, 0x8003, false, 3, 0, 4224}, {16, 0, true, 2, 0, 4224},      {16, 0, false, 0, 0, 4224},
        {8, 0, false, 5, 0xFF00, 2112},  {8, 0x8007, true, 7, 0xFF00, 2112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.width) << " bits, cfg 0x" << std::hex << c.markCfg);
        parms.DataWidth = c.width;
        parms.BBMarkCfg = c.markCfg;
        parms.ResetFlags = 0x5;
        StdNand* e = Create(c.use8Bit);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->*Peek::markOffset, c.offset);
        EXPECT_EQ(e->*Peek::defMask, c.mask);
        EXPECT_EQ(e->*Peek::markMask, c.mask);
        EXPECT_EQ(e->*Peek::pageBytes, c.pageBytes);
        EXPECT_TRUE(e->*Peek::reset0);
        EXPECT_TRUE(e->*Peek::reset2);
        Destroy(e);
    }
}

TEST_F(StdNandCtorTest, AdapterK317NeedsPinSEA9) {
    parms.AdapterNo = kSocketAdapters.k317;

    EXPECT_EQ(Create(), nullptr) << "before the handshake: reported on the console, nothing created";
    EXPECT_EQ(sim::console::Text(),
              "TWAlgorithm Constructed\nError at stdnand line 71: m_pinSE must be A9 on adapter K317\n");

    sim::SimHost host;
    LM_Phapi::LMRegisterAPI(&host);
    const sim::HostError err = CaughtHostError([&] { Create(); });
    EXPECT_EQ(err.code, 552u);
    EXPECT_EQ(err.file, "stdnand");
    EXPECT_EQ(err.message, "m_pinSE must be A9 on adapter K317");
    EXPECT_EQ(LM_Phapi::AlignedBufLive(), 0u) << "the arena block is given back";

    params.PinSE = 0xA9;
    StdNand* e = Create();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->*Peek::legacy);
    Destroy(e);
}

TEST_F(StdNandCtorTest, ObsoleteFormOnlyForLegacyBusAdapters) {
    StdNandParams old{2048, 2048, 64, 40, 2048, 64, 5, 70, 5000};
    EXPECT_EQ(StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &old), nullptr);
    EXPECT_EQ(sim::console::Text(),
              "TWAlgorithm Constructed\n"
              "Error at stdnand line 58: Obsolete ctor used; please use Parameterset with Pins\n");

    parms.AdapterNo = kSocketAdapters.legacyBus[0];
    StdNand* e = StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &old);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->*Peek::pinCE, 8u);
    EXPECT_EQ(e->*Peek::pinWE, 166u);
    EXPECT_EQ(e->*Peek::pinOE, 167u);
    EXPECT_EQ(e->*Peek::pinALE, 165u);
    EXPECT_EQ(e->*Peek::pinCLE, 164u);
    EXPECT_EQ(e->*Peek::pinSE, 169u);
    EXPECT_EQ(e->*Peek::pageBytes, 4224u);
    Destroy(e);
}

TEST_F(StdNandCtorTest, OtpDieAndSixtyFourBitFormsKeepTheirRecords) {
    NAND_OTP_Info otp{};
    NandDieInfo dies[2]{};
    StdNand* e = StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &params, &otp, 0, 0, 0, 0, 0, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->*Peek::otp, &otp);
    Destroy(e);
    e = StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &params, dies, 0, 0, 0, 0, 0, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->*Peek::dies, dies);
    Destroy(e);

    int storage[2];
    auto* groups = reinterpret_cast<DEVSECTORGROUPS*>(&storage[0]);
    auto* parms64 = reinterpret_cast<DEVPARMS_64*>(&storage[1]);
    e = StdNand::CreateObj(&parms, sam::_pins.data(), sam::_sects, &params, groups, parms64, ALGO_TYPE_FLASH64, 0, 0,
                           0, 0, 0, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetDevSectorGroups(), groups);
    EXPECT_EQ(e->GetDevParms64(), parms64);
    EXPECT_EQ(e->AlgoTypeGet(), 5u);
    Destroy(e);
}

TEST_F(StdNandCtorTest, DestructorReturnsHostBuffers) {
    sim::SimHost host;
    StdNand* e = Create();
    ASSERT_NE(e, nullptr);
    e->ProgApiPtrSet(&host);
    e->*Peek::erasedPage = static_cast<u8*>(host.MemAlloc(4224));
    e->*Peek::primary = static_cast<u8*>(host.MemAlloc(2048));
    Destroy(e);
    EXPECT_EQ(host.LiveAllocations(), 0u);
    EXPECT_EQ(host.DoubleFrees(), 0u);
}

}  // namespace
