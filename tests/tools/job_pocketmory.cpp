// Whole jobs through the nandjob command with "Samsung PocketMory
// Filesystem" on this device: four sockets with their own bad blocks, each
// dump compared byte for byte with a device built by hand (the block maps,
// the VFL context page with its spare, blank image pages left erased), one
// socket refused because its VFL block candidate is bad; the same job through
// sim::Job leaves no factory bad block written and no page programmed twice;
// with the image mark check left on, the context page's spare word 0 (0xFF00)
// stops the job.
#include <map>
#include <string>
#include <vector>

#include "codes/PocketMoryPageCode.h"
#include "scheme_job.h"
#include "sim/host/Job.h"
#include "sim/host/JobFile.h"

using namespace schemejob;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t kImageBlocks = 48;
constexpr std::uint32_t kContextBlock = 24;  // PocketMory 5 Start

// Partitions (Start, End, Length): 1 (1, 3, 3), TOC (4, 7, 2), pairs (8, 15,
// 6), VFL (16, 23, 6), context (24, 27, 1), reserved (28, 35, 0), VFL (36,
// 2047, 10).
const char* const kSettings = R"(
"Bad block handling type" = 0x6f
"PocketMory 1 Start" = 1
"PocketMory 1 End" = 3
"PocketMory 1 Length" = 3
"PocketMory 1 Option" = 0
"PocketMory 2 Start" = 4
"PocketMory 2 End" = 7
"PocketMory 2 Length" = 2
"PocketMory 2 Option" = 0
"PocketMory 3 Start" = 8
"PocketMory 3 End" = 15
"PocketMory 3 Length" = 6
"PocketMory 3 Option" = 0
"PocketMory 4 Start" = 16
"PocketMory 4 End" = 23
"PocketMory 4 Length" = 6
"PocketMory 4 Option" = 0
"PocketMory 5 Start" = 24
"PocketMory 5 End" = 27
"PocketMory 5 Length" = 1
"PocketMory 5 Option" = 0
"PocketMory 6 Start" = 28
"PocketMory 6 End" = 35
"PocketMory 6 Length" = 0
"PocketMory 6 Option" = 0
"PocketMory 7 Start" = 36
"PocketMory 7 End" = 2047
"PocketMory 7 Length" = 10
"PocketMory 7 Option" = 0
)";

// Logical blocks left on list 1: the gaps before partitions 1 to 6 and
// after partition 7's data off, 0 and 24 back on; the reserved partition 6
// stays on (blank in the image, so nothing lands there).
std::vector<std::uint32_t> ProgrammedBlocks() {
    std::vector<std::uint32_t> out;
    for (std::uint32_t b = 0; b < kImageBlocks; ++b)
        if (b <= 5 || (b >= 8 && b <= 13) || (b >= 16 && b <= 21) || b == kContextBlock || (b >= 28 && b <= 45))
            out.push_back(b);
    return out;
}

struct SocketCase {
    std::vector<std::uint32_t> bad;
    std::map<std::uint32_t, std::uint32_t> moved;  // logical -> physical, others in place
    std::vector<std::uint32_t> entries;            // the reserved-block table from entry 0
    std::uint8_t bitmap0, bitmap31;
    bool refused;  // at the context page: its VFL block candidate is bad
};

// Sockets 1-4.
const SocketCase kSockets[4] = {
    {{}, {}, {}, 0xFF, 0xFF, false},
    {{4, 17, 38, 2047}, {{4, 5}, {17, 28}, {38, 29}}, {17, 38, 2047}, 0xD7, 0xFE, false},
    // Candidates 24 and 25 share flag 0, which the bad 25 sets; flag 1 then
    // names block 25.
    {{9, 25}, {{8, 10}, {9, 11}, {10, 12}, {11, 13}, {12, 14}, {13, 15}, {24, 25}}, {}, 0xFF, 0xFF, true},
    {{20, 36, 37, 40}, {{20, 28}, {36, 29}, {37, 30}, {40, 31}}, {20, 36, 37, 40}, 0xD3, 0xFF, false},
};

// Random pages 0-2 and 40 in every block, all-0xFF pages elsewhere; logical 5
// (the TOC's second block, where socket 2's first TOC block goes) and the
// reserved partition 28-35 blank.
Bytes PocketMoryImage() {
    Bytes img = MakeImage(kImageBlocks, 110);
    for (std::uint32_t b = 0; b < kImageBlocks; ++b)
        for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
            if (b == 5 || (b >= 28 && b <= 35) || (p > 2 && p != 40))
                std::fill_n(img.begin() + (size_t(b) * kGeo.pagesPerBlock + p) * kPageBytes, kPageBytes, 0xFF);
    return img;
}

void PutLe16(Bytes& p, size_t at, std::uint32_t v) {
    p[at] = std::uint8_t(v);
    p[at + 1] = std::uint8_t(v >> 8);
}
void PutLe32(Bytes& p, size_t at, std::uint32_t v) {
    PutLe16(p, at, v & 0xFFFF);
    PutLe16(p, at + 2, v >> 16);
}
void PutCode(Bytes& p, size_t at, const std::uint8_t* data) {
    enc_reg(512, data, p.data() + at);
    p[at + 7] = 0x00;
}

