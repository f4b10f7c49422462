// Whole jobs through the nandjob command with the FlashFX schemes on this
// device: four sockets with their own bad blocks (none, in the user area, at
// the device's top, around the BMP pair), each dump compared byte for byte
// with a device built by hand: the user blocks at their places or
// replacements, the BMP pair with its page 0 from the byte-wise page model
// and its other pages all 0xFF. The same job through sim::Job programs no
// page twice and writes no bad block.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FlashFxModel.h"
#include "codes/MonahansSectorCodes.h"
#include "scheme_job.h"
#include "sim/host/Job.h"
#include "sim/host/JobFile.h"

using namespace schemejob;
using flashfxmodel::kBmp;
using flashfxmodel::kReservedBad;
using flashfxmodel::Repl;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kN = 2048, kR = 48, kSpareBytes = 128;
// The job's image blocks are the device's: user blocks 0-1999, the BMP
// logical blocks 2000 and 2001; the image file fills the first 52 blocks.
constexpr std::uint32_t kImageBlocks = 52;

struct FfxSocket {
    std::vector<std::uint32_t> bad;
    std::uint32_t copy0;                                  // BMP copy 0; copy 1 above it
    std::map<std::uint32_t, std::uint32_t> moved;         // user block -> replacement
    std::vector<std::pair<std::uint32_t, std::uint32_t>>  // map entries not free
        entries;
    bool refused = false;  // at power-up: the device stays untouched
};

std::vector<std::uint32_t> MapOf(const FfxSocket& c) {
    std::vector<std::uint32_t> map((kMainBytes - 32) / 4, flashfxmodel::kFree);
    for (const auto& [k, v] : c.entries) map[k] = v;
    return map;
}

class FlashFxJob : public NandjobRun {
protected:
    void SetUp() override {
        NandjobRun::SetUp();
        image = MakeImage(kImageBlocks, 91);
        WriteFile(dir / "img.bin", image);
    }
    std::string JobText(std::uint32_t id, const FfxSocket (&sockets)[4], const std::string& settings = "") const {
        const std::vector<std::uint32_t> bad[4] = {sockets[0].bad, sockets[1].bad, sockets[2].bad, sockets[3].bad};
        return "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\nwindow_blocks = 8\n"
               "[settings]\n\"Bad block handling type\" = " +
               std::to_string(id) + "\n" + settings + SocketBadBlocksToml(bad);
    }
    // The socket's device: page 0 of the BMP blocks from bmpPage (copy), the
    // rest of both blocks 0xFF, the user blocks at their places.
    // Logical blocks in unprogrammed are left out of every socket.
    template <class PageOf>
    void ExpectDevices(const std::string& name, const FfxSocket (&sockets)[4], PageOf bmpPage,
                       const std::set<std::uint32_t>& unprogrammed = {}) {
        for (int s = 1; s <= 4; ++s) {
            SCOPED_TRACE("socket " + std::to_string(s));
            const FfxSocket& c = sockets[s - 1];
            RefDevice rd(c.bad);
            if (c.refused) {
                EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), rd.dev));
                continue;
            }
            for (std::uint32_t log = 0; log < kImageBlocks; ++log) {
                if (unprogrammed.count(log)) continue;
                const auto m = c.moved.find(log);
                rd.WriteBlock(m == c.moved.end() ? log : m->second,
                              image.data() + size_t(log) * kBlockBytes, kPageBytes);
            }
            const Bytes blank(kPageBytes, 0xFF);
            for (std::uint32_t copy = 0; copy < 2; ++copy)
                for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
                    rd.dev.WritePageRaw(c.copy0 + copy, p, p == 0 ? bmpPage(c, copy).data() : blank.data());
            EXPECT_TRUE(DumpMatches(SocketDumpFile(name, s), rd.dev));
        }
    }
    void ExpectCleanInProcess(const std::string& text) {
        sim::Job job(sim::ParseJobText(text, dir / "inproc.toml"), image);
        const sim::JobOutcome out = job.Run();
        EXPECT_FALSE(out.hostError);
        for (int s = 1; s <= 4; ++s) {
            EXPECT_TRUE(job.Device(s).BadBlockWrites().empty()) << s;
            EXPECT_TRUE(job.Device(s).DoublePrograms().empty()) << s;
            EXPECT_TRUE(out.sockets[size_t(s - 1)].passed) << s;
        }
    }
    Bytes image;
};

