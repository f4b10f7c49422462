// Both ICERA boot layout schemes through the engine, on this device and on
// an 8-bit 2048 + 64 device: the header and bitmap pages one job programs,
// read back by the next power-up with "bad block detection" 1 in place of
// the factory marks; a damaged bitmap code falls back to the marks with
// detection 2 and stops the power-up with detection 1.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "EngineRig.h"
#include "HostErrors.h"
#include "IceraModel.h"

namespace {

using BadSets = std::array<std::set<u32>, 4>;
// The image covers logical blocks 0 to 23. Every block the tests mark bad lies below 24.
constexpr u32 kImageBlocks = 24;

// One parameter set: the scheme number to select, whether its pages carry the BCH code (passed on
// to ModelIceraCoded), and the device to build. The spec is a function, so each test gets a device
// description of its own.
struct Case {
    const char* name;
    u32 scheme;
    bool bch;
    rig::DeviceSpec (*spec)();
};

// Keeps the order in which the scheme holds its list. The tests compare it with a sorted set, so
// the scheme must list blocks in ascending order, without duplicates.
std::vector<u32> Listed(const BadBlockMgr& s, int dut) {
    std::vector<u32> v;
    for (u32 k = 0; k < s.BadBlocksListed(dut); ++k) v.push_back(s.BadBlockList(dut)[k].bad_blk);
    return v;
}

// A test first calls ProgramFirstJob, which leaves the devices programmed and the engine
// destroyed, then inspects or alters pages and powers up again with PowerUpWithDetection. The rig
// lives through both steps, so what the first engine wrote is what the second one finds.
class IceraEngine : public ::testing::TestWithParam<Case> {
protected:
    void ProgramFirstJob(const BadSets& bad) {
        r.host.SetSetting("Bad block handling type", GetParam().scheme);
        for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
        const u32 main = r.spec.geometry.mainWords * r.spec.geometry.WordBytes();
        // Main bytes get a pattern and spare bytes stay 0xFF. Byte 3 of page 2 in block 1, for
        // example, is 11 + 14 + 15 = 40.
        image = r.MakeImage(kImageBlocks,
                            [&](u32 b, u32 p, u32 x) { return x >= main ? u8(0xFF) : u8(b * 11 + p * 7 + x * 5); });
        r.host.SetImage(image);
        StdNand* e = r.StartPowered();
        ASSERT_NE(e, nullptr);
        ImagePageInfo w = rig::EngineRig::Window(image, 0, 0, kImageBlocks);
        r.host.SetCurrentOperation(HOST_OP_PROGRAM);
        ASSERT_EQ(e->Program(w), 0u);
        r.host.SetCurrentOperation(HOST_OP_VERIFY);
        ASSERT_EQ(e->Verify(w), 0u);
        ASSERT_TRUE(r.host.DutFails().empty());
        // Ends the first engine only; the device contents stay, and the tests read them through
        // the rig afterwards.
        r.Destroy();
    }
    StdNand* PowerUpWithDetection(u32 detection) {
        r.host.SetSetting("bad block detection", detection);
        return r.StartPowered();
    }
    // Main size and page size in bytes, then bus width in bits: 2048, 2112 and 8 on the 8-bit
    // device.
    testsupport::IceraPageGeometry PageGeo() const {
        const auto& g = r.spec.geometry;
        return {g.mainWords * g.WordBytes(), g.PageBytes(), int(g.WordBytes() * 8)};
    }

    rig::EngineRig r{GetParam().spec()};
    std::vector<u8> image;
};

}  // namespace