// The VFL context page as flash holds it, fields little-endian, then its
// spare: header bytes with K = 0x00, the eight sectors' codes, the header's
// code twice.
Bytes ContextPage(const SocketCase& c) {
    Bytes p(kPageBytes, 0x00);
    PutLe32(p, 0, 0);
    for (std::uint32_t k = 0; k < 65; ++k) PutLe16(p, 4 + 2 * k, k < 10 ? 36 + k : 0xFFFF);
    PutLe32(p, 136, 0xFFFFFFFF);
    PutLe32(p, 140, 3);
    const std::uint32_t count = std::uint32_t(c.entries.size());
    PutLe16(p, 144, count);
    PutLe16(p, 150, count);
    for (size_t k = 0; k < c.entries.size(); ++k) PutLe16(p, 152 + 2 * k, c.entries[k]);
    std::fill_n(p.begin() + 1752, 256, 0xFF);
    p[1752] = c.bitmap0;
    p[1752 + 31] = c.bitmap31;
    const std::uint8_t flags[4] = {0x00, 0x00, 0xFF, 0xFF};
    std::copy(flags, flags + 4, p.begin() + 2008);

    std::fill(p.begin() + kMainBytes, p.end(), 0xFF);
    std::uint8_t* spare = p.data() + kMainBytes;
    spare[1] = 0x00;
    spare[8] = 0x00;
    for (std::uint32_t s = 0; s < 8; ++s) PutCode(p, kMainBytes + 24 + 8 * s, p.data() + 512 * s);
    Bytes header(512, 0xFF);
    std::copy(spare + 4, spare + 88, header.begin());
    PutCode(p, kMainBytes + 88, header.data());
    PutCode(p, kMainBytes + 96, header.data());
    return p;
}

std::string JobText(bool markCheckOff) {
    std::string s = "image = \"img.bin\"\noperations = [\"erase\", \"program\", \"verify\"]\n[settings]\n";
    s += kSettings;
    if (markCheckOff) s += "\"Check BB Marker In DataFile\" = 0\n";
    const std::vector<std::uint32_t> bad[4] = {kSockets[0].bad, kSockets[1].bad, kSockets[2].bad, kSockets[3].bad};
    return s + SocketBadBlocksToml(bad);
}

bool Blank(const std::uint8_t* page) {
    return std::all_of(page, page + kPageBytes, [](std::uint8_t b) { return b == 0xFF; });
}

}  // namespace

TEST_F(NandjobRun, PocketMoryFourSocketsByteForByte) {
    const Bytes image = PocketMoryImage();
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("pm", JobText(true)), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("pm");
    EXPECT_EQ(r["scheme"]["name"], "Samsung PocketMory Filesystem");
    const std::string log = FileText(dir / "pm" / "event.log");
    EXPECT_NE(log.find("Logical block 24 maps to bad block 25 on DUT3 \n"), std::string::npos);

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const SocketCase& c = kSockets[s - 1];
        RefDevice rd(c.bad);
        for (std::uint32_t log : ProgrammedBlocks()) {
            if (c.refused && log >= kContextBlock) break;  // refused at the context page
            const auto moved = c.moved.find(log);
            const std::uint32_t phys = moved == c.moved.end() ? log : moved->second;
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p) {
                const std::uint8_t* page = image.data() + (size_t(log) * kGeo.pagesPerBlock + p) * kPageBytes;
                if (log == kContextBlock && p == 0)
                    rd.dev.WritePageRaw(phys, p, ContextPage(c).data());
                else if (!Blank(page))
                    rd.dev.WritePageRaw(phys, p, page);
            }
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("pm", s), rd.dev));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], c.refused ? "fail" : "pass");
    }

    // The same job in this process: no factory bad block written, no page
    // programmed twice on any device.
    sim::Job job(sim::ParseJobText(JobText(true), dir / "pm.toml"), image);
    const sim::JobOutcome out = job.Run();
    EXPECT_FALSE(out.hostError);
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(job.Device(s).BadBlockWrites().empty()) << s;
        EXPECT_TRUE(job.Device(s).DoublePrograms().empty()) << s;
        EXPECT_EQ(out.sockets[size_t(s - 1)].passed, !kSockets[s - 1].refused) << s;
    }
}

// With the image mark check on (the default), the context page's spare word
// 0 reads 0xFF00 on this 16-bit bus: the engine stops the job with 553 and
// its two lines.
TEST_F(NandjobRun, PocketMoryContextPageTripsTheDefaultMarkCheck) {
    WriteFile(dir / "img.bin", PocketMoryImage());
    ASSERT_EQ(Run("marked", JobText(false)), sim::kExitStopped) << FileText(dir / "stderr.txt");
    const std::string log = FileText(dir / "marked" / "event.log");
    EXPECT_NE(log.find("Datafile has invalid bad block mark: blk=24, page=0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("m_DataWidth = 16, m_bUse8BitBadBlockMarking = 0, adjustedBBMarkOffset = 0, "
                       "m_BadBlkmarkOffset = 0\n"),
              std::string::npos);
    const nlohmann::json r = Report("marked");
    EXPECT_EQ(r["host_error"]["code"], 553);
}
