// Whole jobs through the nandjob command with "Dorvanel RBA style" on this
// device: its 4096-byte main areas get no header or entry pages, so every
// page is the image's; each socket's listed bad blocks take T - r, a
// replacement that is itself listed is followed on, and a socket with more
// bad blocks than reserved is rejected untouched. Each dump is compared byte
// for byte with a device built by hand.
#include <map>

#include "scheme_job.h"

using namespace schemejob;

namespace {
constexpr std::uint32_t kImageBlocks = 10, kReserved = 3;

// Logical block log on a socket: the replacement chain from it, each
// listed block b going to N - (listed blocks at or below b).
std::uint32_t Placed(const std::vector<std::uint32_t>& bad, std::uint32_t log) {
    std::map<std::uint32_t, std::uint32_t> repl;
    std::uint32_t rank = 0;
    for (std::uint32_t b : bad) repl[b] = kGeo.blocks - ++rank;
    while (repl.count(log)) log = repl[log];
    return log;
}
}  // namespace

TEST_F(NandjobRun, DorvanelReplacementChainsOnThisDevice) {
    const std::vector<std::uint8_t> image = MakeImage(kImageBlocks, 57);
    WriteFile(dir / "img.bin", image);
    // Sockets 1-4; socket 3's block 2 goes to 2047, which is listed: on to 2046.
    const std::vector<std::uint32_t> bad[4] = {{3, 7}, {}, {2, 2047}, {1, 4, 6, 9}};
    const int status = Run("dor", R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
[settings]
"Bad block handling type" = 0xde
"Dor: Manufactory ID" = 0xEC
"Dor: Device ID" = 0xBC
"Dor: Number of Reserved blocks" = 3
)" + SocketBadBlocksToml(bad));
    ASSERT_EQ(status, sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Placed(bad[2], 2), 2046u);
    EXPECT_EQ(Placed(bad[0], 7), 2046u);
    const nlohmann::json r = Report("dor");
    EXPECT_EQ(r["scheme"]["name"], "Dorvanel RBA style");
    EXPECT_NE(FileText(dir / "dor" / "event.log").find("Found too many bad blocks: 4, on DUT4, max allowed is 3 \n"),
              std::string::npos);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        if (s == 4) {
            EXPECT_EQ(r["sockets"][3]["verdict"], "fail");
        } else {
            EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
            for (std::uint32_t log = 0; log < kImageBlocks; ++log)
                ref.WriteBlock(Placed(bad[s - 1], log), image.data() + size_t(log) * kBlockBytes, kPageBytes);
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("dor", s), ref.dev));
    }
}
