// Whole jobs through the nandjob command with the GBBM v2.2 schemes of the
// VXN image format on this device: four sockets with their own bad blocks,
// each dump compared byte for byte with a device built by hand (the six
// control blocks, the data blocks at their replacements, the rest erased);
// ZORV gives the same dumps; a work space short of the control pages stops
// the job before anything is written.
#include <string>
#include <utility>
#include <vector>

#include "HammingModel.h"
#include "gbbm_job_pages.h"

using namespace schemejob;
using namespace gbbmjob;

namespace {

constexpr std::uint32_t kImageBlocks = 14;
// Areas: locked 0-3, unlocked 4-7, RBA 8-2047; D = 2048 - 0 - 2040 = 8 data
// blocks, then the six control blocks as logical blocks 8 to 13.
constexpr std::uint32_t kRbaStart = 8, kDataBlocks = 8;
constexpr std::uint32_t kKindPagesBytes = 28 * 4224;

const char* const kSettings = R"(
"Unlocked area: Start block" = 4
"RBA area: Start block" = 8
"RBA area: Number of blocks" = 2040
"UBA area: Start block" = 0
"NumOfPartEntry" = 2
"Partition 1 ID" = 0x10
"Partition 1 Attribute" = 1
"Partition 1 Start" = 0
"Partition 1 Length" = 8
"Partition 2 ID" = 0x21
"Partition 2 Attribute" = 2
"Partition 2 Start" = 8
"Partition 2 Length" = 2000
"EULQID" = 0x11223344
"EULQSize" = 0x800
"EULQInf1" = "first text"
"EULQInf2" = "second text"
)";

Bytes PartitionTable() {
    Bytes p(kPageBytes, 0xFF);
    std::copy_n("XSRPARTI", 8, p.begin());
    const std::uint32_t words[] = {0x00011000, 2, 0x10, 1, 0, 8, 0x21, 2, 8, 2000};
    for (size_t k = 0; k < std::size(words); ++k) PutLe32(p, 8 + 4 * k, words[k]);
    return WithLargeSpare(std::move(p));
}
Bytes EulqPage() {
    Bytes p(kPageBytes, 0xFF);
    PutLe32(p, 0, 0x11223344);
    PutLe32(p, 4, 0x800);
    const std::string one = "first text", two = "second text";
    std::copy(one.c_str(), one.c_str() + one.size() + 1, p.begin() + 8);
    std::copy(two.c_str(), two.c_str() + two.size() + 1, p.begin() + 260);
    return WithLargeSpare(std::move(p));
}
// Four sectors from {page, sector}, each with the page's first spare group
// and the inverted Hamming code of the sector in its bytes 8-10; the rest of
// the page 0xFF.
Bytes Composite(const std::vector<std::pair<const Bytes*, std::uint32_t>>& sectors) {
    Bytes out(kPageBytes, 0xFF);
    for (std::uint32_t s = 0; s < 4; ++s) {
        const Bytes& from = *sectors[s].first;
        std::copy_n(from.begin() + 512 * sectors[s].second, 512, out.begin() + 512 * s);
        std::copy_n(from.begin() + kMainBytes, 16, out.begin() + kMainBytes + 16 * s);
        const auto ecc = testsupport::ModelEccGen3(out.data() + 512 * s, true);
        std::copy(ecc.begin(), ecc.end(), out.begin() + kMainBytes + 16 * s + 8);
    }
    return out;
}

const V22Socket (&kSockets)[4] = kV22Sockets;

std::string JobText(std::uint32_t id, const std::string& extra, bool load = false) {
    return "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\", \"read\"]\n" + extra +
           "[settings]\n\"Bad block handling type\" = " + std::to_string(id) + "\n" + kSettings + SocketsToml(kSockets, load);
}

class Gbbm22Job : public NandjobRun {};

}  // namespace

