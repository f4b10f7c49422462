// A whole-device job on four sockets through the engine: erase, blank check,
// program and verify of this device's full image, on both controller paths.
#include <chrono>

#include "DataOpsRig.h"

using namespace dataops;

namespace {

class WholeDevice : public DataOps {};

TEST_P(WholeDevice, FourSocketsProgramAndVerifyTheWholeImageInSeconds) {
    Make(kSkipScheme, rig::ThisDevice());
    const std::set<u32> bad[4] = {{7}, {100, 2000}, {}, {3, 4, 5}};
    StdNand& e = Power(bad);
    const u32 blocks = e.Scheme()->NumBlocksProgGet();
    std::vector<u8> img = Image(blocks);
    ImagePageInfo w = rig::EngineRig::Window(img, 0, 0, blocks);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(e.Erase(), 0u);
    ASSERT_EQ(e.BlankCheck(), 0u);
    ASSERT_EQ(e.Program(w), 0u);
    ASSERT_EQ(e.Verify(w), 0u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(r->host.DutFails().empty());
    EXPECT_EQ(r->ReadPage(3, NthGood(bad[3], 100), 63), ImagePage(img, 100, 63));
    EXPECT_TRUE(r->DevicesClean());
    std::printf("%s: %u blocks on four sockets in %.2f s\n", GetParam().name, blocks, seconds);
    EXPECT_LT(seconds, 60.0);
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeDevice, ::testing::ValuesIn(kPaths), PathName);

}  // namespace
