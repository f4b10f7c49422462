// Whole jobs through the nandjob command with the XSR schemes that read
// their partition sets until the first missing one, on this device: four
// sockets with their own bad blocks, every dump compared byte for byte with
// a device built by hand. "Samsung GBBM2.2 For ULQ File" writes its six
// control blocks with the 4-byte sector code in every kind's spare; "XSR
// with ADI solution" places 4 blocks of boot code by skipping, leaves the
// rest of the boot area erased, writes its control blocks with the 3-byte
// code, and rejects a socket with too many bad blocks in the boot area.
#include <string>
#include <utility>
#include <vector>

#include "HammingModel.h"
#include "gbbm_job_pages.h"

using namespace schemejob;
using namespace gbbmjob;

namespace {

const char* const kPartitionSets = R"(
"Partition 1 ID" = 0x10
"Partition 1 Attribute" = 1
"Partition 1 Start" = 0
"Partition 1 Length" = 8
"Partition 2 ID" = 0x21
"Partition 2 Attribute" = 2
"Partition 2 Start" = 8
"Partition 2 Length" = 2000
"Partition 3 ID" = 0x32
"Partition Table Format start size" = 0
)";

Bytes PartitionTable(std::uint32_t version) {
    Bytes p(kPageBytes, 0xFF);
    std::copy_n("XSRPARTI", 8, p.begin());
    const std::uint32_t words[] = {version, 2, 0x10, 1, 0, 8, 0x21, 2, 8, 2000};
    for (size_t k = 0; k < std::size(words); ++k) PutLe32(p, 8 + 4 * k, words[k]);
    return WithLargeSpare(std::move(p));
}

// A control page (pairs exchanged) with its sector code written into the
// spare as built: the 4-byte code at bytes 8-11, or the 3-byte code of the
// 16-bit bus at bytes 8-10.
Bytes WithCode(const Bytes& page, bool fourBytes) {
    Bytes built = PairsExchanged(page);
    if (fourBytes) {
        const auto c = testsupport::ModelXsrCode4(built.data());
        std::copy(c.begin(), c.end(), built.begin() + kMainBytes + 8);
    } else {
        const auto c = testsupport::ModelXsrCode3(built.data(), 2);
        std::copy(c.begin(), c.end(), built.begin() + kMainBytes + 8);
    }
    return PairsExchanged(std::move(built));
}

// Four sectors, each the first 512 main bytes and 16 spare bytes of its page
// (null: 0xFF); the rest 0xFF. Nothing is computed for a composed page.
Bytes Composite(const std::vector<const Bytes*>& sectors) {
    Bytes out(kPageBytes, 0xFF);
    for (std::uint32_t s = 0; s < 4; ++s) {
        if (!sectors[s]) continue;
        std::copy_n(sectors[s]->begin(), 512, out.begin() + 512 * s);
        std::copy_n(sectors[s]->begin() + kMainBytes, 16, out.begin() + kMainBytes + 16 * s);
    }
    return out;
}
// The map signature alone in a sector, with the map's spare group (ULQ).
Bytes SignatureOf(const Bytes& map) {
    Bytes p(kPageBytes, 0xFF);
    std::copy_n(map.begin(), 4, p.begin());
    std::copy_n(map.begin() + kMainBytes, 16, p.begin() + kMainBytes);
    return p;
}

std::string JobText(std::uint32_t id, const std::string& areas, const std::string& sockets) {
    return "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\", \"read\"]\n"
           "[settings]\n\"Bad block handling type\" = " +
           std::to_string(id) + "\n" + areas + kPartitionSets + sockets;
}

class XsrGuardedJob : public NandjobRun {};

}  // namespace

// ULQ: the v2.2 sockets; the UPCB with [K0 K0 BL BL] and [K3 K3 sig sig],
// the LPCB with [K2 K2 K1 K1] (its header naming the LPCB) and
// [K4 K4 sig sig], every kind's spare with its 4-byte code; the data blocks
// at their replacements; the read covers the control blocks too.
TEST_F(XsrGuardedJob, UlqOnFourSocketsByteForByte) {
    constexpr std::uint32_t kDataBlocks = 8, kRbaStart = 8;
    const Bytes image = MakeImage(14, 57);
    WriteFile(dir / "img.bin", image);
    const std::string areas =
        "\"Unlocked area: Start block\" = 4\n\"RBA area: Start block\" = 8\n\"RBA area: Number of blocks\" = "
        "2040\n\"UBA area: Start block\" = 0\n";
    ASSERT_EQ(Run("ulq", JobText(0x4d, areas, SocketsToml(kV22Sockets, false))), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("ulq");
    EXPECT_EQ(r["scheme"]["name"], "Samsung GBBM2.2 For ULQ File");
    EXPECT_NE(FileText(dir / "ulq" / "console.log").find("m_partition_num = 2\n"), std::string::npos);
    const Bytes table = WithCode(PartitionTable(0x00011000), true);
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const V22Socket& c = kV22Sockets[s - 1];
        RefDevice rd(c.bad);
        for (std::uint32_t log = 0; log < kDataBlocks; ++log)
            rd.WriteBlock(c.dataBlocks[log], image.data() + size_t(log) * kBlockBytes, kPageBytes);
        const Bytes k0 = WithCode(Header("ULOCKPCH", c.upcbPartner), true);
        const Bytes k2 = WithCode(Header("LOCKPCHD", c.lpcb), true);
        const Bytes k3 = WithCode(Map(c.ubmp, kRbaStart), true), k4 = WithCode(Map(c.lbmp, kRbaStart), true);
        const Bytes sig3 = SignatureOf(k3), sig4 = SignatureOf(k4);
        rd.dev.WritePageRaw(c.upcb, 0, Composite({&k0, &k0, nullptr, nullptr}).data());
        rd.dev.WritePageRaw(c.upcb, 1, Composite({&k3, &k3, &sig3, &sig3}).data());
        rd.dev.WritePageRaw(c.lpcb, 0, Composite({&k2, &k2, &table, &table}).data());
        rd.dev.WritePageRaw(c.lpcb, 1, Composite({&k4, &k4, &sig4, &sig4}).data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("ulq", s), rd.dev));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
    }
    // The read covers the data blocks and the six control blocks.
    const std::string back = FileText(dir / "ulq" / "readback.bin");
    ASSERT_GE(back.size(), size_t(kDataBlocks + 6) * kBlockBytes);
    EXPECT_TRUE(back.substr(0, size_t(kDataBlocks) * kBlockBytes) ==
                std::string(image.begin(), image.begin() + std::ptrdiff_t(kDataBlocks) * kBlockBytes));
}

