// Whole jobs through the nandjob command with the MTK skip schemes on this
// device, four sockets with different bad blocks: each dump compared byte
// for byte with a device built from the layout rules.
#include "scheme_job.h"

using namespace schemejob;

namespace {
constexpr std::uint32_t kMainBlockBytes = kMainBytes * 64;  // a block's data bytes
}  // namespace

// Three partitions packed in the image, each skip-placed from its physical
// start counted from block 0: bad blocks below a start move the partition.
TEST_F(NandjobRun, MtdPartitionsFromTheirPhysicalStarts) {
    struct Part {
        std::uint32_t phys, dataStart, blocks;
    };
    const Part parts[] = {{0, 0, 4}, {100, 4, 3}, {1500, 7, 2}};
    const std::vector<std::uint8_t> image = MakeImage(9, 31);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{}, {1, 50}, {100, 101}, {1501}};
    std::string job =
        "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n"
        "\"Bad block handling type\" = 0xd5\n";
    for (std::uint32_t p = 0; p < 3; ++p) {
        const std::string name = "\"Partition " + std::to_string(p);
        job += name + " Physical Start\" = " + std::to_string(parts[p].phys * kMainBlockBytes) + "\n";
        // A partial last block is not counted.
        const std::uint32_t extra = p == 2 ? kMainBlockBytes / 2 : 0;
        job += name + " Data Size\" = " + std::to_string(parts[p].blocks * kMainBlockBytes + extra) + "\n";
    }
    job += SocketBadBlocksToml(bad);
    ASSERT_EQ(Run("mtd", job), sim::kExitPass) << FileText(dir / "stderr.txt");
    const std::string log = FileText(dir / "mtd" / "event.log");
    EXPECT_NE(log.find("Partition #2: PhyStartBlock#1500, DataStartBlock#7, DataBlocks#2"), std::string::npos);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        for (const Part& p : parts)
            for (std::uint32_t k = 0; k < p.blocks; ++k)
                ref.WriteBlock(ref.GoodBlock(p.phys + k), image.data() + size_t(p.dataStart + k) * kBlockBytes,
                               kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("mtd", s), ref.dev));
    }
}