// Each socket: the UPCB with [K0 K0 K6 K6] and the UBMP's first two sectors
// in page 1, its partner with [K5 K5 K6 K6] and the same map page, the LPCB
// with [K2 K2 K1 K1] and the LBMP, blank blocks and the LPCB partner 0xFF,
// the data blocks at their replacements; the read covers the data blocks.
// ZORV's job gives the same dumps.
TEST_F(Gbbm22Job, VxnAndZorvOnFourSocketsByteForByte) {
    const Bytes image = MakeImage(kImageBlocks, 91);
    WriteFile(dir / "img.bin", image);
    const struct {
        const char* name;
        std::uint32_t id;
        const char* display;
    } jobs[] = {{"vxn", 0x5f, "GBBM v2.2 for VXN Image Format"}, {"zorv", 0x70, "ZORV GBBM v2.2"}};
    const Bytes table = PartitionTable(), eulq = EulqPage();
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        ASSERT_EQ(Run(job.name, JobText(job.id, "")), sim::kExitPass) << FileText(dir / "stderr.txt");
        const nlohmann::json r = Report(job.name);
        EXPECT_EQ(r["scheme"]["name"], job.display);
        const std::string console = FileText(dir / job.name / "console.log");
        EXPECT_NE(console.find(" m_first_UPCB_blk[3] = 10 m_first_LPCB_blk[3] = 2046\n"), std::string::npos);

        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const V22Socket& c = kSockets[s - 1];
            RefDevice rd(c.bad);
            for (std::uint32_t log = 0; log < kDataBlocks; ++log)
                rd.WriteBlock(c.dataBlocks[log], image.data() + size_t(log) * kBlockBytes, kPageBytes);
            const Bytes k0 = Header("ULOCKPCH", c.upcbPartner), k5 = Header("ULOCKPCH", c.upcb);
            const Bytes k2 = Header("LOCKPCHD", c.lpcbPartner);
            const Bytes k3 = Map(c.ubmp, kRbaStart, 4), k4 = Map(c.lbmp, kRbaStart, 4);
            const Bytes ubmpPage = Composite({{&k3, 0}, {&k3, 0}, {&k3, 1}, {&k3, 1}});
            rd.dev.WritePageRaw(c.upcb, 0, Composite({{&k0, 0}, {&k0, 0}, {&eulq, 0}, {&eulq, 0}}).data());
            rd.dev.WritePageRaw(c.upcb, 1, ubmpPage.data());
            rd.dev.WritePageRaw(c.upcbPartner, 0, Composite({{&k5, 0}, {&k5, 0}, {&eulq, 0}, {&eulq, 0}}).data());
            rd.dev.WritePageRaw(c.upcbPartner, 1, ubmpPage.data());
            rd.dev.WritePageRaw(c.lpcb, 0, Composite({{&k2, 0}, {&k2, 0}, {&table, 0}, {&table, 0}}).data());
            rd.dev.WritePageRaw(c.lpcb, 1, Composite({{&k4, 0}, {&k4, 0}, {&k4, 1}, {&k4, 1}}).data());
            EXPECT_TRUE(DumpMatches(SocketDumpFile(job.name, s), rd.dev));
            EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        }
        // Reads cover the data blocks only.
        const std::string back = FileText(dir / job.name / "readback.bin");
        ASSERT_GE(back.size(), size_t(kDataBlocks) * kBlockBytes);
        EXPECT_TRUE(back.substr(0, size_t(kDataBlocks) * kBlockBytes) ==
                    std::string(image.begin(), image.begin() + std::ptrdiff_t(kDataBlocks) * kBlockBytes));
        EXPECT_TRUE(back.substr(size_t(kDataBlocks) * kBlockBytes) ==
                    std::string(back.size() - size_t(kDataBlocks) * kBlockBytes, '\xFF'));
    }
}

// A work space one byte short of the 28 kind pages: Initialize stops with
// 545 (exit status 2) before anything is erased or programmed; with exactly
// 28 pages the job runs.
TEST_F(Gbbm22Job, ShortWorkSpaceStopsBeforeAnythingIsWritten) {
    WriteFile(dir / "img.bin", MakeImage(kImageBlocks, 91));
    std::string before[4];
    for (int s = 1; s <= 4; ++s) {
        const Bytes old = MakeImage(std::uint32_t(s), std::uint32_t(s) + 40);
        WriteFile(dir / ("old" + std::to_string(s) + ".bin"), old);
        sim::NandDevice ref(kGeo);
        ref.Load(old);
        ref.Faults().factoryBad.insert(kSockets[s - 1].bad.begin(), kSockets[s - 1].bad.end());
        ref.ApplyFactoryMarks();
        before[s - 1] = Dump(ref);
    }
    const std::string shortSpace = "workspace_bytes = " + std::to_string(kKindPagesBytes - 1) + "\n";
    ASSERT_EQ(Run("short", JobText(0x5f, shortSpace, true)), sim::kExitStopped) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("short");
    EXPECT_EQ(r["host_error"]["code"], 545);
    EXPECT_EQ(r["host_error"]["message"],
              "Work space of 118271 bytes is too small: the control pages need 118272 bytes");
    EXPECT_TRUE(r["operations"].empty());
    for (int s = 1; s <= 4; ++s) EXPECT_TRUE(SocketDump("short", s) == before[s - 1]) << "socket " << s;

    const std::string exact = "workspace_bytes = " + std::to_string(kKindPagesBytes) + "\n";
    EXPECT_EQ(Run("exact", JobText(0x70, exact, true)), sim::kExitPass) << FileText(dir / "stderr.txt");
}