// Sockets 1-4 under the FlashFX Pro 3.0 allocation: a bad user block; none;
// the top block bad (the pair one lower); the reserve's blocks 2046 and
// 2044 bad (the pair in 2042/2043, the replacement from the top).
const FfxSocket kV3Sockets[4] = {
    {{2}, 2046, {{2, 2045}}, {{0, kBmp}, {1, kBmp}, {2, Repl(2)}}},
    {{}, 2046, {}, {{0, kBmp}, {1, kBmp}}},
    {{1, 2047}, 2045, {{1, 2044}}, {{0, kReservedBad}, {1, kBmp}, {2, kBmp}, {3, Repl(1)}}},
    {{3, 2044, 2046},
     2042,
     {{3, 2047}},
     {{0, Repl(3)}, {1, kReservedBad}, {3, kReservedBad}, {4, kBmp}, {5, kBmp}}},
};

Bytes V3Page(const FfxSocket& c, std::uint32_t copy) {
    return flashfxmodel::ModelPage(kN, kR, kMainBytes, kSpareBytes, kGeo.pagesPerBlock, true, copy, MapOf(c));
}

}  // namespace

TEST_F(FlashFxJob, Pro30FourSocketsByteForByte) {
    const std::string text = JobText(0x4c, kV3Sockets);
    ASSERT_EQ(Run("v3", text), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("v3");
    EXPECT_EQ(r["scheme"]["name"], "Datalight FlashFX Pro 3.0");
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r["sockets"][size_t(s)]["verdict"], "pass") << s;
    const std::string log = FileText(dir / "v3" / "event.log");
    EXPECT_NE(log.find("RBA area bad blocks - Skt:1 Index:0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("RBA area bad blocks - Skt:0 Index:3\n"), std::string::npos);
    ExpectDevices("v3", kV3Sockets, V3Page);
    ExpectCleanInProcess(text);
}

// FlashFX Pro 4.1 on the same sockets: the BMP pages of Pro 3.0 with the
// status byte at spare byte 7 and chunk 0's code at 12 and 8 (the default
// copies lie 4 bytes apart).
TEST_F(FlashFxJob, Pro41FourSocketsByteForByte) {
    ASSERT_EQ(Run("v41", JobText(0xd2, kV3Sockets)), sim::kExitPass) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("v41")["scheme"]["name"], "Datalight FlashFX Pro 4.1");
    ExpectDevices("v41", kV3Sockets, [](const FfxSocket& c, std::uint32_t copy) {
        return flashfxmodel::WithV41Spare(V3Page(c, copy), kMainBytes, true, 7, {{12, 0}, {8, 0}});
    });
}

// FlashFX Pro 4.1 with OMAP: spare byte 3 of the BMP pages cleared (buffer
// byte 2 of this 16-bit bus); the on-chip ECC changes nothing the dump shows.
TEST_F(FlashFxJob, Pro41OmapFourSocketsByteForByte) {
    ASSERT_EQ(Run("omap", JobText(0xd4, kV3Sockets, "\"OMAP ECC Block Cnt\" = 2\n")), sim::kExitPass)
        << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("omap")["scheme"]["name"], "FlashFX Pro 4.1 with OMAP");
    ExpectDevices("omap", kV3Sockets, [](const FfxSocket& c, std::uint32_t copy) {
        Bytes page = V3Page(c, copy);
        page[kMainBytes + 2] = 0x00;
        return page;
    });
}

