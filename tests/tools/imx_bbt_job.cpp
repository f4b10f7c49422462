// Whole jobs through the nandjob command with the two IMX table schemes on
// four sockets with different bad blocks: each socket's dump compared byte
// for byte with a device written by an independent model (the skip
// placement of the first partition, the table pages at the top of the last
// one); a program failure at block 0 after the table block was written; a
// second job on the first one's dumps finding the bad blocks in the tables.
#include <array>
#include <fstream>

#include "ImxBbtModel.h"
#include "mpf_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 40, kLast = 2047;
const std::vector<Partition> kDataPartition = {{0, 0, 29, 24}};

using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;  // [socket - 1], ascending

std::string JobText(std::uint32_t scheme, const std::vector<Partition>& parts, const std::string& extraSettings,
                    const std::array<std::string, 4>& socketKeys) {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\nwindow_blocks = 8\n"
      << "[settings]\n\"Bad block handling type\" = " << scheme << "\n"
      << PartitionSettingsText(parts) << extraSettings;
    for (int s = 1; s <= 4; ++s) t << "[socket." << s << "]\n" << socketKeys[s - 1];
    return t.str();
}

std::array<std::string, 4> FactoryBad(const BadBlocks& bad) {
    std::array<std::string, 4> keys;
    for (int s = 0; s < 4; ++s) {
        std::ostringstream t;
        t << "bad_blocks = [";
        for (size_t i = 0; i < bad[s].size(); ++i) t << (i ? ", " : "") << bad[s][i];
        t << "]\n";
        keys[s] = t.str();
    }
    return keys;
}

std::set<std::uint32_t> AsSet(const std::vector<std::uint32_t>& v) { return {v.begin(), v.end()}; }

// Two files with the same bytes, read a page at a time.
::testing::AssertionResult SameFile(const fs::path& a, const fs::path& b) {
    if (fs::file_size(a) != fs::file_size(b)) return ::testing::AssertionFailure() << "sizes differ";
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> x(kPageBytes), y(kPageBytes);
    for (std::uintmax_t at = 0; fa.read(x.data(), kPageBytes) && fb.read(y.data(), kPageBytes); at += kPageBytes)
        if (x != y) return ::testing::AssertionFailure() << "page at byte " << at << " differs";
    return ::testing::AssertionSuccess();
}

std::vector<std::uint8_t> DumpPage(const fs::path& file, std::uint32_t block, std::uint32_t page) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(std::streamoff((std::uint64_t(block) * kGeo.pagesPerBlock + page) * kPageBytes));
    std::vector<std::uint8_t> p(kPageBytes);
    in.read(reinterpret_cast<char*>(p.data()), kPageBytes);
    return p;
}

// "Generic MPF NFC BBT ECC" with its tables written: the last partition's top
// two blocks hold them. Socket 3 has both bad: its main table moves to 2045
// and it has no mirror.
class Imx35Job : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 31);
        WriteFile(dir / "img.bin", image);
    }
    std::string Text(const std::string& extra, const std::array<std::string, 4>& keys) {
        return JobText(0xdc, parts, "\"BBT Enabled\" = 0\n\"Debug Messages in Eventlog\" = 0\n" + extra, keys);
    }
    void Expect(RefDevice& ref) {
        PlacePartitions(ref, image, kDataPartition);
        std::uint32_t main = kLast;
        while (ref.badSet.count(main)) --main;
        const auto put = [&](std::uint32_t block, bool mirror) {
            const auto page = imxbbt::Imx35TablePage(kPageBytes, ref.badSet, mirror, true);
            ref.dev.WritePageRaw(block, 0, page.data());
        };
        put(main, false);
        if (!ref.badSet.count(kLast - 1)) put(kLast - 1, true);
    }

    const std::vector<Partition> parts = {kDataPartition[0], {1, 2040, kLast, 2}};
    const BadBlocks bad = {{{5}, {}, {17, 2046, 2047}, {12, 2041}}};
    std::vector<std::uint8_t> image;
};

