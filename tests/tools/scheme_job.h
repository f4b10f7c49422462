// Whole jobs through the nandjob command for schemes that write their own
// pages: an image maker, a hand-built reference device, the command run in
// a fresh folder, and the dump and report it leaves.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestFiles.h"
#include "sim/host/Report.h"
#include "sim/nand/NandDevice.h"

#ifndef NANDJOB_BIN
#error "NANDJOB_BIN must name the built nandjob command"
#endif

namespace schemejob {

namespace fs = std::filesystem;
using testsupport::FileText;

inline const sim::NandGeometry kGeo{};
inline const std::uint32_t kPageBytes = kGeo.PageBytes(), kBlockBytes = kGeo.BlockBytes();
inline const std::uint32_t kMainBytes = kGeo.mainWords * 2;

// Random main areas, erased spare areas (no page looks like a bad block mark).
inline std::vector<std::uint8_t> MakeImage(std::uint32_t blocks, std::uint32_t seed) {
    std::vector<std::uint8_t> img(size_t(blocks) * kBlockBytes, 0xFF);
    std::uint32_t s = seed;
    for (size_t page = 0; page < img.size() / kPageBytes; ++page)
        for (std::uint32_t i = 0; i < kMainBytes; ++i) {
            s = s * 1103515245u + 12345u;
            img[page * kPageBytes + i] = std::uint8_t(s >> 16);
        }
    return img;
}

inline void WriteFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string Dump(const sim::NandDevice& dev) {
    std::ostringstream os;
    sim::WriteDump(dev, sim::DumpRange::Written, os);
    return os.str();
}

// The dump file holds exactly what the device's written range dumps to;
// compared page by page, as a dump reaching the device's top is 270 MiB.
inline ::testing::AssertionResult DumpMatches(const fs::path& file, const sim::NandDevice& dev) {
    std::uint32_t blocks = kGeo.blocks;
    while (blocks > 0 && dev.BlockErased(blocks - 1)) --blocks;
    if (fs::file_size(file) != std::uintmax_t(blocks) * kBlockBytes)
        return ::testing::AssertionFailure() << "dump of " << fs::file_size(file) << " bytes, " << blocks
                                             << " blocks expected";
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> got(kPageBytes);
    const std::vector<std::uint8_t> erased(kPageBytes, 0xFF);
    for (std::uint32_t b = 0; b < blocks; ++b)
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
            in.read(reinterpret_cast<char*>(got.data()), std::streamsize(kPageBytes));
            if (got != (dev.BlockErased(b) ? erased : dev.ReadPageRaw(b, p)))
                return ::testing::AssertionFailure() << "block " << b << " page " << p << " differs";
        }
    return ::testing::AssertionSuccess();
}

// A TOML list of block numbers.
inline std::string BlocksToml(const std::vector<std::uint32_t>& blocks) {
    std::string s = "[";
    for (size_t k = 0; k < blocks.size(); ++k) s += (k ? ", " : "") + std::to_string(blocks[k]);
    return s + "]";
}

// The tables of sockets 1-4 with their bad blocks, and with load each
// socket's device file old<s>.bin.
inline std::string SocketBadBlocksToml(const std::vector<std::uint32_t> (&bad)[4], bool load = false) {
    std::string s;
    for (int k = 0; k < 4; ++k)
        s += "[socket." + std::to_string(k + 1) + "]\nbad_blocks = " + BlocksToml(bad[k]) + "\n" +
             (load ? "load = \"old" + std::to_string(k + 1) + ".bin\"\n" : "");
    return s;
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
    std::uint32_t GoodFromTop(std::uint32_t n) const {  // the n-th good block down from the last, from 0
        std::uint32_t b = kGeo.blocks - 1;
        for (;; --b)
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
    void SetUp() override { dir = testsupport::FreshTestDir("schemejobs"); }
    void TearDown() override { fs::remove_all(dir); }

    // Runs "nandjob run <name>.toml --out <name> --quiet" in dir; the exit status.
    int Run(const std::string& name, const std::string& text) {
        std::ofstream(dir / (name + ".toml")) << text;
        const std::string cmd = std::string("cd '") + dir.string() + "' && '" + NANDJOB_BIN + "' run " + name +
                                ".toml --out " + name + " --quiet >stdout.txt 2>stderr.txt";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path SocketDumpFile(const std::string& name, int s) {
        return dir / name / ("socket-" + std::to_string(s) + ".bin");
    }
    std::string SocketDump(const std::string& name, int s) { return FileText(SocketDumpFile(name, s)); }
    nlohmann::json Report(const std::string& name) {
        return nlohmann::json::parse(std::ifstream(dir / name / "report.json"));
    }

    fs::path dir;
};

}  // namespace schemejob