namespace {

// Sockets 1-4 under the walk from the device end: a reserve bad block met
// by the second replacement; none; the top block bad; the block below the
// top bad (the good top given up with it).
const FfxSocket kMvSockets[4] = {
    {{2, 6, 2044},
     2046,
     {{2, 2045}, {6, 2043}},
     {{0, kBmp}, {1, kBmp}, {2, Repl(2)}, {3, kReservedBad}, {4, Repl(6)}}},
    {{}, 2046, {}, {{0, kBmp}, {1, kBmp}}},
    {{1, 2047}, 2045, {{1, 2044}}, {{0, kReservedBad}, {1, kBmp}, {2, kBmp}, {3, Repl(1)}}},
    {{3, 2046}, 2044, {{3, 2043}}, {{0, kReservedBad}, {1, kReservedBad}, {2, kBmp}, {3, kBmp}, {4, Repl(3)}}},
};

// The page with the code of each 512-byte chunk at spare bytes 40 + 6x, its
// byte pairs exchanged on this 16-bit bus.
Bytes MvPage(const FfxSocket& c, std::uint32_t copy) {
    Bytes page = V3Page(c, copy);
    std::uint8_t code[6];
    for (std::uint32_t x = 0; x < kMainBytes / 512; ++x) {
        ECC_Monahans_6BYTE(page.data() + 512 * x, code, 2);
        for (std::uint32_t b = 0; b < 6; ++b) page[kMainBytes + 40 + 6 * x + b] = code[b ^ 1];
    }
    return page;
}

}  // namespace

TEST_F(FlashFxJob, Pro30MarvelEccFourSocketsByteForByte) {
    const std::string text = JobText(0x8e, kMvSockets);
    ASSERT_EQ(Run("mv", text), sim::kExitPass) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("mv")["scheme"]["name"], "FlashFX Pro 3.0 with MarvelECC");
    ExpectDevices("mv", kMvSockets, MvPage);
    ExpectCleanInProcess(text);
}

namespace {

// Image 1 in blocks 0-5 (4 blocks, 2 spares), image 2 in 6-11 (4 and 2),
// the file system from 12; the reserve is the engine's 40 blocks.
const char* const kTiSettings = R"toml("TI Parition: 1st Image Start Block" = 0
"TI Partition: 1st Image Code Size (blocks)" = 4
"TI Partition: 2nd Image Start Block" = 6
"TI Partition: 2nd Image Code Size (blocks)" = 4
"TI Partition: FS Image Start Block" = 12
)toml";
constexpr std::uint32_t kTiFfxStart = 12;

// Sockets 1-4: image 1 skipping a bad block; none; image 2 skipping one, a
// file-system block replaced (entered as 14 - 12 = 2, one one: no parity bit)
// and the top block bad; three bad blocks in image 2, one more than its
// spares, refused.
const FfxSocket kTiSockets[4] = {
    {{2}, 2046, {{2, 3}, {3, 4}}, {{0, kBmp}, {1, kBmp}}},
    {{}, 2046, {}, {{0, kBmp}, {1, kBmp}}},
    {{7, 14, 2047},
     2045,
     {{7, 8}, {8, 9}, {9, 10}, {14, 2044}},
     {{0, kReservedBad}, {1, kBmp}, {2, kBmp}, {3, 0x00000002u}}},
    {{1, 7, 8, 9}, 0, {}, {}, true},
};

// The area's fields: Rf = (2048 - 12) x 3 >> 7 = 47 and 2036 - 47 blocks;
// 2048 words x 64 pages leave 0 in the low 16 bits.
Bytes TiPage(const FfxSocket& c, std::uint32_t copy) {
    const std::uint32_t rf = (kN - kTiFfxStart) * 3 >> 7;
    return flashfxmodel::Page({kN - kTiFfxStart - rf, 0, rf}, kMainBytes, kSpareBytes, true, copy, MapOf(c));
}

}  // namespace

TEST_F(FlashFxJob, TiXLoaderFfx3FourSocketsByteForByte) {
    ASSERT_EQ(Run("ti", JobText(0x8d, kTiSockets, kTiSettings)), sim::kExitSocketFailed)
        << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("ti");
    EXPECT_EQ(r["scheme"]["name"], "TI X-Loader and FFX3.0");
    for (int s = 0; s < 4; ++s) EXPECT_EQ(r["sockets"][size_t(s)]["verdict"], s == 3 ? "fail" : "pass") << s;
    const std::string log = FileText(dir / "ti" / "event.log");
    EXPECT_NE(log.find("There are too many bad blocks in Image 2 on the device need:3 blocks of padding on DU"),
              std::string::npos)
        << log;
    ExpectDevices("ti", kTiSockets, TiPage, {4, 5, 10, 11});
}

