// Whole jobs through the nandjob command with the MTK FDM 4 schemes on this
// device: four sockets with different bad blocks (none, in the boot area and
// at the file system's first block, in a mapped code partition, in the file
// system and right after it), each dump compared byte for byte with a device
// built from the layout model: boot header, partition list or FOTA pages,
// block map pages and the pattern page at their mapped blocks, the image
// blocks where the map sends them.
#include "MtkFdmModel.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

struct FdmJob {
    const char* name;
    std::uint32_t id;
    mtkmodel::Table table;
};

// Boot partition, list partition, two mapped code partitions (the second a
// fixed extent of 8 blocks in the FOTA layout), the file system of one
// region from 20 with 6 logical blocks: pattern block 26, sequence table 27.
mtkmodel::Table Layout(bool fdm45, std::uint32_t version, std::uint32_t feature) {
    mtkmodel::Table t;
    t.fdm45 = fdm45;
    t.version = version;
    t.feature = feature;
    const std::uint32_t fsBlocks = fdm45 ? 0 : 6;
    t.parts = {{0, 3, 1, 0}, {3, 2, 1, 2}, {5, 6, 1, 1, 8}, {11, 4, 1, 1}, {20, 256, 0, fsBlocks, 6}};
    return t;
}

}  // namespace

class MtkFdmJobs : public NandjobRun, public ::testing::WithParamInterface<FdmJob> {};

TEST_P(MtkFdmJobs, PagesAndBlocksOnFourSockets) {
    const FdmJob& j = GetParam();
    const mtkmodel::Table& t = j.table;
    const std::uint32_t seqBlock = t.F() + t.L() + t.R();
    std::vector<std::uint8_t> image = MakeImage(seqBlock + 1, 21);
    const std::vector<std::uint32_t> sequence = {0, 1, 2, 3, 4, 5};
    for (size_t k = 0; k < sequence.size(); ++k)
        store_le32(&image[size_t(seqBlock) * kBlockBytes + 4 * k], sequence[k]);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{}, {2, 20}, {7, 100}, {23, 276}};  // sockets 1-4
    const std::string job =
        "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n"
        "\"Bad block handling type\" = " +
        std::to_string(j.id) + "\n" + t.Toml() + SocketBadBlocksToml(bad);
    ASSERT_EQ(Run(j.name, job), sim::kExitPass) << FileText(dir / "stderr.txt");
    const mtkmodel::Geo g{kGeo.blocks, kGeo.pagesPerBlock, kGeo.mainWords, kMainBytes, kPageBytes - kMainBytes};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        const mtkmodel::SocketMap m(t, g, bad[s - 1], sequence);
        // The image blocks but the gap after the code partitions and the
        // sequence table.
        for (std::uint32_t log = 0; log < seqBlock; ++log) {
            if (log >= 15 && log < t.F()) continue;
            std::vector<std::uint8_t> block(image.begin() + std::ptrdiff_t(log) * kBlockBytes,
                                            image.begin() + std::ptrdiff_t(log + 1) * kBlockBytes);
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
                mtkmodel::BuiltPage(t, g, m, log, p, &block[size_t(p) * kPageBytes]);
            ref.WriteBlock(m.At(log), block.data(), kPageBytes);
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, s), ref.dev));
    }
}

INSTANTIATE_TEST_SUITE_P(Mtk, MtkFdmJobs,
                         ::testing::Values(FdmJob{"file_trans", 0x63, Layout(false, 1, 1)},
                                           FdmJob{"fdm45_list", 0x9d, Layout(true, 2, 1)},
                                           FdmJob{"fdm45_fota", 0x9d, Layout(true, 1, 0)}),
                         [](const auto& i) { return std::string(i.param.name); });
