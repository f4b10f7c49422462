// Whole jobs through the nandjob command with the GBBM2 schemes on this
// device: "Samsung GBBM2_UPCB" writes its three control blocks per socket
// and places the data blocks at their replacements (every dump compared byte
// for byte with a device built by hand); "Samsung GBBM2" refuses the device
// at power-up and leaves every device as it was.
#include <string>
#include <utility>
#include <vector>

#include "gbbm_job_pages.h"

using namespace schemejob;
using namespace gbbmjob;

namespace {

constexpr std::uint32_t kImageBlocks = 12;
// Areas: locked 0-3, unlocked 4-7, RBA 8-2047; D = 2048 - 0 - 2040 = 8 data
// blocks, then the control blocks as logical blocks 8, 9, 10.
constexpr std::uint32_t kRbaStart = 8, kDataBlocks = 8;

const char* const kSettings = R"(
"Unlocked area: Start block" = 4
"RBA area: Start block" = 8
"RBA area: Number of blocks" = 2040
"UBA area: Start block" = 0
"OS: Start block" = 0
"OS: Number of blocks" = 8
"LPCB location in image file" = 1
)";

// Sectors 0-1 and spare groups 0-1: the header's first sector and group,
// twice; the rest of the page is the image page's.
Bytes HeaderOver(const Bytes& header, const std::uint8_t* image) {
    Bytes out(image, image + kPageBytes);
    for (std::uint32_t s = 0; s < 2; ++s) {
        std::copy(header.begin(), header.begin() + 512, out.begin() + 512 * s);
        std::copy(header.begin() + kMainBytes, header.begin() + kMainBytes + 16, out.begin() + kMainBytes + 16 * s);
    }
    return out;
}
// The map's first sector twice, two 0xFF sectors opening with its signature,
// its first spare group in all four groups, 0xFF elsewhere.
Bytes MapComposite(const Bytes& map) {
    Bytes out(kPageBytes, 0xFF);
    for (std::uint32_t s = 0; s < 4; ++s) {
        std::copy(map.begin(), map.begin() + (s < 2 ? 512 : 4), out.begin() + 512 * s);
        std::copy(map.begin() + kMainBytes, map.begin() + kMainBytes + 16, out.begin() + kMainBytes + 16 * s);
    }
    return out;
}

struct SocketCase {
    std::vector<std::uint32_t> bad;
    std::uint32_t upcb1, upcb2, lpcb;
    std::vector<std::uint32_t> dataBlocks;  // physical block of logical 0 .. 7
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ubmp, lbmp;
};

// Sockets 1-4.
const SocketCase kSockets[4] = {
    {{2, 5, 2047}, 8, 9, 2046, {0, 1, 2045, 3, 4, 10, 6, 7}, {{5, 10}}, {{2, 2045}}},
    {{}, 8, 9, 2047, {0, 1, 2, 3, 4, 5, 6, 7}, {}, {}},
    {{3, 6, 8}, 9, 10, 2047, {0, 1, 2, 2046, 4, 5, 11, 7}, {{6, 11}}, {{3, 2046}}},
    {{1, 2, 7, 9, 2046}, 8, 10, 2047, {0, 2045, 2044, 3, 4, 5, 6, 11}, {{7, 11}}, {{1, 2045}, {2, 2044}}},
};

class Gbbm2Job : public NandjobRun {};

}  // namespace

