// Whole jobs through the nandjob command with Skip MPF KWNR (0xed): four
// sockets with different bad blocks, each dump compared byte for byte with a
// device built from the partition placement and a model of the bad block
// list and status pages of logical block 0.
#include <array>

#include "KwnrPageModel.h"
#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 48;

using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;  // [socket - 1]

// Socket 1 without bad blocks, socket 4 with the most the device allows:
// 9 in the first partition, 11 in the second, 20 after them.
BadBlocks SocketBadBlocks() {
    BadBlocks bad = {{{}, {3, 30}, {12, 24, 2047}, {}}};
    for (std::uint32_t b = 1; b <= 9; ++b) bad[3].push_back(b);
    for (std::uint32_t b = 25; b <= 35; ++b) bad[3].push_back(b);
    for (std::uint32_t b = 48; b <= 67; ++b) bad[3].push_back(b);
    return bad;
}

std::string JobText(const std::vector<Partition>& parts, const BadBlocks& bad) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-127\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = 0xed\n"
      << PartitionSettingsText(parts);
    for (int k = 1; k <= 16; ++k) t << "\"QMP Partition " << k << " Attribute\" = " << k << "\n";
    t << SocketBadBlocksText(bad);
    return t.str();
}

class KwnrJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 0xed);
        WriteFile(dir / "img.bin", image);
    }

    // Runs the job; every socket passes, its dump holds the partitions as the
    // maps place them, then the socket's own pages over pages 0-3 of
    // physical block 0, nothing else.
    void RunAndCompare(const std::string& name, const std::vector<Partition>& parts) {
        const BadBlocks bad = SocketBadBlocks();
        ASSERT_EQ(Run(name, JobText(parts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
        const nlohmann::json r = Report(name);
        EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
        EXPECT_EQ(r["scheme"]["id"], 0xed);
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const std::vector<std::uint32_t>& list = bad[s - 1];
            EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
            EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(list));
            RefDevice ref(list);
            PlacePartitions(ref, image, parts);
            const kwnrmodel::Page listPage = kwnrmodel::ListPage(kPageBytes, kMainBytes, list);
            for (std::uint32_t p = 0; p < 3; ++p) ref.dev.WritePageRaw(0, p, listPage.data());
            ref.dev.WritePageRaw(0, 3, kwnrmodel::StatusPage(kPageBytes, kMainBytes, std::uint32_t(list.size())).data());
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), ref.dev));
        }
    }

    std::vector<std::uint8_t> image;
};

}  // namespace

// The first partition holds block 0: its pages 4-63 are image data.
TEST_F(KwnrJob, PagesOfEachSocketOverBlockZeroOfThePartitions) {
    RunAndCompare("kwnr", {{0, 0, 19, 10}, {2, 24, 47, 12}});
}

// No partition holds block 0: the pages still land in physical block 0, the
// rest of it stays erased.
TEST_F(KwnrJob, PagesInPhysicalBlockZeroWithPartitionsFromBlockOne) {
    RunAndCompare("kwnr1", {{0, 1, 19, 10}, {2, 24, 47, 12}});
}
