// Whole jobs through the nandjob command with schemes that write their own
// pages or read devices back: every dump compared byte for byte with a
// device built by hand from the scheme's rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "sim/host/Job.h"
#include "sim/host/Report.h"

#ifndef NANDJOB_BIN
#error "NANDJOB_BIN must name the built nandjob command"
#endif

namespace fs = std::filesystem;
using testsupport::FileText;
using testsupport::FreshTestDir;

namespace {

const sim::NandGeometry kGeo{};
const std::uint32_t kPageBytes = kGeo.PageBytes(), kBlockBytes = kGeo.BlockBytes();
const std::uint32_t kMainBytes = kGeo.mainWords * 2;

// Random main areas, erased spare areas (no page looks like a bad block mark).
std::vector<std::uint8_t> MakeImage(std::uint32_t blocks, std::uint32_t seed) {
    std::vector<std::uint8_t> img(size_t(blocks) * kBlockBytes, 0xFF);
    std::uint32_t s = seed;
    for (size_t page = 0; page < img.size() / kPageBytes; ++page)
        for (std::uint32_t i = 0; i < kMainBytes; ++i) {
            s = s * 1103515245u + 12345u;
            img[page * kPageBytes + i] = std::uint8_t(s >> 16);
        }
    return img;
}

void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string Dump(const sim::NandDevice& dev) {
    std::ostringstream os;
    sim::WriteDump(dev, sim::DumpRange::Written, os);
    return os.str();
}

// A fresh device with these factory bad blocks.
struct RefDevice {
    explicit RefDevice(const std::vector<std::uint32_t>& bad) : dev(kGeo), badSet(bad.begin(), bad.end()) {
        dev.Faults().factoryBad.insert(bad.begin(), bad.end());
        dev.ApplyFactoryMarks();
    }
    std::uint32_t GoodBlock(std::uint32_t n) const {  // the n-th good block, from 0
        std::uint32_t b = 0;
        for (;; ++b)
            if (!badSet.count(b) && n-- == 0) return b;
    }
    void WriteBlock(std::uint32_t block, const std::uint8_t* pages, std::uint32_t pageStride) {
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) dev.WritePageRaw(block, p, pages + size_t(p) * pageStride);
    }
    sim::NandDevice dev;
    std::set<std::uint32_t> badSet;
};

class NandjobRun : public ::testing::Test {
protected:
    void SetUp() override { dir = FreshTestDir("headerjobs"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs "nandjob run <name>.toml --out <name> --quiet" in dir; the exit status.
    int Run(const std::string& name, const std::string& text) {
        std::ofstream(dir / (name + ".toml")) << text;
        const std::string cmd = std::string("cd '") + dir.string() + "' && '" + NANDJOB_BIN + "' run " + name +
                                ".toml --out " + name + " --quiet >stdout.txt 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string SocketDump(const std::string& name, int s) {
        return FileText(dir / name / ("socket-" + std::to_string(s) + ".bin"));
    }
    nlohmann::json Report(const std::string& name) {
        return nlohmann::json::parse(std::ifstream(dir / name / "report.json"));
    }

    fs::path dir;
};

// Mode4 header page of a socket: name, count, its bad blocks, then 0xFF.
std::vector<std::uint8_t> Mode4Header(const std::vector<std::uint32_t>& bad) {
    std::vector<std::uint8_t> page(kPageBytes, 0xFF);
    const std::string name = "NAND128MMODE4";
    std::copy(name.begin(), name.end(), page.begin());
    page[13] = 0x00;
    page[16] = std::uint8_t(bad.size() + 1);
    page[17] = page[18] = 0x00;
    for (size_t k = 0; k < bad.size(); ++k) {
        page[19 + 2 * k] = std::uint8_t(bad[k]);
        page[20 + 2 * k] = std::uint8_t(bad[k] >> 8);
    }
    return page;
}

}  // namespace

// Each socket's own header lands in its first good block, the image from its
// second; the socket with block 0 bad is rejected and left untouched. The
// header's logical block 2007 lies far past the 12-block image.
TEST_F(NandjobRun, Mode4HeaderAndImageOnFourSockets) {
    constexpr std::uint32_t kBlocks = 12;
    const std::vector<std::uint8_t> image = MakeImage(kBlocks, 11);
    WriteFile(dir / "img.bin", image);
    const std::vector<std::uint32_t> bad[4] = {{0}, {1, 4}, {}, {2, 3, 300}};  // sockets 1-4
    const int status = Run("mode4", R"(
image = "img.bin"
operations = ["program", "verify"]
program_blocks = "0-11,2007"
[settings]
"Bad block handling type" = 0x35
[socket.1]
bad_blocks = [0]
[socket.2]
bad_blocks = [1, 4]
[socket.4]
bad_blocks = [2, 3, 300]
)");
    ASSERT_EQ(status, sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("mode4");
    EXPECT_EQ(r["scheme"]["name"], "Drevisk Mode4 style");
    EXPECT_TRUE(r["host_error"].is_null());
    EXPECT_EQ(r["sockets"][0]["verdict"], "fail");
    EXPECT_EQ(r["sockets"][0]["failures"][0]["operation"], 6);
    EXPECT_NE(FileText(dir / "mode4" / "event.log").find("Block 0 is bad on Skt1"), std::string::npos);
    for (int s = 2; s <= 4; ++s) EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass") << s;

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(bad[s - 1]);
        if (s != 1) {
            const std::vector<std::uint8_t> header = Mode4Header(bad[s - 1]);
            ref.WriteBlock(ref.GoodBlock(0), header.data(), 0);
            for (std::uint32_t log = 0; log < kBlocks; ++log)
                ref.WriteBlock(ref.GoodBlock(log + 1), image.data() + size_t(log) * kBlockBytes, kPageBytes);
        }
        EXPECT_TRUE(SocketDump("mode4", s) == Dump(ref.dev));
    }
}