namespace {

// ADI: boot area 0-7 with 4 blocks of boot code, locked area 8-9, unlocked
// 10-11, RBA 12-2047; the image's 12 data blocks, then the control blocks as
// logical 12 to 17.
struct AdiSocket {
    std::vector<std::uint32_t> bad;
    std::vector<std::uint32_t> blocks;  // physical block of logical 0-3 and 8-11
    std::uint32_t upcb, upcbPartner, lpcb, lpcbPartner;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ubmp, lbmp;
};
const AdiSocket kAdiSockets[3] = {
    {{2, 9, 11, 2047}, {0, 1, 3, 4, 8, 2044, 10, 16}, 14, 15, 2046, 2045, {{11, 16}}, {{9, 2044}}},
    {{}, {0, 1, 2, 3, 8, 9, 10, 11}, 14, 15, 2047, 2046, {}, {}},
    {{1, 3, 5, 10, 13}, {0, 2, 4, 6, 8, 9, 17, 11}, 15, 16, 2047, 2046, {{10, 17}}, {}},
};
// Socket 4: five bad blocks in the boot area, where 4 may be.
const std::vector<std::uint32_t> kRejectedBad = {2, 3, 4, 6, 7};

}  // namespace

// ADI: each socket's boot code at its good blocks, boot blocks 4-7 erased,
// the UPCB with [K0 K0 BL BL] and [K3 K3 K5 K5], the LPCB with
// [K2 K2 K1 K1] (table version 0x00010000) and [K4 K4 K5 K5], the 3-byte
// code of the 16-bit bus in every kind's spare, the data at its
// replacements; socket 4 rejected before anything is written (exit 1).
TEST_F(XsrGuardedJob, AdiOnFourSocketsByteForByte) {
    constexpr std::uint32_t kRbaStart = 12;
    const Bytes image = MakeImage(12, 73);
    WriteFile(dir / "img.bin", image);
    const std::string areas =
        "\"Unlocked area: Start block\" = 10\n\"RBA area: Start block\" = 12\n\"RBA area: Number of blocks\" = "
        "2036\n\"BootCode SizeBlock\" = 4\n";
    std::string sockets;
    for (int k = 0; k < 4; ++k) {
        const std::vector<std::uint32_t>& bad = k < 3 ? kAdiSockets[k].bad : kRejectedBad;
        std::string list;
        for (std::uint32_t b : bad) list += (list.empty() ? "" : ", ") + std::to_string(b);
        sockets += "[socket." + std::to_string(k + 1) + "]\nbad_blocks = [" + list + "]\n";
    }
    ASSERT_EQ(Run("adi", JobText(0xac, areas, sockets)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("adi");
    EXPECT_EQ(r["scheme"]["name"], "XSR with ADI solution");
    const std::string log = FileText(dir / "adi" / "event.log");
    std::string joined;
    for (char ch : log)
        if (ch != '\n') joined += ch;
    EXPECT_NE(joined.find("There are too many bad blocks in BootLoader Area on the device need:2 blocks of padding "
                          "on DUT4 "),
              std::string::npos)
        << log;

    Bytes k5(kPageBytes, 0xFF);
    std::copy_n(std::begin({0xFE, 0xFC, 0x01, 0x00}), 4, k5.begin());
    k5 = WithCode(WithLargeSpare(std::move(k5)), false);
    const Bytes table = WithCode(PartitionTable(0x00010000), false);
    static const std::uint32_t kLogical[8] = {0, 1, 2, 3, 8, 9, 10, 11};
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const AdiSocket& c = kAdiSockets[s - 1];
        RefDevice rd(c.bad);
        for (int n = 0; n < 8; ++n)
            rd.WriteBlock(c.blocks[n], image.data() + size_t(kLogical[n]) * kBlockBytes, kPageBytes);
        const Bytes k0 = WithCode(Header("ULOCKPCH", c.upcbPartner), false);
        const Bytes k2 = WithCode(Header("LOCKPCHD", c.lpcbPartner), false);
        const Bytes k3 = WithCode(Map(c.ubmp, kRbaStart), false), k4 = WithCode(Map(c.lbmp, kRbaStart), false);
        rd.dev.WritePageRaw(c.upcb, 0, Composite({&k0, &k0, nullptr, nullptr}).data());
        rd.dev.WritePageRaw(c.upcb, 1, Composite({&k3, &k3, &k5, &k5}).data());
        rd.dev.WritePageRaw(c.lpcb, 0, Composite({&k2, &k2, &table, &table}).data());
        rd.dev.WritePageRaw(c.lpcb, 1, Composite({&k4, &k4, &k5, &k5}).data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("adi", s), rd.dev));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
    }
    RefDevice untouched(kRejectedBad);
    EXPECT_TRUE(DumpMatches(SocketDumpFile("adi", 4), untouched.dev));
    EXPECT_EQ(r["sockets"][3]["verdict"], "fail");
}
