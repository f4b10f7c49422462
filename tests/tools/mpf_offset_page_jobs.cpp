// Whole jobs through the nandjob command with the partition schemes that
// shift their data by an offset (0x73, 0xb6) or leave pages erased (0xdd,
// 0x99): four
// sockets with different factory bad blocks, each dump compared byte for
// byte with a device written by an independent placement model.
#include <algorithm>

#include "mpf_job.h"
#include "sim/host/Job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;
const std::uint32_t kBlockWords = kBlockBytes / 2;  // 135168 on this device

// A job of erase, blank check, program and verify with a data-offset scheme:
// its partition count, the offset of d blocks and slots named from 0.
std::string DataOffsetJobText(std::uint32_t scheme, std::uint32_t d, const std::vector<Partition>& parts,
                              const BadBlocks& bad) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-63\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = " << scheme << "\n"
      << "\"QMP Max Partitions\" = " << parts.back().slot + 1 << "\n\"QMP Data Offset\" = " << d * kBlockWords
      << "\n";
    for (const Partition& p : parts) {
        const std::string n = "\"QMP Partition " + std::to_string(p.slot);
        t << n << " Start\" = " << p.start << "\n" << n << " End\" = " << p.end << "\n"
          << n << " Length\" = " << p.length << "\n";
    }
    t << SocketBadBlocksText(bad);
    return t.str();
}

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
    ASSERT_EQ(Run("v21", DataOffsetJobText(0x73, 2, parts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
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

// Multiple Parition Skip for MLC: an image page erased in main and spare area
// is programmed on no socket while the job programs, one with a single 0x00
// spare byte is; verify passes over both, and each dump is the placement.
TEST_F(MpfOffsetPageJob, SkipForMlcLeavesErasedImagePagesUnprogrammed) {
    const std::vector<Partition> parts = {{0, 2, 11, 5}, {1, 12, 23, 6}};
    const BadBlocks bad = {{{}, {3}, {2, 5, 14}, {13, 20}}};
    const auto page = [&](std::uint32_t block, std::uint32_t p) {
        return image.begin() + std::ptrdiff_t(block) * kBlockBytes + std::ptrdiff_t(p) * kPageBytes;
    };
    std::fill_n(page(4, 9), kPageBytes, 0xFF);
    std::fill_n(page(13, 3), kPageBytes, 0xFF);
    *(page(13, 3) + kPageBytes - 1) = 0x00;
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("mlc", MpfJobText(0x99, parts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("mlc")["scheme"]["name"], "Multiple Parition Skip for MLC");
    ExpectSockets("mlc", bad, 0, parts);
    const std::string console = FileText(dir / "mlc" / "console.log");
    EXPECT_NE(console.find("Page Skip on Blk = 4, Page = 9\n"), std::string::npos) << console;
    EXPECT_EQ(console.find("Page = 3\n"), std::string::npos) << console;

    sim::Job job(sim::LoadJobFile(dir / "mlc.toml"), std::vector<std::uint8_t>(image));
    const sim::JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_TRUE(out.sockets[size_t(s - 1)].passed);
        RefDevice ref(bad[s - 1]);
        // Image blocks 4 and 13: partition 0's data block 2 and partition 1's data block 1.
        const auto block = [&](std::uint32_t start, std::uint32_t n) {
            std::uint32_t phys = start;
            for (std::uint32_t k = 0;; ++phys)
                if (!ref.badSet.count(phys) && k++ == n) return phys;
        };
        EXPECT_FALSE(job.Device(s).PageProgrammed(block(2, 2), 9));
        EXPECT_TRUE(job.Device(s).PageProgrammed(block(2, 2), 8));
        EXPECT_TRUE(job.Device(s).PageProgrammed(block(12, 1), 3));
        EXPECT_TRUE(job.Device(s).DoublePrograms().empty());
    }
}

// Lurvanta Q570 0.4 with a data offset of two blocks: partition 0's data,
// logical blocks 2-5, lies straight on device blocks 0-3, and a socket with
// one of those bad leaves it without the data; partition 1's data, logical
// blocks 12-19 (image blocks 12-19), walks from device block 8 past every
// listed block. Block 7 is good on every socket.
TEST_F(MpfOffsetPageJob, LurvantaMapsItsFirstPartitionStraightAndWalksTheOthers) {
    const std::vector<Partition> parts = {{0, 0, 7, 4}, {1, 10, 25, 8}};
    const BadBlocks bad = {{{}, {2}, {9, 15}, {8, 12, 40}}};
    ASSERT_EQ(Run("q570", DataOffsetJobText(0xb6, 2, parts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("q570");
    EXPECT_EQ(r["scheme"]["name"], "Lurvanta Q570 0.4");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        RefDevice ref(bad[s - 1]);
        const auto place = [&](std::uint32_t log, std::uint32_t phys) {
            ref.WriteBlock(phys, image.data() + size_t(log) * kBlockBytes, kPageBytes);
        };
        for (std::uint32_t log = 2; log <= 5; ++log)
            if (!ref.badSet.count(log - 2)) place(log, log - 2);
        std::uint32_t phys = 8;
        for (std::uint32_t log = 10; log <= 19; ++log, ++phys) {
            while (ref.badSet.count(phys)) ++phys;
            if (log >= 12) place(log, phys);
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("q570", s), ref.dev));
    }
}
