// Whole jobs through the nandjob command with the skip variants: MLC page
// withholding (and a read job over the withheld pages), Galdric's protected
// blocks and the engine's marker pages, the zoned skip's zone check and
// Block 0 Only; each dump compared byte for byte with a device built by hand.
#include "scheme_job.h"

using namespace schemejob;

namespace {

using BadLists = std::vector<std::uint32_t>[4];  // [socket - 1]

const std::uint8_t* ImagePage(const std::vector<std::uint8_t>& image, std::uint32_t log, std::uint32_t page) {
    return image.data() + size_t(log) * kBlockBytes + size_t(page) * kPageBytes;
}

// The image placed on a reference socket as Skip Bad Blocks places it,
// except the pages withheld(log, page) names.
template <class Withheld>
RefDevice& SkipPlaced(RefDevice&& ref, const std::vector<std::uint8_t>& image, Withheld withheld) {
    for (std::uint32_t log = 0; log < image.size() / kBlockBytes; ++log)
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
            if (!withheld(log, p)) ref.dev.WritePageRaw(ref.GoodBlock(log), p, ImagePage(image, log, p));
    return ref;
}
constexpr auto kNothingWithheld = [](std::uint32_t, std::uint32_t) { return false; };

class SkipVariantJobs : public NandjobRun {
protected:
    // A program and verify job of img.bin with the scheme (its settings
    // line and any others in settings), in which some socket fails; its report.
    nlohmann::json FailingProgramJob(const std::string& name, const std::string& settings, const BadLists& bad,
                                     const std::string& top = "") {
        const int status = Run(name, "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n" + top +
                                         "[settings]\n" + settings + SocketBadBlocksToml(bad));
        EXPECT_EQ(status, sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
        return Report(name);
    }
    // The socket verdicts of a job's report.
    std::vector<std::string> Verdicts(const nlohmann::json& r) {
        std::vector<std::string> v;
        for (const auto& s : r["sockets"]) v.push_back(s["verdict"]);
        return v;
    }
    void ExpectFirstFailure(const nlohmann::json& r, int s, std::uint32_t op, std::uint32_t address,
                            std::uint32_t expected) {
        const auto& f = r["sockets"][size_t(s - 1)]["failures"];
        ASSERT_FALSE(f.empty()) << "socket " << s;
        EXPECT_EQ(f[0]["operation"], op);
        EXPECT_EQ(f[0]["address"], address);
        EXPECT_EQ(f[0]["expected"], expected);
    }
};

// Skip Bad Blocks for MLC: pages 2-5 of each socket's first good block stay
// erased (not programmed, not verified), the rest is the skip image; a bad
// block 0 is rejected by the base check. A read job over a socket whose
// withheld pages hold data fills them from the device.
TEST_F(SkipVariantJobs, MlcLeavesPagesTwoToFiveOfLogicalBlockZeroErased) {
    constexpr std::uint32_t kBlocks = 4;
    const auto image = MakeImage(kBlocks, 62);
    WriteFile(dir / "img.bin", image);
    const BadLists bad = {{3}, {1, 2}, {}, {0}};
    const nlohmann::json r = FailingProgramJob("mlc", "\"Bad block handling type\" = 0x62\n", bad);
    EXPECT_EQ(r["scheme"]["name"], "Skip Bad Blocks for MLC");
    EXPECT_EQ(Verdicts(r), (std::vector<std::string>{"pass", "pass", "pass", "fail"}));
    ExpectFirstFailure(r, 4, READ, 0, 1);
    const auto withheld = [](std::uint32_t log, std::uint32_t p) { return log == 0 && p >= 2 && p <= 5; };
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(DumpMatches(SocketDumpFile("mlc", s), SkipPlaced(RefDevice(bad[size_t(s - 1)]), image, withheld).dev)) << s;
    EXPECT_TRUE(DumpMatches(SocketDumpFile("mlc", 4), RefDevice(bad[3]).dev));

    // Socket 2's device with data in its withheld pages, read back.
    RefDevice loaded(bad[1]);
    SkipPlaced(std::move(loaded), image, kNothingWithheld);
    WriteFile(dir / "s2.bin", [&] {
        std::vector<std::uint8_t> dump(size_t(kBlocks + 2) * kBlockBytes);
        for (std::uint32_t b = 0; b < kBlocks + 2; ++b)
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
                const auto raw = loaded.dev.ReadPageRaw(b, p);
                std::copy(raw.begin(), raw.end(), dump.begin() + std::ptrdiff_t(b * kBlockBytes + p * kPageBytes));
            }
        return dump;
    }());
    ASSERT_EQ(Run("mlcread", "image = \"img.bin\"\noperations = [\"read\"]\nsockets = [2]\n"
                             "[settings]\n\"Bad block handling type\" = 0x62\n"
                             "[socket.2]\nload = \"s2.bin\"\nbad_blocks = [1, 2]\n"),
              sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const std::string readback = FileText(dir / "mlcread" / "readback.bin");
    ASSERT_GE(readback.size(), size_t(kBlocks) * kBlockBytes);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), readback.begin(),
                           [](std::uint8_t a, char b) { return a == std::uint8_t(b); }));
}