TEST_F(Imx35Job, TablesOnEverySocketAndASecondJobFromThem) {
    ASSERT_EQ(Run("first", Text("", FactoryBad(bad))), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("first");
    EXPECT_EQ(r["scheme"]["id"], 0xdc);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        RefDevice ref(bad[s - 1]);
        Expect(ref);
        EXPECT_TRUE(DumpMatches(SocketDumpFile("first", s), ref.dev));
    }
    EXPECT_NE(FileText(dir / "first" / "event.log").find("Mapped socket: 3  BB/PP-table blocks to: 2045 "),
              std::string::npos);

    // The devices as the first job left them, no factory bad blocks given.
    std::array<std::string, 4> loads;
    for (int s = 1; s <= 4; ++s) {
        fs::rename(SocketDumpFile("first", s), dir / ("first-" + std::to_string(s) + ".bin"));
        loads[s - 1] = "load = \"first-" + std::to_string(s) + ".bin\"\n";
    }
    ASSERT_EQ(Run("again", Text("\"bad block detection\" = 1\n", loads)), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const nlohmann::json again = Report("again");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(again["sockets"][s - 1]["bad_blocks"], nlohmann::json(bad[s - 1]));
        EXPECT_TRUE(SameFile(SocketDumpFile("again", s), dir / ("first-" + std::to_string(s) + ".bin")));
    }
    EXPECT_NE(FileText(dir / "again" / "console.log").find("BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE"),
              std::string::npos);
}

// Block 0 of socket 2 fails: its table block was programmed before the image.
TEST_F(Imx35Job, ProgramFailureAtBlockZeroLeavesTheTableBlockProgrammed) {
    std::array<std::string, 4> keys = FactoryBad(bad);
    keys[1] += "program_fail = [[0, 0]]\n";
    ASSERT_EQ(Run("fail", Text("", keys)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("fail");
    EXPECT_EQ(r["sockets"][1]["verdict"], "fail");
    ASSERT_FALSE(r["sockets"][1]["failures"].empty());
    EXPECT_EQ(r["sockets"][1]["failures"][0]["operation"], int(PROGRAM));
    EXPECT_EQ(r["sockets"][1]["failures"][0]["block"], 0);
    EXPECT_EQ(DumpPage(SocketDumpFile("fail", 2), kLast, 0), imxbbt::Imx35TablePage(kPageBytes, {}, false, true));
    for (int s : {1, 3, 4}) EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass") << s;
}

// "Generic MPF NFC_IMX_ECC & BBT": the last partition's blocks hold the
// image, the last one's page 0 the socket's table on the image's template.
TEST_F(NandjobRun, ImxEccTableOnTheTemplateOfEverySocket) {
    const std::vector<Partition> parts = {kDataPartition[0], {1, 2040, kLast, 8}};
    const BadBlocks bad = {{{5}, {}, {2, 17}, {12, 20, 21}}};
    // The image reaches the device's top: its first blocks and the last
    // partition's written, the space between left as a hole.
    const std::vector<std::uint8_t> low = MakeImage(kImageBlocks, 41);
    std::vector<std::uint8_t> top = MakeImage(8, 42);
    const size_t templateAt = size_t(7) * kBlockBytes;
    std::copy(imxbbt::kSignature.begin(), imxbbt::kSignature.end(), top.begin() + std::ptrdiff_t(templateAt));
    {
        std::ofstream f(dir / "img.bin", std::ios::binary);
        f.write(reinterpret_cast<const char*>(low.data()), std::streamsize(low.size()));
        f.seekp(std::streamoff(std::uint64_t(2040) * kBlockBytes));
        f.write(reinterpret_cast<const char*>(top.data()), std::streamsize(top.size()));
    }
    ASSERT_EQ(Run("imx", JobText(0xad, parts, "", FactoryBad(bad))), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("imx");
    EXPECT_EQ(r["scheme"]["id"], 0xad);
    const std::vector<std::uint8_t> tmpl(top.begin() + std::ptrdiff_t(templateAt),
                                         top.begin() + std::ptrdiff_t(templateAt + kPageBytes));
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][s - 1]["verdict"], "pass");
        RefDevice ref(bad[s - 1]);
        PlacePartitions(ref, low, kDataPartition);
        for (std::uint32_t b = 0; b < 8; ++b) ref.WriteBlock(2040 + b, top.data() + size_t(b) * kBlockBytes, kPageBytes);
        const auto page = imxbbt::Mx31TablePage(tmpl, AsSet(bad[s - 1]), kGeo.mainWords / 4, true);
        ref.dev.WritePageRaw(kLast, 0, page.data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("imx", s), ref.dev));
    }
    EXPECT_NE(FileText(dir / "imx" / "event.log").find("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 2047 "),
              std::string::npos);
}

}  // namespace
