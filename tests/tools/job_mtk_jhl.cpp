// Whole jobs of the MTK JHL scheme through the nandjob command: partitions
// skipped around each socket's bad blocks or placed through the image's
// block table, the boot header, FOTA, space, list and map pages and an FDM 5
// region's mapping table rewritten per socket, also with a V306 U-Image
// before a B-Image; every dump compared byte for byte with a device built by
// hand from the layout's rules.
#include <algorithm>
#include <array>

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
std::uint32_t GetLe32(const std::vector<std::uint8_t>& p, size_t at) {
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
           std::uint32_t(p[at + 3]) << 24;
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

// The partition settings of a job, without reserves.
std::string PartitionsToml(const Part* parts, int count) {
    std::string s;
    for (int p = 0; p < count; ++p) {
        const std::string n = "\"MTK Partition " + std::to_string(p) + " ";
        s += n + "Start\" = " + std::to_string(parts[p].start) + "\n" + n + "Size\" = " + std::to_string(parts[p].size) +
             "\n" + n + "Attribute\" = " + std::to_string(parts[p].attr) + "\n" + n + "Max Blks\" = 0\n";
    }
    return s;
}

}  // namespace

class MtkJhlJob : public NandjobRun {};

TEST_F(MtkJhlJob, PartitionsAndGeneratedPagesOnFourSockets) {
    const std::vector<std::uint8_t> image = MakeImage(kJobBlocks, 23);
    WriteFile(dir / "img.bin", image);
    std::string job = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n";
    job += "\"Bad block handling type\" = 178\n\"Feature set\" = 3\n\"FMD Version\" = 1024\n\"ECC Version\" = 1\n";
    job += "\"Map Table Offset\" = 0\n\"FielSystem Start Block\" = 4294967295\n\"Max Partitions\" = 3\n";
    job += PartitionsToml(kParts, 3);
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

namespace {

// Mode 1 with an FDM 5 file system: partitions 1..2, 3, 4 (the FOTA block),
// 5 and any more are code, the last partition (image blocks R..R + 6) is one
// region: header block R, mapping table in block R + 1 (600 bytes), data
// blocks R + 2..R + 6 on physical blocks 40..44 of the region's list. The
// block table (entry t = block t) lies in image block R + 14.
const std::uint32_t kEntries[12] = {40 << 8 | 0, 41 << 8 | 1, 42 << 8 | 0, 43 << 8 | 1, 44 << 8 | 0, 45 << 8 | 1,
                                    46 << 8 | 0, 47 << 8 | 1, 48 << 8 | 0, 49 << 8 | 1, 50 << 8 | 0, 51 << 8 | 0};
// Sockets 1-4: a bad data block, none, a bad last group-0 entry, a bad block-table entry.
const std::vector<std::uint32_t> kFdm5Bad[4] = {{42}, {}, {51}, {9}};

// Target bytes [at, at + 4) of an image held with its byte pairs exchanged.
void PutTarget32(std::vector<std::uint8_t>& image, size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) image[(at + k) ^ 1] = std::uint8_t(v >> (8 * k));
}

// Layout 1, pattern form of a small page: the code of main bytes 0..511 at
// spare bytes 0..3; FDM 5 writes no value.
void PatternSpare(std::vector<std::uint8_t>& p) { GetECCVal(p.data(), p.data() + kMainBytes); }

}  // namespace

class Fdm5Job : public NandjobRun {
protected:
    // With uAndB the code partitions end with a one-block U-Image and a one-block B-Image.
    void FileSystemWithMappingTablesOnFourSockets(std::uint32_t scheme, bool uAndB);
};

