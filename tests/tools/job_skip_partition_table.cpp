// Whole jobs through the nandjob command with Skip in Partitions with Table
// (0xb7): four sockets with different bad blocks, each dump compared byte for
// byte with a device built from an independent pair map and table page
// model.
#include <array>

#include "SkipPartitionTableModel.h"
#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 80;  // partition 0, the table blocks 64-71, data 72-79
const sptmodel::Settings kSettings{64, 1776, 112, 208};

std::string JobText(const std::array<std::vector<std::uint32_t>, 4>& bad) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-127\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = 0xb7\n"
      << "\"SPWT:Table Partition Start Block\" = " << kSettings.T << "\n"
      << "\"SPWT:Table Partition Block Number\" = " << kSettings.L << "\n"
      << "\"SPWT:Data Partition Start Block\" = " << kSettings.D << "\n"
      << "\"SPWT:Free Block Numer\" = " << kSettings.F << "\n"
      << SocketBadBlocksText(bad);
    return t.str();
}

class SkipPartitionTableJob : public NandjobRun {};

}  // namespace

// Socket 1 without bad blocks, socket 2 with bad pairs (one in the table
// blocks), socket 3 with a lone odd block in them, socket 4 with a block
// below T, a lone even table block and one past the data.
TEST_F(SkipPartitionTableJob, TableBlocksAndPairsOfEverySocket) {
    const std::array<std::vector<std::uint32_t>, 4> bad = {{{}, {66, 67, 74, 75}, {69}, {10, 64, 1000}}};
    const std::vector<std::uint8_t> image = MakeImage(kImageBlocks, 0xb7);
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("spwt", JobText(bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("spwt");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    EXPECT_EQ(r["scheme"]["id"], 0xb7);
    const sptmodel::Device device{kGeo.blocks, kGeo.pagesPerBlock, kMainBytes, kPageBytes};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t>& list = bad[s - 1];
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(list));
        const sptmodel::Socket model = sptmodel::Map(list, kGeo.blocks, kSettings);
        ASSERT_TRUE(model.fits);
        RefDevice ref(list);
        // Partition 0 (blocks 0-63) is mapped but never programmed: the dump
        // holds it erased, as the reference does.
        for (std::uint32_t log = kSettings.T; log < kImageBlocks; ++log) {
            const std::uint32_t phys = model.map[log];
            ASSERT_NE(phys, sptmodel::kNo);
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
                const std::uint8_t* page = image.data() + size_t(log) * kBlockBytes + size_t(p) * kPageBytes;
                if (sptmodel::IsTablePage(device, kSettings, log, p))
                    ref.dev.WritePageRaw(phys, p, sptmodel::TablePage(device, kSettings, model, log, p, page).data());
                else
                    ref.dev.WritePageRaw(phys, p, page);
            }
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("spwt", s), ref.dev));
    }
}

// The defaults: partition 1 of 3776 blocks fits on no socket of this device.
// Every socket fails, the job ends with failed sockets and no host error,
// and no device is programmed.
TEST_F(SkipPartitionTableJob, DefaultLengthFailsEverySocket) {
    WriteFile(dir / "img.bin", MakeImage(kImageBlocks, 0xb7));
    const std::array<std::vector<std::uint32_t>, 4> bad = {{{}, {66, 67}, {}, {}}};
    std::string text = JobText(bad);
    text.erase(text.find("\"SPWT:Table Partition Block Number\""), std::string("\"SPWT:Table Partition Block Number\" = 1776\n").size());
    ASSERT_EQ(Run("defaults", text), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("defaults");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    const std::string log = FileText(dir / "defaults" / "event.log");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "fail");
        EXPECT_NE(log.find("Not enough blocks in partition 1 on DUT" + std::to_string(s) + " "), std::string::npos);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("defaults", s), RefDevice(bad[s - 1]).dev));
    }
}
