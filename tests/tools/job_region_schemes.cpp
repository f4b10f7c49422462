// Whole jobs through the nandjob command with the region schemes on this
// device, four sockets with different bad blocks: the three EFS styles with
// boot bad blocks pushing the boot region into the padding, Zelmore
// MultiPartition with its three partitions, Wrenlock's two partitions. Each dump is compared byte for
// byte with a device built by hand; no page is programmed twice.
#include <algorithm>
#include <functional>

#include "scheme_job.h"

using namespace schemejob;

namespace {

// Image blocks first to last all 0xFF: blocks no scheme programs.
void Erase(std::vector<std::uint8_t>& image, std::uint32_t first, std::uint32_t last) {
    std::fill(image.begin() + std::ptrdiff_t(first) * kBlockBytes,
              image.begin() + std::ptrdiff_t(last + 1) * kBlockBytes, 0xFF);
}

// The skip placement: logical block log of a region that starts at logical
// block logFirst and physical block physFirst, on the (log - logFirst + 1)-th
// good block from physFirst.
std::uint32_t SkipPlace(const RefDevice& ref, std::uint32_t log, std::uint32_t logFirst, std::uint32_t physFirst) {
    std::uint32_t b = physFirst;
    for (std::uint32_t n = log - logFirst;; ++b)
        if (!ref.badSet.count(b) && n-- == 0) return b;
}

std::string BadBlocksToml(const std::vector<std::uint32_t> (&bad)[4]) {
    std::string text;
    for (int s = 1; s <= 4; ++s) {
        if (bad[s - 1].empty()) continue;
        text += "[socket." + std::to_string(s) + "]\nbad_blocks = [";
        for (size_t k = 0; k < bad[s - 1].size(); ++k) text += (k ? ", " : "") + std::to_string(bad[s - 1][k]);
        text += "]\n";
    }
    return text;
}

class RegionJob : public NandjobRun {
protected:
    // Runs the job and checks every socket passed, with nothing programmed
    // twice and a dump equal to the device that place(socket, ref, log)
    // describes for each image block it programs (kSkipBlock: not programmed).
    void RunAndCompare(const std::string& name, const std::string& settings, const std::vector<std::uint8_t>& image,
                       const std::vector<std::uint32_t> (&bad)[4],
                       const std::function<std::uint32_t(int, const RefDevice&, std::uint32_t)>& place) {
        WriteFile(dir / "img.bin", image);
        const int status = Run(name, "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n" +
                                         settings + BadBlocksToml(bad));
        ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt") << FileText(dir / "stdout.txt");
        const nlohmann::json r = Report(name);
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const nlohmann::json& socket = r["sockets"][size_t(s - 1)];
            EXPECT_EQ(socket["verdict"], "pass");
            EXPECT_EQ(socket["programmed_twice"], nlohmann::json::array());
            RefDevice ref(bad[s - 1]);
            for (std::uint32_t log = 0; log < image.size() / kBlockBytes; ++log) {
                const std::uint32_t phys = place(s, ref, log);
                if (phys != kSkipBlock) ref.WriteBlock(phys, image.data() + size_t(log) * kBlockBytes, kPageBytes);
            }
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), ref.dev));
        }
    }
    static constexpr std::uint32_t kSkipBlock = 0xFFFFFFFF;
};

struct EfsJob {
    const char* name;
    std::uint32_t id;
};

class EfsRegionJob : public RegionJob, public ::testing::WithParamInterface<EfsJob> {};

// Boot region 6 blocks, image FS start 10, device FS start 12: padding 6.
// Socket 2's boot region ends on block 8, socket 4's on block 6; the image's
// padding blocks 6-9 are never programmed; the file system lands from 12.
// No socket has more listed blocks than the padding, nor its device FS
// start bad, so all three styles pass every socket.
TEST_P(EfsRegionJob, BootBadBlocksPushTheBootRegionIntoThePadding) {
    constexpr std::uint32_t kBootSize = 6, kImgFs = 10, kDevFs = 12, kBlocks = 16;
    std::vector<std::uint8_t> image = MakeImage(kBlocks, 41);
    Erase(image, kBootSize, kImgFs - 1);
    const std::vector<std::uint32_t> bad[4] = {{2}, {1, 3, 5}, {}, {4, 13}};
    RunAndCompare(GetParam().name,
                  "\"Bad block handling type\" = " + std::to_string(GetParam().id) +
                      "\n\"EFS: Boot/Code Partition Size\" = 6\n"
                      "\"EFS: Image Start block\" = 10\n\"EFS: Device Start block\" = 12\n",
                  image, bad, [&](int, const RefDevice& ref, std::uint32_t log) {
                      if (log < kBootSize) return SkipPlace(ref, log, 0, 0);
                      if (log < kImgFs) return kSkipBlock;
                      return SkipPlace(ref, log, kImgFs, kDevFs);
                  });
}

INSTANTIATE_TEST_SUITE_P(Styles, EfsRegionJob,
                         ::testing::Values(EfsJob{"msm6100", 0x09}, EfsJob{"msm6280", 0x38}, EfsJob{"skip", 0x2b}),
                         [](const auto& i) { return std::string(i.param.name); });

// Boot code [0, 6) with zone 4-5, tokens [6, 12) with zone 10-11, OS from
// 12; each partition skips its own bad blocks, the zones are not programmed.
TEST_F(RegionJob, ZelmoreMultiPartitionPlacesThreePartitions) {
    constexpr std::uint32_t kTokens = 6, kOs = 12, kBlocks = 16;
    std::vector<std::uint8_t> image = MakeImage(kBlocks, 42);
    Erase(image, 4, 5);
    Erase(image, 10, 11);
    const std::vector<std::uint32_t> bad[4] = {{1}, {7, 13}, {}, {2, 3, 9}};
    RunAndCompare("zmp",
                  "\"Bad block handling type\" = 0x5d\n\"ZMP: BootCode Parition MaxBB\" = 2\n"
                  "\"ZMP: Tokens Parition MaxBB\" = 2\n\"ZMP: Tokens Parition Physical Block starts\" = 6\n"
                  "\"ZMP: OS Image Parition Physical Block starts\" = 12\n",
                  image, bad, [&](int, const RefDevice& ref, std::uint32_t log) {
                      if ((log >= 4 && log < kTokens) || (log >= 10 && log < kOs)) return kSkipBlock;
                      const std::uint32_t start = log < kTokens ? 0 : log < kOs ? kTokens : kOs;
                      return SkipPlace(ref, log, start, start);
                  });
}

// Wrenlock's two partitions with a file-system length of 12: image blocks
// 0-3 skip from block 0, image blocks 4-15 from block 8.
TEST_F(RegionJob, WrenlockPlacesTheFileSystemFromBlockEight) {
    constexpr std::uint32_t kBlocks = 16;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 43);
    const std::vector<std::uint32_t> bad[4] = {{2}, {9, 10}, {}, {5, 8}};
    RunAndCompare("wrenlock", "\"Bad block handling type\" = 0xcb\n\"Wrenlock FileSystem Partition Length\" = 12\n",
                  image, bad, [&](int, const RefDevice& ref, std::uint32_t log) {
                      return log < 4 ? SkipPlace(ref, log, 0, 0) : SkipPlace(ref, log, 4, 8);
                  });
}

}  // namespace