// Skip_Galdric: a bad block among blocks 0-9 rejects its socket as the scan
// reports it; on the others the engine writes 0x00 at spare bytes 5, 0x15,
// 0x25 and 0x35 of every page of each factory bad block, and the image lies
// as Skip places it.
TEST_F(SkipVariantJobs, GaldricRejectsBlockNineAndMarksTheOtherBadBlocks) {
    constexpr std::uint32_t kBlocks = 14;
    const auto image = MakeImage(kBlocks, 58);
    WriteFile(dir / "img.bin", image);
    const BadLists bad = {{9}, {12, 13}, {}, {10, 30}};
    const nlohmann::json r = FailingProgramJob("galdric", "\"Bad block handling type\" = 0x58\n", bad);
    EXPECT_EQ(Verdicts(r), (std::vector<std::string>{"fail", "pass", "pass", "pass"}));
    ExpectFirstFailure(r, 1, READ, 0x9800, 0);
    EXPECT_TRUE(DumpMatches(SocketDumpFile("galdric", 1), RefDevice(bad[0]).dev));
    for (int s = 2; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[size_t(s - 1)]);
        SkipPlaced(std::move(ref), image, kNothingWithheld);
        for (std::uint32_t b : bad[size_t(s - 1)])
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
                std::vector<std::uint8_t> page = ref.dev.ReadPageRaw(b, p);
                for (std::uint32_t q = 0; q < 4; ++q) page[kMainBytes + 5 + 16 * q] = 0x00;
                ref.dev.WritePageRaw(b, p, page.data());
            }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("galdric", s), ref.dev));
    }
}

struct ZoneJob {
    const char* name;
    std::uint32_t id;
    std::uint32_t limit;   // bad blocks a zone may hold
    const char* settings;  // beyond the scheme's ID
};

class ZonedSkipJobs : public SkipVariantJobs, public ::testing::WithParamInterface<ZoneJob> {};

// 1000 Logical Block Skip, both versions: a socket with the zone's limit of
// bad blocks in zone 0 passes, one with a block more is rejected (DUT index
// in the line) and left untouched; the others as Skip places them.
TEST_P(ZonedSkipJobs, AcceptTheZonesLimitOfBadBlocksAndRejectOneMore) {
    const ZoneJob& j = GetParam();
    constexpr std::uint32_t kBlocks = 6;
    const auto image = MakeImage(kBlocks, 15);
    WriteFile(dir / "img.bin", image);
    auto run = [](std::uint32_t first, std::uint32_t n) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t k = 0; k < n; ++k) v.push_back(first + 2 * k);
        return v;
    };
    const BadLists bad = {run(1, j.limit), run(2, j.limit + 1), {1500}, {}};
    const nlohmann::json r = FailingProgramJob(
        j.name, "\"Bad block handling type\" = " + std::to_string(j.id) + "\n" + j.settings, bad);
    EXPECT_EQ(Verdicts(r), (std::vector<std::string>{"pass", "fail", "pass", "pass"}));
    ExpectFirstFailure(r, 2, READ, 0, 1);
    // Socket 2 is DUT index 2: DUT number 3 in the line.
    const std::string line = "Too many bad blocks in DUT3 (Zone 0: " + std::to_string(j.limit + 1) + " blks)";
    EXPECT_NE(FileText(dir / j.name / "event.log").find(line), std::string::npos);
    for (int s : {1, 3, 4})
        EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, s),
                                SkipPlaced(RefDevice(bad[size_t(s - 1)]), image, kNothingWithheld).dev))
            << s;
    EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, 2), RefDevice(bad[1]).dev));
}

