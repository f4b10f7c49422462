// Whole jobs through the nandjob command with the XOR-remapped partitions of
// "BroadCom XOR Remapping" and the page-addressed partition skip schemes
// (0x78 with its boot partition, 0x42, 0xd7, 0x95): four sockets with
// different factory bad blocks, each dump compared byte for byte with a
// device written by an independent model, and no page programmed twice.
#include <array>
#include <fstream>

#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kRemapXor = 2032;  // this device: 0x1FC00000 / 256 KiB blocks

std::string JobText(std::uint32_t scheme, const std::string& partitionSettings, const BadBlocks& bad) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-63\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = " << scheme << "\n"
      << partitionSettings << SocketBadBlocksText(bad);
    return t.str();
}

void ExpectCleanSockets(const nlohmann::json& r, const BadBlocks& bad) {
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass") << s;
        EXPECT_EQ(r["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1])) << s;
        EXPECT_EQ(r["sockets"][s - 1]["programmed_twice"], nlohmann::json::array()) << s;
    }
}

}  // namespace

// Partitions in remapped blocks 2016-2047, which the permutation lays on
// device blocks 0-31; the image holds data there only (a sparse file).
TEST_F(NandjobRun, BroadcomXorRemappingPlacesRemappedPartitionsOnEverySocket) {
    const std::vector<Partition> parts = {{0, 2016, 2031, 12}, {1, 2032, 2047, 12}};
    const std::uint32_t first = 2016, blocks = 32;
    const std::vector<std::uint8_t> data = MakeImage(blocks, 56);
    {
        std::ofstream img(dir / "img.bin", std::ios::binary);
        img.seekp(std::streamoff(first) * kBlockBytes);
        img.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }
    const BadBlocks bad = {{{17}, {3, 20, 30}, {}, {1, 2, 16, 31, 40}}};
    ASSERT_EQ(Run("xor", JobText(0x56, PartitionSettingsText(parts), bad)), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("xor");
    EXPECT_EQ(r["scheme"]["id"], 0x56);
    ExpectCleanSockets(r, bad);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        for (const Partition& part : parts) {
            std::uint32_t v = part.start;
            for (std::uint32_t n = 0; n < part.length; ++n, ++v) {
                while (ref.badSet.count(v ^ kRemapXor)) ++v;
                ref.WriteBlock(v ^ kRemapXor, data.data() + size_t(part.start + n - first) * kBlockBytes, kPageBytes);
            }
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("xor", s), ref.dev));
    }
    // Where no bad block shifts it, remapped block v is device block v XOR 2032.
    const std::string dump = SocketDump("xor", 3);
    EXPECT_EQ(dump.compare(size_t(2016 ^ kRemapXor) * kBlockBytes, kBlockBytes,
                           reinterpret_cast<const char*>(data.data()), kBlockBytes),
              0);
}