TEST_P(IceraEngine, BitmapsOfOneJobGiveTheNextItsBadBlocks) {
    const BadSets bad = {{{5}, {}, {9, 17}, {6, 20}}};
    ProgramFirstJob(bad);
    const auto g = PageGeo();
    const u32 pageBytes = r.PageBytes();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("DUT " + std::to_string(i));
        const std::vector<u32> list(bad[i].begin(), bad[i].end());
        // The first block of each boot copy: logical 4-7 skipped from 4.
        std::array<u32, 4> boot{};
        // j advances only on a good block while b always does. With block 5 bad (DUT 0) the result
        // is 4, 6, 7, 8; with 6 bad (DUT 3) it is 4, 5, 7, 8; with 9 bad (DUT 2) nothing is
        // skipped and it is 4 to 7.
        for (u32 j = 0, b = 4; j < 4; ++b)
            if (!bad[i].count(b)) boot[j++] = b;
        // Blocks 0 to 3 each carry a header in page 0 and a bitmap in page 1. The header model
        // takes the block number, while the bitmap model takes only the socket's bad list, so all
        // four bitmaps of a socket must be equal. No test marks one of these blocks bad.
        for (u32 b = 0; b < 4; ++b) {
            const u8* imagePage = image.data() + size_t(b) * r.spec.geometry.pagesPerBlock * pageBytes;
            EXPECT_EQ(r.ReadPage(i, b, 0),
                      testsupport::ModelIceraCoded(
                          g, testsupport::ModelIceraHeader(g, imagePage, r.spec.geometry.blocks, b, boot),
                          GetParam().bch))
                << "block " << b;
            EXPECT_EQ(r.ReadPage(i, b, 1),
                      testsupport::ModelIceraCoded(g, testsupport::ModelIceraBitmap(g, list), GetParam().bch));
        }
    }

    // A mark made after the first job is not in the bitmaps: they, not the marks, are read.
    r.MarkSpareWord(1, 21, 0, 0, 0x0000);
    StdNand* e = PowerUpWithDetection(1);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(r.host.DutFails().empty());
    // DUT 1 must come back with an empty list here, so a scan of the marks would show up as block
    // 21.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Listed(*e->Scheme(), i), std::vector<u32>(bad[i].begin(), bad[i].end())) << "DUT " << i;
}

TEST_P(IceraEngine, ADamagedBitmapIsNotTaken) {
    const BadSets bad = {{{5}, {}, {9}, {}}};
    ProgramFirstJob(bad);
    std::vector<u8> raw = r.ReadPage(2, 2, 1);
    // Flips a single bit. Only block 2 of DUT 2 is changed; the other sockets keep intact bitmaps,
    // yet the outcome below is expected for the whole power-up.
    raw[PageGeo().CodeAt(1)] ^= 0x01;  // a code byte of fragment 1
    r.Device(2).WritePageRaw(2, 1, raw.data());
    {
        StdNand* e = PowerUpWithDetection(2);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(rig::LogHas(r.host, "BB_TableAnalyzeResult ECC mismatch!\n"));
        EXPECT_TRUE(rig::LogHas(r.host, "Use BBMARK_DEFAULT BB mark style As error met"));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Listed(*e->Scheme(), i), std::vector<u32>(bad[i].begin(), bad[i].end())) << "marks, DUT " << i;
        // The second power-up needs a fresh engine, and the enclosing scope keeps the old pointer
        // from being used after this.
        r.Destroy();
    }
    const auto err = testsupport::RaisedHostError([&] { PowerUpWithDetection(1); });
    ASSERT_TRUE(err.has_value());
    EXPECT_TRUE(rig::LogHas(r.host, "BB mark style As error met"));
    ASSERT_FALSE(r.host.DutFails().empty());
    // All four sockets are reported failed, although only DUT 2 holds the damaged page.
    EXPECT_EQ(r.host.DutFails()[0].mask, 0xF);
}

// Each scheme runs on both devices, four cases in all. The case name becomes the test's suffix, so
// it must be unique and made of characters GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(
    Devices, IceraEngine,
    ::testing::Values(Case{"IceraThisDevice", 0x98, false, [] { return rig::ThisDevice(); }},
                      Case{"IceraLarge8", 0x98, false, [] { return rig::Large8(64, 8); }},
                      Case{"Icera4bitThisDevice", 0xf0, true, [] { return rig::ThisDevice(); }},
                      Case{"Icera4bitLarge8", 0xf0, true, [] { return rig::Large8(64, 8); }}),
    [](const auto& info) { return std::string(info.param.name); });
