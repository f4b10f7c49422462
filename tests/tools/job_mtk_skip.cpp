// Whole jobs through the nandjob command with the MTK skip schemes on this
// device, four sockets with different bad blocks: each dump compared byte
// for byte with a device built from the layout rules.
#include "byte_order.h"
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

// The image skip-mapped, the extra block on the last block of every socket:
// marker pages pair-swapped with the mark byte of spare word 24 cleared,
// blank pages, and the socket's own bad block list on the last page.
TEST_F(NandjobRun, Android6516ExtraBlockOnFourSockets) {
    constexpr std::uint32_t kBlocks = 10, kPpb = 64;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 41);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{}, {3}, {5, 6}, {9, 2000}};
    const std::string job =
        "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n"
        "\"Bad block handling type\" = 0xee\n\"BB: mark position\" = 0x0FFFFFFF\n" +
        SocketBadBlocksToml(bad);
    ASSERT_EQ(Run("a6516", job), sim::kExitPass) << FileText(dir / "stderr.txt");
    std::vector<std::uint8_t> marker(kPageBytes, 0xFF);
    const char text[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
    std::copy(text, text + sizeof text, marker.begin());
    for (std::uint32_t k = 0; k <= 40; k += 2) std::swap(marker[k], marker[k + 1]);
    marker[kMainBytes + 48] = 0x00;
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        for (std::uint32_t log = 0; log < kBlocks; ++log)
            ref.WriteBlock(ref.GoodBlock(log), image.data() + size_t(log) * kBlockBytes, kPageBytes);
        std::vector<std::uint8_t> extra(kBlockBytes, 0xFF);
        for (std::uint32_t p : {0u, 1u, kPpb - 4, kPpb - 2})
            std::copy(marker.begin(), marker.end(), extra.begin() + std::ptrdiff_t(p) * kPageBytes);
        std::uint8_t* list = &extra[size_t(kPpb - 1) * kPageBytes];
        std::fill_n(list, kPageBytes, 0x00);
        for (size_t k = 0; k < bad[s - 1].size(); ++k) store_be32(list + 4 * k, bad[s - 1][k]);
        ref.WriteBlock(kGeo.blocks - 1, extra.data(), kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("a6516", s), ref.dev));
    }
}
