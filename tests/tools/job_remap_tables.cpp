// Whole jobs through the nandjob command with the schemes that keep a remap
// table beside the image on this device: "File System style" (the map over
// block 0 page 0, listed blocks at their replacements from the top
// "BB: max allowed" blocks, with and without the host swapping bytes, a
// socket with a bad block 0 rejected) and "Samsung Windows CE style" (per
// socket the BBFI block with the image's first page and the table pages,
// every data block shifted one page). Each dump is compared byte for byte
// with a device built by hand.
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HammingModel.h"
#include "gbbm_job_pages.h"

using namespace schemejob;
using gbbmjob::PairsExchanged;
using gbbmjob::PutLe16;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kImageBlocks = 10;

class RemapJob : public NandjobRun {
protected:
    const std::uint8_t* ImagePage(std::uint32_t globalPage) const {
        return image.data() + size_t(globalPage) * kPageBytes;
    }
    Bytes ImagePageBytes(std::uint32_t globalPage) const {
        return Bytes(ImagePage(globalPage), ImagePage(globalPage) + kPageBytes);
    }
    void MakeJobImage(std::uint32_t seed) {
        image = MakeImage(kImageBlocks, seed);
        // A spare area of its own on the image's first page (word 0 left
        // erased: it is where a bad block mark would be).
        for (std::uint32_t k = 2; k < kPageBytes - kMainBytes; ++k) image[kMainBytes + k] = std::uint8_t(0x40 + k);
        WriteFile(dir / "img.bin", image);
    }
    Bytes image;
};

// ---- File System style ----

// The top 2036 blocks are the reserve: it starts at block 12.
constexpr std::uint32_t kFsReserveStart = 12;

const std::vector<std::uint32_t> kFsBad[4] = {{3, 7}, {}, {2, 12, 13}, {0, 5}};

std::string FsJob(bool byteSwap) {
    return std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
window_blocks = 4
)") + (byteSwap ? "byte_swap = true\n" : "") +
           R"([settings]
"Bad block handling type" = 0x0b
"BB: max allowed" = 2036
)" + SocketBadBlocksToml(kFsBad);
}

// An ascending list's entries take the unlisted blocks from the reserve's
// start upward, in list order.
std::vector<std::pair<std::uint32_t, std::uint32_t>> FsEntries(const std::vector<std::uint32_t>& bad) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    std::uint32_t candidate = kFsReserveStart;
    for (std::uint32_t b : bad) {
        while (std::find(bad.begin(), bad.end(), candidate) != bad.end()) ++candidate;
        out.push_back({b, candidate++});
    }
    return out;
}

// Socket s's device: image blocks at their places or replacements, block 0
// page 0 the image's first 8 bytes, the entries (each field high byte first
// on the device) and 0xFF. With the host swapping, every image word reaches
// the device with its bytes exchanged; the entries read the same.
void FsWrite(RefDevice& rd, const Bytes& image, const std::vector<std::uint32_t>& bad, bool byteSwap) {
    const auto entries = FsEntries(bad);
    std::map<std::uint32_t, std::uint32_t> repl(entries.begin(), entries.end());
    for (std::uint32_t log = 0; log < kImageBlocks; ++log) {
        const std::uint32_t phys = repl.count(log) ? repl[log] : log;
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
            const std::uint8_t* src = image.data() + (size_t(log) * kGeo.pagesPerBlock + p) * kPageBytes;
            Bytes page(src, src + kPageBytes);
            if (byteSwap) page = PairsExchanged(std::move(page));
            if (log == 0 && p == 0) {
                std::fill(page.begin() + 8, page.end(), 0xFF);
                for (size_t k = 0; k < entries.size(); ++k)
                    for (auto [at, v] : {std::pair{8 + 4 * k, entries[k].first}, {10 + 4 * k, entries[k].second}}) {
                        page[at] = std::uint8_t(v >> 8);
                        page[at + 1] = std::uint8_t(v);
                    }
            }
            rd.dev.WritePageRaw(phys, p, page.data());
        }
    }
}

// ---- Samsung Windows CE style ----

// 2040 bad blocks at most: logical blocks 0-6 carry data, logical 7 is the
// BBFI block.
constexpr std::uint32_t kCeDataBlocks = 7;

struct CeSocket {
    std::vector<std::uint32_t> bad;
    std::uint32_t bbfi, count;
    std::map<std::uint32_t, std::uint32_t> entries;  // listed block -> replacement
};