void Fdm5Job::FileSystemWithMappingTablesOnFourSockets(std::uint32_t scheme, bool uAndB) {
    std::vector<Part> parts = {{1, 2, 0}, {3, 1, 0}, {4, 1, 0}, {5, 1, 0}};
    if (uAndB) parts.insert(parts.end(), {{6, 1, 0x10}, {7, 1, 0x80}});
    const std::uint32_t region = parts.back().start + parts.back().size, tableBlock = region + 14;
    parts.push_back({region, 7, 4});
    std::vector<std::uint8_t> image = MakeImage(tableBlock + 1, 31);
    const std::uint32_t mapOffset = tableBlock * kGeo.pagesPerBlock * kMainBytes;
    const std::uint32_t spareBytes = kPageBytes - kMainBytes;
    for (std::uint32_t t = 0; t < 64; ++t) {
        const std::uint32_t a = mapOffset + 4 + 4 * t;
        PutTarget32(image, a + (a / kMainBytes) * spareBytes, t);
    }
    const size_t regionAt = size_t(region) * kBlockBytes;
    const std::uint32_t header[8] = {1, 2, 12, 5, 0, 6, 0, 600};
    for (int w = 0; w < 8; ++w) PutTarget32(image, regionAt + 4 * w, header[w]);
    for (int t = 0; t < 12; ++t) PutTarget32(image, regionAt + 48 + 4 * t, kEntries[t]);
    WriteFile(dir / "img.bin", image);

    std::string job = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\nprogram_blocks = \"1-" +
                      std::to_string(region + 6) + "\"\n";
    job += "[settings]\n\"Bad block handling type\" = " + std::to_string(scheme) + "\n";
    job += "\"Feature set\" = 1\n\"FMD Version\" = 1280\n";
    job += "\"ECC Version\" = 1\n\"Map Table Offset\" = " + std::to_string(mapOffset) + "\n";
    job += "\"Max Partitions\" = " + std::to_string(parts.size()) + "\n";
    // The pattern form's code lies in spare word 0, where this device keeps its mark.
    job += "\"Check BB Marker In DataFile\" = 0\n";
    job += PartitionsToml(parts.data(), int(parts.size()));
    job += SocketBadBlocksToml(kFdm5Bad);
    ASSERT_EQ(Run("fdm5", job), sim::kExitPass) << FileText(dir / "stderr.txt");

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        const std::vector<std::uint32_t>& bad = kFdm5Bad[s - 1];
        RefDevice ref(bad);
        auto listed = [&](std::uint32_t b) { return ref.badSet.count(b) != 0; };
        auto page = [&](std::uint32_t log, std::uint32_t pg) {
            const auto at = image.begin() + std::ptrdiff_t(log * kBlockBytes + pg * kPageBytes);
            std::vector<std::uint8_t> p(at, at + kPageBytes);
            SwapPairs(p);
            return p;
        };
        // Partition 0 skips; the others follow the block table behind it, five
        // entries left out before partition 3. Values are table indexes.
        std::uint32_t phys[32] = {}, value[32];
        std::fill(std::begin(value), std::end(value), 0xFFFFFFFFu);
        phys[1] = ref.GoodBlock(0), phys[2] = ref.GoodBlock(1);
        std::uint32_t idx = phys[2] + 1;
        for (std::uint32_t log = 3; log < region; ++log) {
            if (log == 5) idx += 5;
            while (listed(idx)) ++idx;
            phys[log] = value[log] = idx++;
        }
        // The region: data blocks replaced inside their group, the table block
        // from the top of the list.
        std::vector<std::array<std::uint32_t, 3>> records;  // data index, group, entry
        std::uint32_t reserved[2] = {6, 6};
        for (std::uint32_t j = 0; j < 5; ++j) {
            std::uint32_t e = kEntries[j];
            while (listed(e >> 8)) {
                std::uint32_t x = reserved[kEntries[j] & 1];
                while ((kEntries[x] & 0xFF) != (kEntries[j] & 0xFF)) ++x;
                e = kEntries[x];
                records.push_back({j, kEntries[j] & 0xFF, x});
                reserved[kEntries[j] & 1] = x + 1;
            }
            phys[region + 2 + j] = e >> 8;
        }
        std::uint32_t t = 11;
        while (listed(kEntries[t] >> 8) || (kEntries[t] & 0xFF) != 0) --t;
        phys[region + 1] = kEntries[t] >> 8;

        for (std::uint32_t log = 1; log <= region + 6; ++log)
            if (log != region) ref.WriteBlock(phys[log], image.data() + log * kBlockBytes, kPageBytes);

        // Boot header: the ex-header of block 0 (its values at 32 + 8k for
        // logical blocks 0..3 and the last at 108) XORed into offset 24.
        std::vector<std::uint8_t> ex = page(0, 0);
        ex.resize(128);
        for (std::uint32_t k = 0; k < 4; ++k) PutLe(ex, 32 + 8 * k, value[k], 4);
        PutLe(ex, 108, value[3], 4);
        std::uint32_t x = 0;
        for (int w = 0; w < 32; ++w) x ^= GetLe32(ex, 4 * w);
        std::vector<std::uint8_t> boot = page(1, 0);
        for (std::uint32_t c = 0; c < 8; ++c) {
            const size_t o = 64 * c;
            PutLe(boot, o + 24, GetLe32(boot, o + 24) ^ x, 4);
            for (std::uint32_t j = 1; j <= 6; ++j) PutLe(boot, o + 50 + 2 * (j - 1), j == 1 ? phys[2] : 0, 2);
        }
        SwapPairs(boot);
        ref.dev.WritePageRaw(phys[1], 0, boot.data());

        // FOTA block (partition 2): header, space and list pages.
        std::vector<std::uint8_t> fota = page(4, 0);
        std::copy_n("MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31, fota.begin());
        SwapPairs(fota);
        ref.dev.WritePageRaw(phys[4], 0, fota.data());

        std::vector<std::uint8_t> space = page(4, 1);
        PutLe(space, 4, 1, 4);
        for (std::uint32_t e = 0; e < 14; ++e) {
            const size_t at = e < 10 ? 8 + 12 * e : 144 + 12 * (e - 10);
            for (int k = 0; k < 3; ++k) PutLe(space, at + 4 * k, e == 0 ? value[5] : 0, 4);
        }
        std::fill(space.begin() + 128, space.begin() + 144, 0xFF);
        if (uAndB)  // the U-Image and the B-Image by their first and last table indexes
            for (std::uint32_t k = 0; k < 4; ++k) PutLe(space, 128 + 4 * k, value[6 + k / 2], 4);
        std::fill(space.begin() + 192, space.begin() + 268, 0x00);
        std::uint32_t sum = 0;
        for (int w = 0; w < 67; ++w)
            sum += GetLe32(space, 4 * w);
        PutLe(space, 268, sum, 4);
        NormalSpare(space);
        SwapPairs(space);
        ref.dev.WritePageRaw(phys[4], 1, space.data());

        std::vector<std::uint8_t> list = page(4, 2);
        for (std::uint32_t rec = 0; rec < 10; ++rec)  // the U-Image (record 2) keeps the image's record
            if (!uAndB || rec != 2) PutLe(list, 16 * rec + 8, rec == 1 ? value[5] : 0, 4);
        PutLe(list, 160, 2, 4);
        NormalSpare(list);
        SwapPairs(list);
        ref.dev.WritePageRaw(phys[4], 2, list.data());

        // Mapping table: per replacement the slot of its data block and its group's next ordinal.
        std::vector<std::uint8_t> table = page(region + 1, 0);
        for (const auto& r : records) {
            PutLe(table, 2 * r[0], r[2] / 2, 2);
            PutLe(table, 600 - 16 + 2 * r[1], r[2] / 2 + 1, 2);
        }
        PatternSpare(table);
        SwapPairs(table);
        ref.dev.WritePageRaw(phys[region + 1], 0, table.data());

        EXPECT_TRUE(DumpMatches(SocketDumpFile("fdm5", s), ref.dev));
    }
}

class MtkJhlFdm5Job : public Fdm5Job, public ::testing::WithParamInterface<std::uint32_t> {};

// Both revisions lay this image out alike: without U-Image, B-Image or
// rotated partitions they differ only in how they reach the same bytes.
TEST_P(MtkJhlFdm5Job, FileSystemWithMappingTablesOnFourSockets) {
    FileSystemWithMappingTablesOnFourSockets(GetParam(), false);
}

// V306: a U-Image before a last B-Image leaves both out of the space entries
// and counts, gives them the extent slots, and keeps the U-Image's list record.
TEST_F(Fdm5Job, V306UImageBeforeABImageOnFourSockets) { FileSystemWithMappingTablesOnFourSockets(0xb9, true); }

INSTANTIATE_TEST_SUITE_P(Revisions, MtkJhlFdm5Job, ::testing::Values(0xb2u, 0xb9u),
                         [](const auto& i) { return i.param == 0xb2u ? std::string("jhl") : std::string("v306"); });
