// The MTK JHL V310 scheme through the engine: a program job places the dummy
// block's re-mark on each socket's last good block and the BRLYT page in the
// boot area (on a device of 2048-byte pages, four sectors each); a later power-up with the scheme's own mark reading takes the
// re-marked block as good and every other unusual indicator as bad.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "EngineRig.h"
#include "HostErrors.h"
#include "ImFileBench.h"
#include "stdnand.h"

using namespace imfile;

namespace {

constexpr u32 kBlocks = 64, kImageBlocks = 16;

Geometry RigGeometry() {
    Geometry g;
    g.devBlocks = g.imgBlocks = kBlocks;
    g.pagesPerBlock = 8;
    g.mainWords = 2048;
    g.spareWords = 64;
    g.width = 8;
    return g;
}

std::set<u32> Listed(const rig::EngineRig& r, int i) {
    const BadBlockMgr* s = r.engine->Scheme();
    std::set<u32> out;
    for (u32 k = 0; k < s->BadBlocksListed(i); ++k) out.insert(s->BadBlockList(i)[k].bad_blk);
    return out;
}

}  // namespace

TEST(MtkJhlV310Engine, ProgramReMarksTheDummyBlockAndALaterMarkReadingKnowsIt) {
    rig::EngineRig r(rig::Large8(kBlocks, 8));
    const Geometry g = RigGeometry();
    r.host.SetSetting("Bad block handling type", kV310);
    // The sector layout puts main data where the device keeps its marks.
    r.host.SetSetting("Check BB Marker In DataFile", 0);
    std::vector<u8> image = r.MakeImage(kImageBlocks, [](u32 b, u32 p, u32 k) {
        return k < 2048 ? u8(b * 29 + p * 5 + k) : u8(0xFF);  // erased spares: no bad block mark
    });
    ImFile f;
    f.boot = {{1, 5, 0, 0}, {6, 2, 0, 0}};
    f.images = {{8, 3, 0, 0}, {11, 2, BBMgr_MTK_JHL_V310::kFlagMapPages, 0}, {13, 3, 0, 0}};
    f.places = Identity(60);
    Write(image, g, f);
    r.host.SetImage(image);
    r.SetFactoryBad(1, {2, 63});

    StdNand* e = r.StartPowered();
    ASSERT_NE(e, nullptr);
    ImagePageInfo window = rig::EngineRig::Window(image, 0, 0, kImageBlocks);
    ASSERT_EQ(e->Program(window), 0u);
    ASSERT_TRUE(r.host.DutFails().empty());

    const std::string text = "REMAKRED BLOCK";
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const u32 dummy = i == 1 ? 62 : 63;
        const std::vector<u8> remark = r.ReadPage(i, dummy, 0);
        const std::vector<u8> bytes = jhlbench::Bytes(remark.data(), g, 0, g.PageBytes());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 14), text);
        EXPECT_EQ(bytes[14], 0);
        EXPECT_EQ((std::vector<u8>{bytes[512], bytes[513]}), (std::vector<u8>{0x34, 0x12}));
        // Boot image 0 on physical 0 on; its page 1 is the BRLYT page: the
        // second boot image starts behind the first's five blocks.
        const std::vector<u8> brlyt = r.ReadPage(i, 0, 1);
        EXPECT_EQ(jhlbench::Get32(brlyt.data(), g, 12), (i == 1 ? 6u : 5u) * 8);
    }

    // The target reads a block's indicator at byte 512 of page 0 in the
    // sector layout (both bytes differ on a bad one): the factory bad blocks
    // show one there too.
    for (u32 b : {2u, 63u}) {
        std::vector<u8> page = r.ReadPage(1, b, 0);
        page[512] = page[513] = 0x00;
        r.Device(1).WritePageRaw(b, 0, page.data());
    }
    // The next job, with the scheme's own mark reading.
    e->PowerDown();
    r.Destroy();
    r.host.SetSetting("bad block detection", 1);
    ASSERT_NE(r.StartPowered(), nullptr);
    EXPECT_TRUE(r.host.DutFails().empty());
    EXPECT_EQ(Listed(r, 0), (std::set<u32>{}));
    EXPECT_EQ(Listed(r, 1), (std::set<u32>{2, 63}));
    u32 phys[4];
    r.engine->Scheme()->BlockNumTranslate(0, phys);
    EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{63, 62, 63, 63}));
}

TEST(MtkJhlV310Engine, FreshDevicesFailTheSchemesMarkReading) {
    rig::EngineRig r(rig::Large8(kBlocks, 8));
    const Geometry g = RigGeometry();
    r.host.SetSetting("Bad block handling type", kV310);
    r.host.SetSetting("bad block detection", 1);
    std::vector<u8> image(size_t(kImageBlocks) * g.BlockBytes(), 0xFF);
    ImFile f;
    f.boot = {{1, 1, 0, 0}};
    f.images = {{2, 1, 0, 0}};
    f.places = Identity(60);
    Write(image, g, f);
    r.host.SetImage(image);
    ASSERT_NE(r.Start(), nullptr);
    testsupport::CaughtHostError([&] { r.engine->PowerUp(); });
    EXPECT_TRUE(rig::LogHas(r.host, "BB mark style As error met"));
    EXPECT_FALSE(r.host.DutFails().empty());
}
