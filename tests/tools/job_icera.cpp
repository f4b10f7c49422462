// Whole jobs through the nandjob command with the ICERA boot layout schemes
// on this device: four sockets with different bad blocks (one of them in a
// header copy block, allowed by "ICERA: Max BB in Header Area"), boot code
// copies skipped from block 4 and two file-system partitions each skipped
// from its own start. Each dump is compared byte for byte with a device
// built from the page models.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "IceraModel.h"
#include "scheme_job.h"

using namespace schemejob;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kImageBlocks = 24;
const std::vector<std::uint32_t> kBad[4] = {{5}, {}, {9, 17}, {2, 6, 20}};

struct Scheme {
    const char* name;
    std::uint32_t id;
    bool bch;
};

class IceraJob : public NandjobRun, public ::testing::WithParamInterface<Scheme> {};

// The first block at or after from, counting n good blocks from it.
std::uint32_t SkipFrom(const std::vector<std::uint32_t>& bad, std::uint32_t from, std::uint32_t log) {
    std::uint32_t b = from;
    for (std::uint32_t left = log - from;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && left-- == 0) return b;
}

}  // namespace

// Partition 0 is blocks 16-17 (room for 2 bad blocks up to 20), partition 1
// from 20; blocks 8-15 and 18-19 are not programmed.
TEST_P(IceraJob, HeaderCopiesBootCopiesAndPartitions) {
    const Scheme& sc = GetParam();
    const Bytes image = MakeImage(kImageBlocks, 71);
    WriteFile(dir / "img.bin", image);
    const std::string name = std::string("icera_") + std::to_string(sc.id);
    const int status = Run(name, std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
window_blocks = 5
[settings]
"Bad block handling type" = )") + std::to_string(sc.id) + R"(
"ICERA: Max BB in Header Area" = 1
"ICERA: Filesystem 1st Partition Blocks" = 2
"ICERA: Filesystem 2nd Partition Start Block" = 20
)" + SocketBadBlocksToml(kBad));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report(name);
    EXPECT_EQ(r["scheme"]["name"], sc.name);

    const testsupport::IceraPageGeometry g{kMainBytes, kPageBytes, 16};
    auto imagePage = [&](std::uint32_t blk, std::uint32_t page) {
        return image.data() + (size_t(blk) * kGeo.pagesPerBlock + page) * kPageBytes;
    };
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t>& bad = kBad[s - 1];
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        RefDevice rd(bad);
        const std::array<std::uint32_t, 4> boot = {SkipFrom(bad, 4, 4), SkipFrom(bad, 4, 5), SkipFrom(bad, 4, 6),
                                                   SkipFrom(bad, 4, 7)};
        for (std::uint32_t b = 0; b < 4; ++b) {
            if (rd.badSet.count(b)) continue;  // the socket gets no data for a bad header block
            rd.WriteBlock(b, imagePage(b, 0), kPageBytes);
            const Bytes header = testsupport::ModelIceraHeader(g, imagePage(b, 0), kGeo.blocks, b, boot);
            rd.dev.WritePageRaw(b, 0, testsupport::ModelIceraCoded(g, header, sc.bch).data());
            rd.dev.WritePageRaw(b, 1, testsupport::ModelIceraCoded(g, testsupport::ModelIceraBitmap(g, bad), sc.bch).data());
        }
        for (std::uint32_t log = 4; log < 8; ++log) rd.WriteBlock(SkipFrom(bad, 4, log), imagePage(log, 0), kPageBytes);
        for (std::uint32_t log : {16u, 17u}) rd.WriteBlock(SkipFrom(bad, 16, log), imagePage(log, 0), kPageBytes);
        for (std::uint32_t log = 20; log < kImageBlocks; ++log)
            rd.WriteBlock(SkipFrom(bad, 20, log), imagePage(log, 0), kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), rd.dev));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJob, ::testing::Values(Scheme{"BBM ICERA", 0x98, false}, Scheme{"BBM ICERA 4bit ECC", 0xf0, true}),
                         [](const auto& info) { return std::to_string(info.param.id); });
