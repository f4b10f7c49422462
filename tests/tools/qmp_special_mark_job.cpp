// Whole jobs through the nandjob command with "QMP with Special BB Mark" on
// devices loaded with main-area bad block marks: with "bad block detection"
// on, each socket skips the blocks marked in its own device; with it off the
// marks count for nothing. Every dump is compared byte for byte with a
// device written by an independent model.
#include <array>
#include <set>

#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;
const std::vector<Partition> kParts = {{0, 4, 15, 8}, {1, 20, 35, 10}};

// A mark: main word 0 of one page of a block, 0x0000.
struct MainMark {
    std::uint32_t block, page;
};
using Marks = std::array<std::vector<MainMark>, 4>;  // [socket - 1]

// Socket 3 also holds a factory-style mark in spare word 0 of block 7 (pages
// 0 and 1), which the page check never reads.
constexpr int kSpareMarkSocket = 3;
constexpr std::uint32_t kSpareMarkBlock = 7;

const Marks kMarks = {{{{6, 0}}, {{5, 1}, {22, 0}, {22, 1}}, {}, {{4, 0}, {21, 1}, {30, 0}}}};

std::vector<std::uint8_t> Erased() { return std::vector<std::uint8_t>(size_t(kImageBlocks) * kBlockBytes, 0xFF); }

// What a socket's device holds before the job.
std::vector<std::uint8_t> LoadedDevice(int s) {
    std::vector<std::uint8_t> dev = Erased();
    for (const MainMark& m : kMarks[s - 1]) {
        const size_t at = size_t(m.block) * kBlockBytes + size_t(m.page) * kPageBytes;
        dev[at] = dev[at + 1] = 0x00;
    }
    if (s == kSpareMarkSocket)
        for (std::uint32_t p : {0u, 1u}) {
            const size_t at = size_t(kSpareMarkBlock) * kBlockBytes + size_t(p) * kPageBytes + kMainBytes;
            dev[at] = dev[at + 1] = 0x00;
        }
    return dev;
}

std::vector<std::uint32_t> MarkedBlocks(int s) {
    std::set<std::uint32_t> b;
    for (const MainMark& m : kMarks[s - 1]) b.insert(m.block);
    return {b.begin(), b.end()};
}

std::string JobText(std::uint32_t detection) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-39\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = 0xdb\n"
      << "\"bad block detection\" = " << detection << "\n"
      << PartitionSettingsText(kParts);
    for (int s = 1; s <= 4; ++s) t << "[socket." << s << "]\nload = \"load-" << s << ".bin\"\n";
    return t.str();
}

class SpecialMarkJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        // Main word 0 of pages 0 and 1 of every image block stays erased, as
        // the target's layout keeps it, so that the programmed blocks still
        // read as good when the marks are read again at power-down.
        image = MakeImage(kImageBlocks, 19);
        for (std::uint32_t b = 0; b < kImageBlocks; ++b)
            for (std::uint32_t p : {0u, 1u}) {
                const size_t at = size_t(b) * kBlockBytes + size_t(p) * kPageBytes;
                image[at] = image[at + 1] = 0xFF;
            }
        WriteFile(dir / "img.bin", image);
        for (int s = 1; s <= 4; ++s) WriteFile(dir / ("load-" + std::to_string(s) + ".bin"), LoadedDevice(s));
    }
    std::vector<std::uint8_t> image;
};

}  // namespace

TEST_F(SpecialMarkJob, EachSocketSkipsTheBlocksMarkedInItsMainArea) {
    ASSERT_EQ(Run("detect", JobText(1)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("detect");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    const std::vector<std::uint8_t> loaded[4] = {LoadedDevice(1), LoadedDevice(2), LoadedDevice(3), LoadedDevice(4)};
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        const std::vector<std::uint32_t> marked = MarkedBlocks(s);
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(marked));
        // The marked blocks are neither erased nor written; the spare-marked
        // block counts as good, is erased and may take data.
        RefDevice ref({});
        ref.badSet.insert(marked.begin(), marked.end());
        for (std::uint32_t b : marked) ref.WriteBlock(b, loaded[s - 1].data() + size_t(b) * kBlockBytes, kPageBytes);
        PlacePartitions(ref, image, kParts);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("detect", s), ref.dev));
    }
    const std::string log = FileText(dir / "detect" / "event.log");
    EXPECT_NE(log.find("BBM Use BBMARK_PAGECHECK BB mark style\n"), std::string::npos) << log;
    EXPECT_NE(log.find("In page #0 to #1, (0 based) of each block\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Inconsistent Bad Block Info"), std::string::npos) << log;
}

TEST_F(SpecialMarkJob, WithoutDetectionTheMainAreaMarksCountForNothing) {
    ASSERT_EQ(Run("plain", JobText(0)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("plain");
    const std::vector<std::uint8_t> loaded = LoadedDevice(kSpareMarkSocket);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        // Only the spare-area mark is found, through the scheme's mark table.
        RefDevice ref({});
        if (s == kSpareMarkSocket) {
            ref.badSet.insert(kSpareMarkBlock);
            ref.WriteBlock(kSpareMarkBlock, loaded.data() + size_t(kSpareMarkBlock) * kBlockBytes, kPageBytes);
        }
        const std::vector<std::uint32_t> bad(ref.badSet.begin(), ref.badSet.end());
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad));
        PlacePartitions(ref, image, kParts);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("plain", s), ref.dev));
    }
}