INSTANTIATE_TEST_SUITE_P(Versions, ZonedSkipJobs,
                         ::testing::Values(ZoneJob{"zones", 0x15, 22, "\"Bad Block Marker Offset\" = 1\n"},
                                           ZoneJob{"zones2", 0x36, 24, ""}),
                         [](const auto& i) { return std::string(i.param.name); });

// Block 0 Only: whatever the job selects, only image block 0 is programmed,
// on each socket's block 0 (a bad block 0 rejects the socket).
TEST_F(SkipVariantJobs, BlockZeroOnlyProgramsImageBlockZeroAlone) {
    constexpr std::uint32_t kBlocks = 8;
    const auto image = MakeImage(kBlocks, 209);
    WriteFile(dir / "img.bin", image);
    const BadLists bad = {{1}, {3, 4}, {0}, {}};
    const nlohmann::json r =
        FailingProgramJob("block0", "\"Bad block handling type\" = 0xd1\n", bad, "program_blocks = \"1-7\"\n");
    EXPECT_EQ(Verdicts(r), (std::vector<std::string>{"pass", "pass", "fail", "pass"}));
    for (int s : {1, 2, 4}) {
        RefDevice ref(bad[size_t(s - 1)]);
        ref.WriteBlock(0, ImagePage(image, 0, 0), kPageBytes);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("block0", s), ref.dev)) << s;
    }
    EXPECT_TRUE(DumpMatches(SocketDumpFile("block0", 3), RefDevice(bad[2]).dev));
}

struct PlainVariantJob {
    const char* name;
    std::uint32_t id;
    const char* settings;  // beyond the scheme's ID
};

class PlainVariantJobs : public SkipVariantJobs, public ::testing::WithParamInterface<PlainVariantJob> {};

// The variants that place as Skip Bad Blocks: each finds every socket's
// factory bad blocks through its own mark table (or the default scan) and
// places the image as the plain skip does; the bad blocks lie past the
// ranges some of them protect.
TEST_P(PlainVariantJobs, PlaceAsSkipBadBlocksOnFourSockets) {
    const PlainVariantJob& j = GetParam();
    const auto image = MakeImage(20, 117);
    WriteFile(dir / "img.bin", image);
    const BadLists bad = {{}, {12}, {10, 15, 30}, {11, 13, 40}};
    const int status = Run(j.name, "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n"
                                   "\"Bad block handling type\" = " + std::to_string(j.id) + "\n" + j.settings +
                                   SocketBadBlocksToml(bad));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report(j.name);
    EXPECT_EQ(r["scheme"]["id"], j.id);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["bad_blocks"], nlohmann::json(bad[size_t(s - 1)]));
        EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, s),
                                SkipPlaced(RefDevice(bad[size_t(s - 1)]), image, kNothingWithheld).dev));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, PlainVariantJobs,
    ::testing::Values(PlainVariantJob{"atmel", 0xb5, ""}, PlainVariantJob{"monahans", 0xc0, ""},
                      PlainVariantJob{"vendrake", 0x17, ""},
                      PlainVariantJob{"bbmark", 0x3c, "\"Bad Block Marker Offset\" = 2\n"},
                      PlainVariantJob{"owq", 0x92, ""},
                      PlainVariantJob{"rgb", 0x5e,
                                      "\"Required good block area: Start block\" = 0\n"
                                      "\"Required good block area: Number of blocks\" = 10\n"},
                      PlainVariantJob{"pra", 0x6b, "\"Blocks of Private Area\" = 28\n"}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
