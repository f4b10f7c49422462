// Whole jobs through the nandjob command with schemes that write their own
// pages or read devices back: every dump compared byte for byte with a
// device built by hand from the scheme's rules.
#include "ListPageModels.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

// Header page of a socket: name, count (countBytes wide), two zero bytes,
// its bad blocks, then 0xFF.
std::vector<std::uint8_t> HeaderPage(const std::string& name, std::uint32_t countBytes,
                                     const std::vector<std::uint32_t>& bad) {
    std::vector<std::uint8_t> page(kPageBytes, 0xFF);
    std::copy(name.begin(), name.end(), page.begin());
    page[13] = 0x00;
    const size_t listAt = 16 + countBytes + 2;
    std::fill(page.begin() + 16, page.begin() + std::ptrdiff_t(listAt), 0x00);
    page[16] = std::uint8_t(bad.size() + 1);
    for (size_t k = 0; k < bad.size(); ++k) {
        page[listAt + 2 * k] = std::uint8_t(bad[k]);
        page[listAt + 2 * k + 1] = std::uint8_t(bad[k] >> 8);
    }
    return page;
}

// Sockets 1-4: block 0 bad (rejected by the base check), two bad blocks, none,
// two early ones and one far up.
const std::vector<std::uint32_t> kSocketBad[4] = {{0}, {1, 4}, {}, {2, 3, 300}};

constexpr std::uint32_t kJobBlocks = 12;

}  // namespace

// Jobs of schemes that write a page of their own into each socket's first
// good block, on the sockets of kSocketBad.
class FirstGoodBlockJobs : public NandjobRun {
protected:
    // Programs and verifies a 12-block image with the scheme; socket 1 alone
    // is rejected, by the base check, and the others pass.
    void RunOnFourSockets(const std::string& name, std::uint32_t id, const char* programBlocks, std::uint32_t seed) {
        image = MakeImage(kJobBlocks, seed);
        WriteFile(dir / "img.bin", image);
        std::string job = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n";
        if (*programBlocks) job += std::string("program_blocks = \"") + programBlocks + "\"\n";
        job += "[settings]\n\"Bad block handling type\" = " + std::to_string(id) + "\n";
        job += SocketBadBlocksToml(kSocketBad);
        ASSERT_EQ(Run(name, job), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
        const nlohmann::json r = Report(name);
        EXPECT_TRUE(r["host_error"].is_null());
        EXPECT_EQ(r["sockets"][0]["verdict"], "fail");
        EXPECT_EQ(r["sockets"][0]["failures"][0]["operation"], 6);
        EXPECT_NE(FileText(dir / name / "event.log").find("Block 0 is bad on Skt1"), std::string::npos);
        for (int s = 2; s <= 4; ++s) EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass") << s;
    }
    const std::uint8_t* ImageBlock(std::uint32_t log) const { return image.data() + size_t(log) * kBlockBytes; }

    std::vector<std::uint8_t> image;
};

struct HeaderJob {
    const char* name;
    std::uint32_t id;
    const char* header;
    std::uint32_t countBytes;
    const char* programBlocks;  // empty: the host's default, the image's blocks
};

class HeaderJobs : public FirstGoodBlockJobs, public ::testing::WithParamInterface<HeaderJob> {};

// Each socket's own header lands in its first good block, the image from its
// second; the socket with block 0 bad is rejected and left untouched. The
// header's logical block 2007 lies far past the 12-block image: Mode4 writes
// it when the job selects it, Mode5 selects it itself.
TEST_P(HeaderJobs, HeaderAndImageOnFourSockets) {
    const HeaderJob& j = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunOnFourSockets(j.name, j.id, j.programBlocks, 11));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t>& bad = kSocketBad[s - 1];
        RefDevice ref(bad);
        if (s != 1) {
            const std::vector<std::uint8_t> header = HeaderPage(j.header, j.countBytes, bad);
            ref.WriteBlock(ref.GoodBlock(0), header.data(), 0);
            for (std::uint32_t log = 0; log < kJobBlocks; ++log)
                ref.WriteBlock(ref.GoodBlock(log + 1), ImageBlock(log), kPageBytes);
        }
        EXPECT_TRUE(SocketDump(j.name, s) == Dump(ref.dev));
    }
}