// Four sockets with their own bad blocks: each socket's UPCB#1 and UPCB#2
// carry the ULOCKPCH header over the image's pages of logical blocks 8 and 9
// (UPCB#2 naming UPCB#1) and the UBMP; the LPCB carries the LOCKPCHD header
// over the device image's last block (past the file: erased) and the LBMP;
// the data blocks sit at their replacements; every other block is erased.
TEST_F(Gbbm2Job, UpcbControlBlocksAndReplacementsOnFourSockets) {
    const Bytes image = MakeImage(kImageBlocks, 77);
    WriteFile(dir / "img.bin", image);
    const int status = Run("upcb", std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify", "read"]
[settings]
"Bad block handling type" = 0x1c
)") + kSettings + SocketBadBlocksToml({kSockets[0].bad, kSockets[1].bad, kSockets[2].bad, kSockets[3].bad}));
    ASSERT_EQ(status, sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("upcb");
    EXPECT_EQ(r["scheme"]["name"], "Samsung GBBM2_UPCB");
    EXPECT_NE(FileText(dir / "upcb" / "event.log").find("m_LPCB_Location=1, Last block of device image"),
              std::string::npos);

    const Bytes erasedPage(kPageBytes, 0xFF);
    auto imagePage = [&](std::uint32_t log, std::uint32_t page) {
        return image.data() + (size_t(log) * kGeo.pagesPerBlock + page) * kPageBytes;
    };
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketCase& c = kSockets[s - 1];
        RefDevice rd(c.bad);
        sim::NandDevice& ref = rd.dev;
        for (std::uint32_t log = 0; log < kDataBlocks; ++log)
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
                ref.WritePageRaw(c.dataBlocks[log], p, imagePage(log, p));

        const Bytes unlocked = Header("ULOCKPCH", c.upcb2), locked = Header("LOCKPCHD", c.lpcb);
        Bytes second = HeaderOver(unlocked, imagePage(kDataBlocks + 1, 0));
        for (size_t at : {size_t(10), size_t(522)}) {  // UPCB#1, high byte first on this bus
            second[at] = std::uint8_t(c.upcb1 >> 8);
            second[at + 1] = std::uint8_t(c.upcb1);
        }
        ref.WritePageRaw(c.upcb1, 0, HeaderOver(unlocked, imagePage(kDataBlocks, 0)).data());
        ref.WritePageRaw(c.upcb1, 1, MapComposite(Map(c.ubmp, kRbaStart)).data());
        ref.WritePageRaw(c.upcb2, 0, second.data());
        ref.WritePageRaw(c.upcb2, 1, MapComposite(Map(c.ubmp, kRbaStart)).data());
        ref.WritePageRaw(c.lpcb, 0, HeaderOver(locked, erasedPage.data()).data());
        ref.WritePageRaw(c.lpcb, 1, MapComposite(Map(c.lbmp, kRbaStart)).data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("upcb", s), ref));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
    }

    // The read range holds the control blocks: UPCB#1 and UPCB#2 come back
    // in place; the LPCB's pages are read into the scheme's own page (its
    // image page lies in the last device block), so they are not stored.
    const std::string back = FileText(dir / "upcb" / "readback.bin");
    ASSERT_EQ(back.size(), size_t(kImageBlocks) * kBlockBytes);
    const auto at = [&](std::uint32_t log, std::uint32_t page) {
        return back.substr((size_t(log) * kGeo.pagesPerBlock + page) * kPageBytes, kPageBytes);
    };
    const auto bytes = [](const std::uint8_t* p, size_t n) { return std::string(p, p + n); };
    EXPECT_TRUE(back.substr(0, size_t(kDataBlocks) * kBlockBytes) ==
                bytes(image.data(), size_t(kDataBlocks) * kBlockBytes));
    for (std::uint32_t log : {kDataBlocks, kDataBlocks + 1}) {
        const std::string page0 = at(log, 0), page1 = at(log, 1);
        EXPECT_EQ(page0.substr(0, 8), "LUCOPKHC") << log;  // "ULOCKPCH", pairs exchanged
        EXPECT_EQ(page0.substr(1024, 1024), bytes(imagePage(log, 0) + 1024, 1024)) << log;
        EXPECT_EQ(page1.substr(0, 4), std::string("\xFC\xFE\x00\x01", 4)) << log;
    }
    EXPECT_EQ(back.substr(size_t(kDataBlocks + 2) * kBlockBytes), std::string(size_t(2) * kBlockBytes, '\xFF'));
}

// "Samsung GBBM2" has no pages for 2048 main words: power-up stops with 552
// before anything is erased or programmed, and every device keeps its data.
TEST_F(Gbbm2Job, Gbbm2RefusesThisDeviceAtPowerUpWithNothingWritten) {
    WriteFile(dir / "img.bin", MakeImage(kImageBlocks, 77));
    const std::vector<std::uint32_t> bad[4] = {{3}, {}, {5, 6}, {1}};
    std::string before[4];
    for (int s = 1; s <= 4; ++s) {
        const Bytes old = MakeImage(std::uint32_t(s), std::uint32_t(s));  // s blocks of old data
        WriteFile(dir / ("old" + std::to_string(s) + ".bin"), old);
        sim::NandDevice ref(kGeo);
        ref.Load(old);
        ref.Faults().factoryBad.insert(bad[s - 1].begin(), bad[s - 1].end());
        ref.ApplyFactoryMarks();
        before[s - 1] = Dump(ref);
    }
    const int status = Run("gbbm2", std::string(R"(
image = "img.bin"
operations = ["erase", "program", "verify"]
[settings]
"Bad block handling type" = 0x21
)") + kSettings + SocketBadBlocksToml(bad, true));
    ASSERT_EQ(status, sim::kExitStopped) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("gbbm2");
    EXPECT_EQ(r["scheme"]["name"], "Samsung GBBM2");
    EXPECT_EQ(r["host_error"]["code"], 552);
    EXPECT_EQ(r["host_error"]["message"], "Under development.");
    EXPECT_TRUE(r["operations"].empty());
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(SocketDump("gbbm2", s) == before[s - 1]) << "socket " << s;
}
