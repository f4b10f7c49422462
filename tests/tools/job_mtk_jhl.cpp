// Whole jobs of the MTK JHL scheme through the nandjob command: partitions
// skipped around each socket's bad blocks, the boot header, the list page
// and a partition map page rewritten per socket; every dump compared byte
// for byte with a device built by hand from the layout's rules.
#include <algorithm>

#include "codes/MtkPageEcc.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

// Sockets 1-4: block 0 bad (rejected by the base check), one bad block
// inside partition 0, two inside partition 1, none.
const std::vector<std::uint32_t> kSocketBad[4] = {{0}, {2}, {5, 6}, {}};
constexpr std::uint32_t kJobBlocks = 12;
// Header block 0; partitions 1..3, 4..6 and 8..9 (with map pages).
struct Part {
    std::uint32_t start, size, attr;
};
const Part kParts[3] = {{1, 3, 0}, {4, 3, 0}, {8, 2, 1}};
const std::uint32_t kProgrammed[] = {1, 2, 3, 4, 5, 6, 8, 9};

void SwapPairs(std::vector<std::uint8_t>& p) {
    for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
}
void PutLe(std::vector<std::uint8_t>& p, size_t at, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) p[at + k] = std::uint8_t(v >> (8 * k));
}

// Spare layout 1, normal form of a page whose main area is not 2048 bytes:
// the code of main bytes 0..511 at spare bytes 8..11, the halfword sum last.
void NormalSpare(std::vector<std::uint8_t>& p) {
    std::uint8_t* spare = p.data() + kMainBytes;
    GetECCVal(p.data(), spare + 8);
    const std::uint32_t spareBytes = kPageBytes - kMainBytes;
    std::uint16_t sum = 0;
    for (std::uint32_t h = 0; h + 1 < spareBytes / 2; ++h) sum = std::uint16_t(sum + (spare[2 * h] | spare[2 * h + 1] << 8));
    PutLe(p, kMainBytes + spareBytes - 2, sum, 2);
}

}  // namespace

class MtkJhlJob : public NandjobRun {};

TEST_F(MtkJhlJob, PartitionsAndGeneratedPagesOnFourSockets) {
    const std::vector<std::uint8_t> image = MakeImage(kJobBlocks, 23);
    WriteFile(dir / "img.bin", image);
    std::string job = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n";
    job += "\"Bad block handling type\" = 178\n\"Feature set\" = 3\n\"FMD Version\" = 1024\n\"ECC Version\" = 1\n";
    job += "\"Map Table Offset\" = 0\n\"FielSystem Start Block\" = 4294967295\n\"Max Partitions\" = 3\n";
    for (int p = 0; p < 3; ++p) {
        const std::string n = "\"MTK Partition " + std::to_string(p) + " ";
        job += n + "Start\" = " + std::to_string(kParts[p].start) + "\n" + n + "Size\" = " +
               std::to_string(kParts[p].size) + "\n" + n + "Attribute\" = " + std::to_string(kParts[p].attr) + "\n" +
               n + "Max Blks\" = 0\n";
    }
    job += SocketBadBlocksToml(kSocketBad);
    ASSERT_EQ(Run("jhl", job), sim::kExitSocketFailed) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("jhl");
    EXPECT_TRUE(r["host_error"].is_null());
    EXPECT_EQ(r["sockets"][0]["verdict"], "fail");
    for (int s = 2; s <= 4; ++s) EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass") << s;

    for (int s = 2; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(kSocketBad[s - 1]);
        // Logical block a of the code area on the (a - 1)-th good block.
        auto phys = [&](std::uint32_t a) { return ref.GoodBlock(a - 1); };
        auto page = [&](std::uint32_t log, std::uint32_t pg) {
            const auto at = image.begin() + std::ptrdiff_t(log * kBlockBytes + pg * kPageBytes);
            std::vector<std::uint8_t> p(at, at + kPageBytes);
            SwapPairs(p);  // into the target's byte order
            return p;
        };
        for (std::uint32_t log : kProgrammed) ref.WriteBlock(phys(log), image.data() + log * kBlockBytes, kPageBytes);

        std::vector<std::uint8_t> boot = page(1, 0);
        for (std::uint32_t c = 0; c < 8; ++c)
            for (std::uint32_t j = 1; j <= 6; ++j) PutLe(boot, 64 * c + 50 + 2 * (j - 1), 1 + j < 4 ? phys(1 + j) : 0, 2);
        SwapPairs(boot);
        ref.dev.WritePageRaw(phys(1), 0, boot.data());

        const std::uint32_t last = kGeo.pagesPerBlock - 1;
        std::vector<std::uint8_t> list = page(4, last);
        PutLe(list, 8, phys(4), 4);
        PutLe(list, 24, phys(8), 4);
        std::copy_n("ENFB", 4, list.begin() + 28);
        for (std::uint32_t rec = 2; rec < 10; ++rec) PutLe(list, 16 * rec + 8, 0, 4);
        PutLe(list, 160, 2, 4);
        NormalSpare(list);
        SwapPairs(list);
        ref.dev.WritePageRaw(phys(4), last, list.data());

        std::vector<std::uint8_t> map = page(8, 0);
        PutLe(map, 0, phys(9), 4);
        PutLe(map, 4, phys(10), 4);
        NormalSpare(map);
        SwapPairs(map);
        ref.dev.WritePageRaw(phys(8), 0, map.data());

        EXPECT_TRUE(DumpMatches(SocketDumpFile("jhl", s), ref.dev));
    }
}