namespace {

// FlashFX Pro 3.3 on this device: R = 48, 50 slots; the header's logical
// block is 2046 (the job's image blocks are the device's).
struct V33Socket {
    std::vector<std::uint32_t> bad;
    std::uint32_t hdr, next;
    std::map<std::uint32_t, std::uint32_t> moved;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slots;  // {k, value} not free
};

const V33Socket kV33Sockets[4] = {
    {{2}, 2046, 2047, {{2, 2045}}, {{1, 0x100007FF}, {2, 0x100007FE}, {3, 2}}},
    {{}, 2046, 2047, {}, {{1, 0x100007FF}, {2, 0x100007FE}}},
    {{1, 2047}, 2045, 2046, {{1, 2044}}, {{1, 2047}, {2, 0x100007FE}, {3, 0x100007FD}, {4, 1}}},
    {{3, 2045}, 2046, 2047, {{3, 2044}}, {{1, 0x100007FF}, {2, 0x100007FE}, {3, 2045}, {4, 3}}},
};

void PutLe32(Bytes& b, size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = std::uint8_t(v >> (8 * k));
}

// The header written field by field, its CRC-32 bit by bit, then every byte
// pair exchanged for this 16-bit bus.
Bytes V33Header(const V33Socket& c) {
    Bytes h(248, 0xFF);
    const char sig[] = "dBBM5.00";
    std::copy(sig, sig + 8, h.begin());
    const std::pair<std::uint32_t, std::uint32_t> words[] = {{8, 0},  {12, 12},  {16, 64 | 12 << 16}, {20, 50},
                                                            {24, 1998}, {28, 50}, {32, 1},          {36, c.next},
                                                            {40, 0},    {44, 0}};
    for (const auto& [at, v] : words) PutLe32(h, at, v);
    for (const auto& [k, v] : c.slots) PutLe32(h, 44 + 4 * k, v);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t b : h) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1u) ? 0xEDB88320u : 0u);
    }
    PutLe32(h, 44, ~crc);
    for (size_t k = 0; k < h.size(); k += 2) std::swap(h[k], h[k + 1]);
    return h;
}

}  // namespace

// Per socket the image at its places or replacements, the header over page
// 0 of the header block (the rest of that block the image's erased pages),
// nothing in the reserve's other blocks.
TEST_F(FlashFxJob, Pro33FourSocketsByteForByte) {
    const std::vector<std::uint32_t> bad[4] = {kV33Sockets[0].bad, kV33Sockets[1].bad, kV33Sockets[2].bad,
                                               kV33Sockets[3].bad};
    const std::string text = "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n"
                             "window_blocks = 8\n[settings]\n\"Bad block handling type\" = 0xce\n" +
                             SocketBadBlocksToml(bad);
    ASSERT_EQ(Run("v33", text), sim::kExitPass) << FileText(dir / "stderr.txt");
    EXPECT_EQ(Report("v33")["scheme"]["name"], "Datalight FlashFX Pro 3.3");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const V33Socket& c = kV33Sockets[s - 1];
        RefDevice rd(c.bad);
        for (std::uint32_t log = 0; log < kImageBlocks; ++log) {
            const auto m = c.moved.find(log);
            rd.WriteBlock(m == c.moved.end() ? log : m->second, image.data() + size_t(log) * kBlockBytes, kPageBytes);
        }
        Bytes page(kPageBytes, 0xFF);
        const Bytes header = V33Header(c);
        std::copy(header.begin(), header.end(), page.begin());
        const Bytes blank(kPageBytes, 0xFF);
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) rd.dev.WritePageRaw(c.hdr, p, p ? blank.data() : page.data());
        EXPECT_TRUE(DumpMatches(SocketDumpFile("v33", s), rd.dev));
    }
    ExpectCleanInProcess(text);
}

// With BCM5892 this device's 4096-byte main area stops the job when the
// header page is served.
TEST_F(FlashFxJob, Pro33Bcm5892RefusesThisPageSize) {
    const FfxSocket none[4] = {};
    ASSERT_EQ(Run("bcm", JobText(0xd0, none)), sim::kExitStopped) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("bcm");
    EXPECT_EQ(r["host_error"]["code"], 553);
    EXPECT_EQ(r["host_error"]["message"], "Page size note supported yet!\n");
}
