// Whole jobs through the nandjob command with the boot-area schemes on this
// device: VEQ No Map places each bad block's image block on the zone's free
// blocks from the top; Boot Rom refuses the device before anything is written.
#include "scheme_job.h"

using namespace schemejob;

namespace {
constexpr std::uint32_t kBoot = 512, kZone = 480;  // B and B - A of this device

// Where logical block j goes on a socket: itself, or for a bad block below
// the zone the (k+1)-th block down from B - 1 that is not bad, k its place
// in the ascending list.
std::uint32_t VeqPlace(const std::vector<std::uint32_t>& bad, std::uint32_t j) {
    std::uint32_t k = 0;
    for (; k < bad.size() && bad[k] != j; ++k) {
    }
    if (k == bad.size() || j >= kZone) return j;
    const std::set<std::uint32_t> listed(bad.begin(), bad.end());
    for (std::uint32_t b = kBoot, n = 0; b-- > 0;)
        if (!listed.count(b) && n++ == k) return b;
    return j;
}

}  // namespace

TEST_F(NandjobRun, VeqNoMapPlacesBadBlocksInTheZone) {
    constexpr std::uint32_t kBlocks = 8;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 23);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{2}, {5, 6, 511}, {}, {1, 7, 480}};  // sockets 1-4
    const int status = Run("veq", R"(
image = "img.bin"
operations = ["program", "verify"]
[settings]
"Bad block handling type" = 0x7f
)" + SocketBadBlocksToml(bad));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("veq");
    EXPECT_EQ(r["scheme"]["name"], "VEQ No Map style");
    EXPECT_EQ(VeqPlace(bad[1], 5), 510u);
    EXPECT_EQ(VeqPlace(bad[1], 6), 509u);
    EXPECT_EQ(VeqPlace(bad[3], 7), 510u);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        RefDevice ref(bad[s - 1]);
        for (std::uint32_t log = 0; log < kBlocks; ++log)
            ref.WriteBlock(VeqPlace(bad[s - 1], log), image.data() + size_t(log) * kBlockBytes, kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("veq", s), ref.dev));
    }
}

TEST_F(NandjobRun, BootRomRefusesThisDeviceBeforeWriting) {
    WriteFile(dir / "img.bin", MakeImage(4, 24));
    const int status = Run("bootrom", R"(
image = "img.bin"
operations = ["program", "verify"]
[settings]
"Bad block handling type" = 0xe1
"RBA area: Number of blocks" = 40
[socket.3]
bad_blocks = [9]
)");
    EXPECT_EQ(status, sim::kExitStopped);
    const nlohmann::json r = Report("bootrom");
    ASSERT_TRUE(r["host_error"].is_object()) << r.dump();
    EXPECT_EQ(r["host_error"]["code"], 553);
    EXPECT_EQ(r["host_error"]["file"], "BBMgr_BootRom");
    EXPECT_EQ(r["host_error"]["message"], "Only Large page devices supportted by this BBM now");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice untouched(s == 3 ? std::vector<std::uint32_t>{9} : std::vector<std::uint32_t>{});
        EXPECT_TRUE(DumpMatches(SocketDumpFile("bootrom", s), untouched.dev));
    }
}
