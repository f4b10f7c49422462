// Whole jobs through the nandjob command with the multi-partition schemes: the
// job file names every partition setting, four sockets carry different
// factory bad blocks, and each socket's dump is compared byte for byte with
// a device written by an independent model of the placement.
#include <array>

#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40;

class MpfJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 12);
        WriteFile(dir / "img.bin", image);
    }

    // A 0x1a job in which socket 4 alone is rejected at power-up for its
    // first partition (event-log line, READ failure, nothing written); every
    // other socket gets each partition by its own map.
    void RunWithSocket4Rejected(const std::string& name, const std::vector<Partition>& parts, const BadBlocks& bad) {
        ASSERT_EQ(Run(name, MpfJobText(0x1a, parts, bad)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
        const nlohmann::json r = Report(name);
        EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
        EXPECT_EQ(r["scheme"]["id"], 0x1a);
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const bool rejected = s == 4;
            EXPECT_EQ(r["sockets"][s - 1]["verdict"], rejected ? "fail" : "pass");
            EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
            RefDevice ref(bad[s - 1]);
            if (!rejected) ExpectPartitions(ref, image, parts, false);
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), ref.dev));
        }
        ASSERT_FALSE(r["sockets"][3]["failures"].empty());
        EXPECT_EQ(r["sockets"][3]["failures"][0]["operation"], int(READ));
        const std::string log = FileText(dir / name / "event.log");
        EXPECT_NE(log.find("Not enough blocks in partition 0 on SKT 4 \n"), std::string::npos) << log;
    }

    std::vector<std::uint8_t> image;
};

}  // namespace

// Two partitions with a hole between them: every socket gets each partition
// by its own map, gaps stay erased; socket 4 has five bad blocks in the first
// partition (four spare) and is rejected at power-up.
TEST_F(MpfJob, QualcommMultiplePartitionPlacesEachPartitionOnEverySocket) {
    RunWithSocket4Rejected("qmp", {{0, 4, 15, 8}, {1, 20, 35, 10}}, {{{5}, {6, 17, 21, 22}, {}, {4, 6, 7, 9, 11}}});
}

// The first partition's End lies inside the second: a socket programs both
// as long as its bad blocks leave the first one's data below the second's
// Start (sockets 1-3); socket 4's three bad blocks would put the first
// partition's last data block on block 12, the second's first, and it is
// rejected at power-up as a partition without enough blocks.
TEST_F(MpfJob, QualcommMultiplePartitionWithOverlappingRanges) {
    RunWithSocket4Rejected("overlap", {{0, 4, 23, 6}, {1, 12, 35, 10}}, {{{}, {14, 15}, {5}, {5, 6, 7}}});
}

// NFC MPF finds every factory bad block through its table (spare words 0 and
// 5) and fills pages 0 and 1 of each with zeros on its own socket only.
TEST_F(MpfJob, NfcMultiplePartitionFindsAndZeroFillsEachSocketsBadBlocks) {
    const std::vector<Partition> parts = {{1, 2, 20, 12}, {3, 24, 39, 6}};
    const BadBlocks bad = {{{3, 50}, {7, 9, 26}, {}, {15, 30, 31}}};
    ASSERT_EQ(Run("nfc", MpfJobText(0x81, parts, bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("nfc");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
        RefDevice ref(bad[s - 1]);
        ExpectPartitions(ref, image, parts, true);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("nfc", s), ref.dev));
    }
}

struct CopyJob {
    const char* name;
    std::uint32_t id;
    const char* prefix;  // of the partition settings' names
};

class MpfCopyJob : public MpfJob, public ::testing::WithParamInterface<CopyJob> {};

// The copies of the multi-partition layout: the same placement on every
// socket by its own map, the factory bad blocks found through each scheme's
// own mark table (or the default scan where it has none).
TEST_P(MpfCopyJob, PlacesTwoPartitionsOnEverySocket) {
    const CopyJob& c = GetParam();
    const std::vector<Partition> parts = {{0, 2, 13, 9}, {1, 16, 39, 20}};
    const BadBlocks bad = {{{3, 17}, {}, {2, 13, 30, 31}, {16, 18, 40}}};
    ASSERT_EQ(Run(c.name, MpfJobText(c.id, parts, bad, c.prefix)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report(c.name);
    EXPECT_EQ(r["scheme"]["id"], c.id);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
        RefDevice ref(bad[s - 1]);
        ExpectPartitions(ref, image, parts, false);
        EXPECT_TRUE(DumpMatches(SocketDumpFile(c.name, s), ref.dev));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, MpfCopyJob,
                         ::testing::Values(CopyJob{"marvell", 0x69, "QMP"}, CopyJob{"infinion", 0x88, "IMP"},
                                           CopyJob{"omap", 0xd9, "QMP"}, CopyJob{"belvane", 0xbe, "QMP"},
                                           CopyJob{"brcm", 0xe7, "QMP"}, CopyJob{"generic", 0x74, "QMP"},
                                           CopyJob{"xloader", 0x72, "QMP"}),
                         [](const auto& i) { return std::string(i.param.name); });