// Partition 0 (blocks 0-3) is the boot partition: each socket's first three
// good blocks carry image block 0, its last block stays a spare; partition 1
// (blocks 8-23, 12 data blocks) skips its own bad blocks; blocks 4-7 keep the
// host's selection but map nowhere and stay erased.
TEST_F(NandjobRun, SkipPartitionOmapBootCopiesImageBlock0AndPlacesPartition1) {
    const std::vector<std::uint8_t> image = MakeImage(24, 78);
    WriteFile(dir / "img.bin", image);
    std::ostringstream smp;
    const std::uint32_t ppb = kGeo.pagesPerBlock;
    smp << "\"SMP Partition Number\" = 2\n"
        << "\"SMP Partition 1 Start\" = 0\n\"SMP Partition 1 End\" = " << 4 * ppb - 1
        << "\n\"SMP Partition 1 Length\" = " << ppb << "\n"
        << "\"SMP Partition 2 Start\" = " << 8 * ppb << "\n\"SMP Partition 2 End\" = " << 24 * ppb - 1
        << "\n\"SMP Partition 2 Length\" = " << 12 * ppb - 5 << "\n";
    const BadBlocks bad = {{{}, {1}, {2, 9}, {8, 10, 11}}};
    ASSERT_EQ(Run("omap", JobText(0x78, smp.str(), bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("omap");
    EXPECT_EQ(r["scheme"]["id"], 0x78);
    ExpectCleanSockets(r, bad);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        PlacePartitions(ref, image, {{1, 8, 23, 12}});
        for (std::uint32_t n = 0, b = 0; n < 3; ++n, ++b) {
            while (ref.badSet.count(b)) ++b;
            ref.WriteBlock(b, image.data(), kPageBytes);
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("omap", s), ref.dev));
    }
}

// "Skip with Partition style" with partition 0 (blocks 4-23, 6 data blocks)
// running into partition 1 (blocks 12-35, 10 data blocks): every socket whose
// bad blocks leave partition 0's data below block 12 gets both partitions
// whole; socket 4's three bad blocks would put partition 0's last data block
// on block 12, and it is rejected at power-up with nothing written.
TEST_F(NandjobRun, SkipPartitionWithOverlappingRangesProgramsEveryPartitionsData) {
    const std::vector<std::uint8_t> image = MakeImage(36, 42);
    WriteFile(dir / "img.bin", image);
    const std::uint32_t ppb = kGeo.pagesPerBlock;
    std::ostringstream smp;
    smp << "\"SMP Partition Number\" = 2\n"
        << "\"SMP Partition 1 Start\" = " << 4 * ppb << "\n\"SMP Partition 1 End\" = " << 24 * ppb - 1
        << "\n\"SMP Partition 1 Length\" = " << 6 * ppb << "\n"
        << "\"SMP Partition 2 Start\" = " << 12 * ppb << "\n\"SMP Partition 2 End\" = " << 36 * ppb - 1
        << "\n\"SMP Partition 2 Length\" = " << 10 * ppb << "\n";
    const BadBlocks bad = {{{}, {6}, {13, 14}, {5, 7, 9}}};
    ASSERT_EQ(Run("overlap", JobText(0x42, smp.str(), bad)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("overlap");
    EXPECT_TRUE(r["host_error"].is_null()) << r.dump();
    EXPECT_EQ(r["scheme"]["id"], 0x42);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const bool rejected = s == 4;
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], rejected ? "fail" : "pass");
        EXPECT_EQ(r["sockets"][s - 1]["programmed_twice"], nlohmann::json::array());
        RefDevice ref(bad[s - 1]);
        if (!rejected) PlacePartitions(ref, image, {{0, 4, 23, 6}, {1, 12, 35, 10}});
        EXPECT_TRUE(DumpMatches(SocketDumpFile("overlap", s), ref.dev));
    }
    ASSERT_FALSE(r["sockets"][3]["failures"].empty());
    EXPECT_EQ(r["sockets"][3]["failures"][0]["operation"], int(READ));
    const std::string log = FileText(dir / "overlap" / "event.log");
    EXPECT_NE(log.find("Not enough blocks in partition 0 on DUT4 \n"), std::string::npos) << log;
}

struct SmpJob {
    const char* name;
    std::uint32_t id;
    bool boundedTail;  // partition 0's tail kept selected, walked no further than End
};

class SmpPartitionJob : public NandjobRun, public ::testing::WithParamInterface<SmpJob> {};

// Two partitions in pages: blocks 2-9 with 5 data blocks, 20-29 with 8 (Length
// 502 pages, rounded up), on each socket by its own skip from Start through
// the 64-entry mark table or the default scan. 0x95 keeps partition 0's tail
// selected: those blocks follow on as far as End, past it they get no block;
// the blocks outside the partitions keep the host's selection, map nowhere
// and stay erased.
TEST_P(SmpPartitionJob, PlacesTwoPartitionsOnEverySocket) {
    const SmpJob& j = GetParam();
    const std::vector<std::uint8_t> image = MakeImage(30, 42);
    WriteFile(dir / "img.bin", image);
    const std::uint32_t ppb = kGeo.pagesPerBlock;
    std::ostringstream smp;
    smp << "\"SMP Partition Number\" = 2\n"
        << "\"SMP Partition 1 Start\" = " << 2 * ppb << "\n\"SMP Partition 1 End\" = " << 10 * ppb - 1
        << "\n\"SMP Partition 1 Length\" = " << 5 * ppb << "\n"
        << "\"SMP Partition 2 Start\" = " << 20 * ppb << "\n\"SMP Partition 2 End\" = " << 29 * ppb + 3
        << "\n\"SMP Partition 2 Length\" = 502\n";
    const BadBlocks bad = {{{}, {3, 21}, {2, 9, 27}, {4, 5, 20, 22, 40}}};
    ASSERT_EQ(Run(j.name, JobText(j.id, smp.str(), bad)), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report(j.name);
    EXPECT_EQ(r["scheme"]["id"], j.id);
    ExpectCleanSockets(r, bad);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        PlacePartitions(ref, image, {{1, 20, 29, 8}});
        std::uint32_t b = 2;
        for (std::uint32_t log = 2; log < (j.boundedTail ? 10u : 7u); ++log, ++b) {
            while (ref.badSet.count(b)) ++b;
            if (b <= 9) ref.WriteBlock(b, image.data() + size_t(log) * kBlockBytes, kPageBytes);
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, s), ref.dev));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SmpPartitionJob,
                         ::testing::Values(SmpJob{"skipmpf", 0x42, false}, SmpJob{"v21", 0xd7, false},
                                           SmpJob{"noomap", 0x95, true}),
                         [](const auto& i) { return std::string(i.param.name); });
