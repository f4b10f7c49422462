// Whole jobs through the nandjob command with the partition schemes that
// shift their data by an offset (0x73) or leave pages erased (0xdd): four
// sockets with different factory bad blocks, each dump compared byte for
// byte with a device written by an independent placement model.
#include <algorithm>

#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;
const std::uint32_t kBlockWords = kBlockBytes / 2;  // 135168 on this device

class MpfOffsetPageJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 73);
        WriteFile(dir / "img.bin", image);
    }
    // Every socket passed and its dump is the reference device.
    void ExpectSockets(const std::string& name, const BadBlocks& bad, std::uint32_t dataOffset,
                       const std::vector<Partition>& parts, const WithheldPage& withheld = {}) {
        const nlohmann::json r = Report(name);
        EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
            EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
            RefDevice ref(bad[s - 1]);
            PlacePartitions(ref, image, parts, dataOffset, withheld);
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), ref.dev));
        }
    }
    std::vector<std::uint8_t> image;
};

}  // namespace

// Version 2.1 with a data offset of two blocks: partition k's data, image
// blocks Start + 2 on, land on each socket's good blocks from Start; a bad
// block just below Start never shifts a partition.
TEST_F(MpfOffsetPageJob, VersionTwoOneShiftsEachPartitionByTheDataOffset) {
    const std::vector<Partition> parts = {{0, 4, 15, 8}, {1, 20, 35, 10}};
    const BadBlocks bad = {{{}, {3, 5}, {21, 22, 30}, {4, 19, 33, 50}}};
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-63\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = 0x73\n"
      << "\"QMP Max Partitions\" = 2\n\"QMP Data Offset\" = " << 2 * kBlockWords << "\n";
    for (const Partition& p : parts) {
        const std::string n = "\"QMP Partition " + std::to_string(p.slot);
        t << n << " Start\" = " << p.start << "\n" << n << " End\" = " << p.end << "\n"
          << n << " Length\" = " << p.length << "\n";
    }
    t << SocketBadBlocksText(bad);
    ASSERT_EQ(Run("v21", t.str()), sim::kExitPass) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("v21")["scheme"]["id"], 0x73);
    ExpectSockets("v21", bad, 2, parts);
    // Socket 1 has no bad blocks there: device block Start holds image block Start + 2.
    std::ifstream in(SocketDumpFile("v21", 1), std::ios::binary);
    std::vector<std::uint8_t> block(kBlockBytes);
    in.seekg(std::streamoff(20) * kBlockBytes);
    in.read(reinterpret_cast<char*>(block.data()), std::streamsize(kBlockBytes));
    EXPECT_TRUE(std::equal(block.begin(), block.end(), image.begin() + std::ptrdiff_t(22) * kBlockBytes));
}

// Belvane V2 with six partitions: the sixth (slot 5) names 150 valid pages
// of 3 data blocks, so pages 23-63 of its last data block stay erased on
// every socket, wherever that block lies; verify passes over them.
TEST_F(MpfOffsetPageJob, BelvaneV2LeavesThePagesAfterTheValidCountErased) {
    const std::vector<Partition> parts = {{0, 0, 3, 2},    {1, 4, 7, 2},     {2, 8, 11, 2},
                                          {3, 12, 15, 2},  {4, 16, 21, 3},   {5, 22, 29, 3}};
    const BadBlocks bad = {{{}, {23}, {1, 17}, {5, 24, 26}}};
    const std::string text = MpfJobText(0xdd, parts, bad);
    const std::string counts = "\"QMP Partition 5 validpagecnt\" = 192\n\"QMP Partition 6 validpagecnt\" = 150\n";
    const size_t at = text.find("[socket.1]");
    ASSERT_EQ(Run("v2", text.substr(0, at) + counts + text.substr(at)), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("v2")["scheme"]["name"], "Belvane Multiple Partition V2 style");
    ExpectSockets("v2", bad, 0, parts, [](const Partition& p, std::uint32_t n, std::uint32_t page) {
        return p.slot == 5 && n == 2 && page > 22;
    });
}
