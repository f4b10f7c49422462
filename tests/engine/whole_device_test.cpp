// A whole-device job on four sockets through the engine: erase, blank check,
// program and verify of this device's full image, on both controller paths.
#include <chrono>

#include "DataOpsRig.h"

using namespace dataops;

namespace {

class WholeDevice : public DataOps {};

TEST_P(WholeDevice, FourSocketsProgramAndVerifyTheWholeImageInSeconds) {
    Make(kSkipScheme, rig::ThisDevice());
    // Indexed by DUT, with a different number of bad blocks on each, so the same image block can
    // sit at different physical blocks on different sockets.
    const std::set<u32> bad[4] = {{7}, {100, 2000}, {}, {3, 4, 5}};
    StdNand& e = Power(bad);
    // The block count is taken from the scheme after power-up, and the image and its window are
    // both sized from it.
    const u32 blocks = e.Scheme()->NumBlocksProgGet();
    std::vector<u8> img = Image(blocks);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, blocks);
    // The clock starts once the image is built, so the limit below covers only the four engine
    // operations.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(e.Erase(), 0u);
    ASSERT_EQ(e.BlankCheck(), 0u);
    ASSERT_EQ(e.Program(w), 0u);
    ASSERT_EQ(e.Verify(w), 0u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r->host.DutFails().empty());
    // Spot check of skipping: DUT 3 has bad blocks 3, 4 and 5 below this point, so image block 100
    // is expected in physical block 103.
    EXPECT_EQ(r->ReadPage(3, NthGood(bad[3], 100), 63), ImagePage(img, 100, 63));
    EXPECT_TRUE(r->DevicesClean());
    std::printf("%s: %u blocks on four sockets in %.2f s\n", GetParam().name, blocks, seconds);
    EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeDevice, ::testing::ValuesIn(kPaths), PathName);

// The two controller paths leave the same bytes on every device for the same job.
struct SameJobCase {
    const char* name;
    u32 scheme;
    TestSchemeConfig config;
    const char* setting;  // set to 1 when given
};
// The configs are filled by position, so they depend on the field order of TestSchemeConfig.
const SameJobCase kSameJobs[] = {
    {"Skip Bad Blocks, trailing free pages", kSkipScheme, {}, "Skip Last Free Space"},
    {"per-socket buffers, one socket without data, a page without data", kTestScheme,
     {{{1, 3}}, true, 2, false, 0, false}, nullptr},
};

// Runs one job on a fresh rig and returns each device's dump by DUT index. It returns a value,
// which rules out the ASSERT_ macros, so a failed check does not end the job.
std::vector<std::vector<u8>> RunJob(const SameJobCase& c, const PathCase& path) {
    g_scheme = c.config;
    rig::EngineRig r(rig::Small16(), path.board);
    r.host.SetSetting("Bad block handling type", c.scheme);
    if (c.setting) r.host.SetSetting(c.setting, 1);
    // With skipping, DUT 3 is pushed furthest: its six image blocks go to 0, 2, 5, 6, 7 and 8.
    const std::set<u32> bad[4] = {{2}, {5, 6}, {}, {1, 3, 4}};
    for (int i = 0; i < 4; ++i) r.SetFactoryBad(i, bad[i]);
    StdNand* e = r.StartPowered();
    EXPECT_NE(e, nullptr);
    const u32 mainBytes = r.spec.geometry.mainWords * r.spec.geometry.WordBytes();
    std::vector<u8> img = r.MakeImage(6, [=](u32 b, u32 p, u32 i) { return Pattern(b, p, i, mainBytes); });
    // Blanks pages 5 to 7 of image block 3, at 8 pages per block: image pages 29 to 31.
    for (u32 p = 5; p < 8; ++p) std::fill_n(img.begin() + (3 * 8 + p) * r.PageBytes(), r.PageBytes(), 0xFF);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, 6);
    r.host.SectorSelectedSet(SECTOR_LIST_PROGRAM, 4, 0);
    EXPECT_EQ(e->Erase(), 0u);
    EXPECT_EQ(e->BlankCheck(), 0u);
    EXPECT_EQ(e->Program(w), 0u);
    EXPECT_EQ(e->Verify(w), 0u);
    for (const sim::DutFailRecord& f : r.host.DutFails())
        ADD_FAILURE() << c.name << " " << path.name << ": DutFail op " << f.op << " mask " << int(f.mask)
                      << " address 0x" << std::hex << f.address;
    std::vector<std::vector<u8>> dumps(4);
    // Dumps all blocks, so a stray write outside the image also shows up as a difference.
    for (int i = 0; i < 4; ++i) r.Device(i).Save(dumps[static_cast<size_t>(i)], r.spec.geometry.blocks);
    // The config is a shared global; resetting it keeps this job's settings out of later tests.
    g_scheme = {};
    return dumps;
}

TEST(WholeDevicePaths, StandardAndPageEngineLeaveTheSameDevices) {
    for (const SameJobCase& c : kSameJobs) {
        // Relies on kPaths listing the standard path first and the page engine second.
        const auto standard = RunJob(c, kPaths[0]);
        const auto pageEngine = RunJob(c, kPaths[1]);
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(standard[i] == pageEngine[i]) << c.name << ", DUT index " << i;
    }
}

}  // namespace