// Sockets 1-4; the count takes a listed top block twice.
const CeSocket kCeSockets[4] = {
    {{3}, 2047, 1, {{3, 2046}}},
    {{}, 2047, 0, {}},
    {{5, 2047}, 2046, 3, {{5, 2045}, {2047, 2044}}},
    {{1, 6, 2045, 2047}, 2046, 6, {{1, 2044}, {6, 2043}, {2045, 2042}, {2047, 2041}}},
};

// Table pages 0 and 1 of a socket: word 0 the count, then one word per
// block (0xFFFF good), low byte first; page 0 holds blocks 0-2046 and gets
// the image's first spare with the code of its first sector at bytes 8-10,
// page 1 holds block 2047 with an erased spare.
std::pair<Bytes, Bytes> CeTablePages(const CeSocket& c, const Bytes& firstImagePage) {
    Bytes page0(kPageBytes, 0xFF), page1(kPageBytes, 0xFF);
    PutLe16(page0, 0, c.count);
    for (const auto& [b, r] : c.entries) {
        if (b < kGeo.mainWords - 1)
            PutLe16(page0, 2 * (1 + b), r);
        else
            PutLe16(page1, 2 * (b + 1 - kGeo.mainWords), r);
    }
    std::copy(firstImagePage.begin() + kMainBytes, firstImagePage.end(), page0.begin() + kMainBytes);
    const auto code = testsupport::ModelMakeEcc512(page0.data());
    std::copy(code.begin(), code.end(), page0.begin() + kMainBytes + 8);
    return {page0, page1};
}

}  // namespace

// Three sockets get their maps and replacements (one lists two blocks of the
// reserve, which get replacements of their own); the fourth has a bad block
// 0 and is rejected twice, its device untouched. The same job with the host
// swapping bytes leaves the same maps.
TEST_F(RemapJob, FileSystemStyleMapsAndReplacements) {
    MakeJobImage(41);
    for (bool byteSwap : {false, true}) {
        SCOPED_TRACE(byteSwap ? "host swaps" : "scheme orders");
        const std::string name = byteSwap ? "fs_swap" : "fs";
        const int status = Run(name, FsJob(byteSwap));
        ASSERT_EQ(status, sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
        const nlohmann::json r = Report(name);
        EXPECT_EQ(r["scheme"]["name"], "File System style");
        for (int s = 1; s <= 3; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
            RefDevice rd(kFsBad[s - 1]);
            FsWrite(rd, image, kFsBad[s - 1], byteSwap);
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), rd.dev));
        }
        EXPECT_EQ(r["sockets"][3]["verdict"], "fail");
        EXPECT_TRUE(DumpMatches(SocketDumpFile(name, 4), RefDevice(kFsBad[3]).dev));
        const std::string log = FileText(dir / name / "event.log");
        EXPECT_NE(log.find("Block 0 is bad on Skt4\n"), std::string::npos);
        EXPECT_NE(log.find("Block 0 for map table is bad on DUT1.\n"), std::string::npos);
        EXPECT_NE(log.find("m_usRBAStartNo=12, m_usRBABlkAmount=2036\n"), std::string::npos);
    }
}

// An image of 10 blocks on a device of 2048: per socket the BBFI block holds
// the image's first page and the table pages; logical blocks 0-6 hold the
// image from its second page on, at their replacements, the last page of
// each block ending a window fetched from the host; the rest is erased.
TEST_F(RemapJob, WindowsCeStyleBbfiBlocksAndShiftedImage) {
    MakeJobImage(43);
    const std::vector<std::uint32_t> bad[4] = {kCeSockets[0].bad, kCeSockets[1].bad, kCeSockets[2].bad,
                                               kCeSockets[3].bad};
    const int status = Run("wince", std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
window_blocks = 3
[settings]
"Bad block handling type" = 0x10
"BB: max allowed" = 2040
)") + SocketBadBlocksToml(bad));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("wince");
    EXPECT_EQ(r["scheme"]["name"], "Samsung Windows CE style");

    const Bytes first = ImagePageBytes(0);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const CeSocket& c = kCeSockets[s - 1];
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        RefDevice rd(c.bad);
        for (std::uint32_t log = 0; log < kCeDataBlocks; ++log) {
            const std::uint32_t phys = c.entries.count(log) ? c.entries.at(log) : log;
            rd.WriteBlock(phys, ImagePage(log * kGeo.pagesPerBlock + 1), kPageBytes);
        }
        const auto [table0, table1] = CeTablePages(c, first);
        rd.dev.WritePageRaw(c.bbfi, 0, first.data());
        rd.dev.WritePageRaw(c.bbfi, 1, table0.data());
        rd.dev.WritePageRaw(c.bbfi, 2, table1.data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("wince", s), rd.dev));
    }
}