INSTANTIATE_TEST_SUITE_P(Drevisk, HeaderJobs,
                         ::testing::Values(HeaderJob{"mode4", 0x35, "NAND128MMODE4", 1, "0-11,2007"},
                                           HeaderJob{"mode5", 0x48, "NAND002GMODE5", 2, ""}),
                         [](const auto& i) { return std::string(i.param.name); });

struct ListPageJob {
    const char* name;
    std::uint32_t id;
    std::uint32_t page;  // of the socket's first good block
    std::vector<std::uint8_t> (*expected)(const std::vector<std::uint32_t>& bad);
};

class ListPageJobs : public FirstGoodBlockJobs, public ::testing::WithParamInterface<ListPageJob> {};

// The image as Skip Bad Blocks places it, but for one page of each socket's
// first good block, which holds that socket's own list of bad blocks; the
// socket with block 0 bad is rejected and left untouched.
TEST_P(ListPageJobs, ListPageAndImageOnFourSockets) {
    const ListPageJob& j = GetParam();
    ASSERT_NO_FATAL_FAILURE(RunOnFourSockets(j.name, j.id, "", 13));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t>& bad = kSocketBad[s - 1];
        RefDevice ref(bad);
        if (s != 1) {
            for (std::uint32_t log = 0; log < kJobBlocks; ++log)
                ref.WriteBlock(ref.GoodBlock(log), ImageBlock(log), kPageBytes);
            ref.dev.WritePageRaw(ref.GoodBlock(0), j.page, j.expected(bad).data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile(j.name, s), ref.dev));
    }
}

// On this device the Brisvold layout counts the 2048 main bus words as bytes.
INSTANTIATE_TEST_SUITE_P(
    Schemes, ListPageJobs,
    ::testing::Values(ListPageJob{"brisvold", 0x27, 15,
                                  [](const std::vector<std::uint32_t>& bad) {
                                      return listpagemodel::BrisvoldListPage(bad, kGeo.mainWords, kPageBytes);
                                  }},
                      ListPageJob{"hcc", 0xa6, kGeo.pagesPerBlock - 1,
                                  [](const std::vector<std::uint32_t>& bad) {
                                      return listpagemodel::HccInfoPage(bad, kPageBytes);
                                  }}),
    [](const auto& i) { return std::string(i.param.name); });

// A read job with the moved window on one socket: readback.bin holds that
// device's blocks 100 to 149, erased where the socket has a bad block (its
// factory bad block 120 is logical 20).
TEST_F(NandjobRun, ReadBackMovedWindowFromOneSocket) {
    const std::vector<std::uint8_t> device = MakeImage(200, 5);
    WriteFile(dir / "master.bin", device);
    WriteFile(dir / "img.bin", std::vector<std::uint8_t>(size_t(50) * kBlockBytes, 0x00));
    const int status = Run("readback", R"(
image = "img.bin"
operations = ["read"]
sockets = [3]
[settings]
"Bad block handling type" = 0x8c
"BBM RB: Move Read Blocks" = 1
"BBM RB: Read Chip Blocks From" = 100
"BBM RB: Total Read Blocks" = 50
[socket.3]
load = "master.bin"
bad_blocks = [120, 160]
)");
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("readback");
    EXPECT_EQ(r["scheme"]["name"], "BBM_ReadBack");
    EXPECT_EQ(r["sockets"][2]["verdict"], "pass");
    std::vector<std::uint8_t> expected(device.begin() + std::ptrdiff_t(100) * kBlockBytes,
                                       device.begin() + std::ptrdiff_t(150) * kBlockBytes);
    std::fill_n(expected.begin() + std::ptrdiff_t(20) * kBlockBytes, kBlockBytes, 0xFF);
    const std::string got = FileText(dir / "readback" / "readback.bin");
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == std::string(expected.begin(), expected.end()));
    // The notices reached the event log in lines of at most 85 characters.
    const std::string log = FileText(dir / "readback" / "event.log");
    EXPECT_NE(log.find("#100th ~ #149th blocks of the chip will located from 0th ~ #49th blocks"), std::string::npos);
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 85u) << line;
}
