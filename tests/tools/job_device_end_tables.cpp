// Whole jobs through the nandjob command with the schemes that keep their
// tables at the device end: RZ_KEVRA (two map sectors on the first good
// blocks of the replacement area, bad blocks replaced from the top) and
// "Stavrel NAND" (five table blocks on the last good blocks, bad blocks of
// the data area replaced from the reserve's bottom). Four sockets with
// different bad blocks; each dump is compared byte for byte with a device
// built from the layout models.
#include <string>
#include <utility>
#include <vector>

#include "RzKevraModel.h"
#include "StavrelModel.h"
#include "scheme_job.h"

using namespace schemejob;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kImageBlocks = 30;

class DeviceEndJob : public NandjobRun {
protected:
    void MakeJobImage(std::uint32_t seed) {
        image = MakeImage(kImageBlocks, seed);
        WriteFile(dir / "img.bin", image);
    }
    const std::uint8_t* ImagePage(std::uint32_t blk, std::uint32_t page) const {
        return image.data() + (size_t(blk) * kGeo.pagesPerBlock + page) * kPageBytes;
    }
    std::string Job(std::uint32_t scheme, std::uint32_t badMax, const std::vector<std::uint32_t> (&bad)[4],
                    const std::string& more = "") const {
        return R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
window_blocks = 7
[settings]
"Bad block handling type" = )" +
               std::to_string(scheme) + "\n\"BB: max allowed\" = " + std::to_string(badMax) + "\n" + more +
               SocketBadBlocksToml(bad);
    }
    Bytes image;
};

// ---- RZ_KEVRA ----

// M = 20: the area is 2026-2047 and the job's image area of 2048 blocks puts
// the map blocks at logical 2027 and 2026, past the image file (erased there
// but for the sectors); the scheme selects them for programming.
const std::vector<std::uint32_t> kRzBad[4] = {{3, 9}, {}, {12, 2026}, {5, 2030, 2047}};

TEST_F(DeviceEndJob, RzKevraMapSectorsAndReplacements) {
    MakeJobImage(61);
    ASSERT_EQ(Run("rz", Job(0xd6, 20, kRzBad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("rz");
    EXPECT_EQ(r["scheme"]["name"], "MTK_MTD_MP");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        const auto l = testsupport::ModelRzKevra(kGeo.blocks, 20, kRzBad[s - 1]);
        RefDevice rd(kRzBad[s - 1]);
        for (std::uint32_t log = 0; log < kImageBlocks; ++log)
            rd.WriteBlock(l.replaced.count(log) ? l.replaced.at(log) : log, ImagePage(log, 0), kPageBytes);
        for (const auto& [phys, sector] : {std::pair{l.mapPhys1, l.sector1}, {l.mapPhys2, l.sector2}}) {
            Bytes page(kPageBytes, 0xFF);
            std::copy(sector.begin(), sector.end(), page.begin());
            rd.dev.WritePageRaw(phys, 0, page.data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("rz", s), rd.dev));
    }
    EXPECT_NE(FileText(dir / "rz" / "event.log").find("The two sectors(#2027,\n #2026) of sector table"), std::string::npos);
}

// ---- Stavrel NAND ----

// X = 10 over the job's image area of 2048 blocks: table blocks logical
// 2033-2037 (NFI, BBT0, BBT1, BBM0, BBM1) on the top good blocks, the
// reserve 2033-2047; the image file fills logical 0-19. Page 0 of a table
// block carries 0x00 in spare word 0's low byte, which this device's mark
// check of the data would take for a bad block mark: the job turns it off.
constexpr std::uint32_t kStavrelBadMax = 10, kStavrelImage = 20;
const std::vector<std::uint32_t> kStavrelBad[4] = {{3, 7}, {}, {2, 2047}, {1, 4, 2033, 2045}};

TEST_F(DeviceEndJob, StavrelTableBlocksAndReplacements) {
    image = MakeImage(kStavrelImage, 67);
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("stavrel", Job(0xae, kStavrelBadMax, kStavrelBad, "\"Check BB Marker In DataFile\" = 0\n")), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("stavrel");
    EXPECT_EQ(r["scheme"]["name"], "Stavrel NAND");
    const testsupport::StavrelGeometry g{kGeo.blocks, kGeo.blocks, kStavrelBadMax, kMainBytes,
                                         kPageBytes - kMainBytes, 16};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        const auto l = testsupport::ModelStavrel(g, kStavrelBad[s - 1]);
        RefDevice rd(kStavrelBad[s - 1]);
        for (std::uint32_t log = 0; log < kStavrelImage; ++log)
            rd.WriteBlock(l.replaced.count(log) ? l.replaced.at(log) : log, ImagePage(log, 0), kPageBytes);
        for (std::uint32_t k = 0; k < 5; ++k) {
            const auto& pages = k < 3 ? l.bbt : l.bbm;
            for (std::uint32_t p = 0; p < pages.size(); ++p)
                rd.dev.WritePageRaw(l.tables[k], p,
                                    testsupport::ModelStavrelServed(g, pages[p], p == 0 ? testsupport::kStavrelMarkers[k]
                                                                                        : nullptr)
                                        .data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("stavrel", s), rd.dev));
    }
}

}  // namespace
