// Whole jobs through the nandjob command with the partition schemes that
// write Reed-Solomon coded bad block table sectors: four sockets with
// different factory bad blocks, each socket's dump compared byte for byte
// with a device built from the placement and table models.
#include "BbtSectorModels.h"
#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;
const std::vector<Partition> kParts = {{0, 2, 20, 12}, {3, 24, 39, 6}};

class BbtSectorJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 26);
        WriteFile(dir / "img.bin", image);
    }
    std::vector<std::uint8_t> image;
};

}  // namespace

// Multiple Partition Uboot: the partitions where Generic Multiple Partition
// puts them, page 0 of the last block (Bbt0) and of the one before (1tbB)
// with each socket's own table, pages 1-63 of both programmed erased;
// socket 3 has a bad block among the last four and is rejected at power-up.
TEST_F(BbtSectorJob, UbootTablePagesInTheLastTwoBlocksOfEverySocket) {
    const BadBlocks bad = {{{5}, {6, 17, 21, 2043}, {9, 2045}, {4, 25, 30}}};
    ASSERT_EQ(Run("uboot", MpfJobText(0xb8, kParts, bad)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("uboot");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    EXPECT_EQ(r["scheme"]["name"], "Multiple Partition Uboot");
    const std::vector<std::uint8_t> blank(kPageBytes, 0xFF);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const bool rejected = s == 3;
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], rejected ? "fail" : "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
        RefDevice ref(bad[s - 1]);
        if (!rejected) {
            ExpectPartitions(ref, image, kParts, false);
            for (int kind : {1, 2}) {
                const std::uint32_t block = kGeo.blocks - std::uint32_t(kind);
                ref.dev.WritePageRaw(block, 0,
                                     codemodel::UbootTablePage(kMainBytes, kPageBytes - kMainBytes, kind, bad[s - 1]).data());
                for (std::uint32_t p = 1; p < kGeo.pagesPerBlock; ++p) ref.dev.WritePageRaw(block, p, blank.data());
            }
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("uboot", s), ref.dev));
    }
    ASSERT_FALSE(r["sockets"][2]["failures"].empty());
    EXPECT_EQ(r["sockets"][2]["failures"][0]["operation"], int(BB_CHECK));
    const std::string log = FileText(dir / "uboot" / "event.log");
    EXPECT_NE(log.find("Device failed due to bad block in table area: skt:1 blkNum:2045"), std::string::npos) << log;
}

// Multi-Partition w NFC an BBT: the partitions placed, page 0 of each data
// block of the last partition replaced by the socket's table sector, pages
// 0 and 1 of every initial bad block zero-filled on its own socket only.
TEST_F(BbtSectorJob, LinBbtSectorOverPageZeroOfTheLastPartition) {
    const BadBlocks bad = {{{3, 50}, {7, 9, 26}, {}, {15, 30, 31}}};
    ASSERT_EQ(Run("linbbt", MpfJobText(0xa0, kParts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("linbbt");
    EXPECT_EQ(r["scheme"]["name"], "Multi-Partition w NFC an BBT");
    const Partition& last = kParts.back();
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
        RefDevice ref(bad[s - 1]);
        ExpectPartitions(ref, image, kParts, true);
        const std::vector<std::uint8_t> table = codemodel::LinBbtTablePage(kPageBytes, kGeo.busWidth, bad[s - 1]);
        std::uint32_t phys = last.start;
        for (std::uint32_t n = 0; n < last.length; ++n, ++phys) {
            while (ref.badSet.count(phys)) ++phys;
            ref.dev.WritePageRaw(phys, 0, table.data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("linbbt", s), ref.dev));
    }
}
