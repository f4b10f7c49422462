// A whole job of the MTK JHL V310 scheme through the nandjob command: an
// IM-file image placed on four sockets with different bad blocks, the dummy
// block's re-mark on each socket's last good block, the BRLYT, CBR, list,
// space and map pages rewritten per socket with their sector codes. Every
// dump, which reaches the device's top through the dummy block, is compared
// byte for byte with a device built from the layout's rules.
#include <algorithm>
#include <map>

#include "codes/MtkBch4Sector.h"
#include "scheme_job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kImageBlocks = 14, kSector = 528, kSectorMain = 512, kSectorSpare = 16;
const std::uint32_t kPpb = kGeo.pagesPerBlock;

// An IM-file list entry: first logical block, blocks, flags, reserved blocks.
struct Entry {
    std::uint32_t start, count, flags, size;
};
constexpr std::uint32_t kMapPages = 0x01;
// Boot images 1..3 and 4..5 (three blocks reserved); code images 6..8 (its
// first block holds the CBR, list and space pages), 9..10 (a map page) and
// 11..13 (four blocks reserved).
const Entry kBoot[2] = {{1, 3, 0, 0}, {4, 2, 0, 3}};
const Entry kCode[3] = {{6, 3, 0, 0}, {9, 2, kMapPages, 0}, {11, 3, 0, 4}};
constexpr std::uint32_t kPlaces = 64;  // placement list: device blocks 0..63
constexpr std::uint32_t kBootAt = 64, kImagesAt = 160, kCtrlAt = 400;

// Sockets 1-4: a bad block in boot image 0, one in code image 0, the
// device's last block (the dummy block moves down), none.
const std::vector<std::uint32_t> kSocketBad[4] = {{2}, {6}, {kGeo.blocks - 1}, {}};

// Target byte n of the image's main areas: pairs exchanged on this 16-bit bus.
size_t MainByte(std::uint32_t n) { return (size_t(n / kMainBytes) * kPageBytes + n % kMainBytes) ^ 1; }
void PutMain(std::vector<std::uint8_t>& image, std::uint32_t n, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) image[MainByte(n + k)] = std::uint8_t(v >> (8 * k));
}

std::vector<std::uint8_t> ImFileImage() {
    std::vector<std::uint8_t> image = MakeImage(kImageBlocks, 47);
    PutMain(image, 0, kMainBytes, 2);
    PutMain(image, 2, kPpb * kMainBytes / 1024, 2);
    PutMain(image, 4, 0, 4);
    PutMain(image, 8, kGeo.busWidth, 4);  // feature set 0 above the bus width
    PutMain(image, 12, 0x500, 2);
    PutMain(image, 14, 3, 2);
    PutMain(image, 16, 1, 4);
    PutMain(image, 32, kBootAt, 4);
    PutMain(image, 36, kImagesAt, 4);
    PutMain(image, 40, kCtrlAt, 4);
    PutMain(image, 44, 2, 2);
    PutMain(image, 46, 3, 2);
    auto list = [&](std::uint32_t at, const Entry* e, int n) {
        for (int k = 0; k < n; ++k) {
            const std::uint32_t w[4] = {e[k].start, e[k].count, e[k].flags, e[k].size};
            for (int x = 0; x < 4; ++x) PutMain(image, at + 16 * k + 4 * x, w[x], 4);
        }
    };
    list(kBootAt, kBoot, 2);
    list(kImagesAt, kCode, 3);
    PutMain(image, kCtrlAt, kPlaces, 4);
    for (std::uint32_t k = 0; k < kPlaces; ++k) PutMain(image, kCtrlAt + 4 + 4 * k, k, 4);
    return image;
}

struct Record {
    std::uint32_t start, last, end;  // pages
};

// One socket's placement: every list entry's blocks around the bad ones,
// the dummy block on the last good block.
struct Placement {
    explicit Placement(const std::set<std::uint32_t>& bad) {
        dummy = kGeo.blocks - 1;
        while (bad.count(dummy)) --dummy;
        auto taken = [&](std::uint32_t b) { return bad.count(b) != 0 || b == dummy; };
        // Boot image 0 on the device's first good blocks.
        std::uint32_t next = 0;
        for (std::uint32_t k = 0; k < kBoot[0].count; ++k) {
            while (taken(next)) ++next;
            Put(kBoot[0].start + k, next, next);
            ++next;
        }
        next = phys[kBoot[0].start + kBoot[0].count - 1] + 1;  // placement index of the next device block
        const Entry& b1 = kBoot[1];
        for (std::uint32_t k = 0; k < b1.count; ++k) {
            while (taken(next)) ++next;
            Put(b1.start + k, next, next);
            ++next;
        }
        boot1.start = pos[b1.start] * kPpb;
        boot1.last = next * kPpb - 1;
        boot1.end = boot1.start + b1.size * kPpb;

        // Code image 0: a bad position's block comes from behind the image's own positions.
        firstCode = boot1.end / kPpb;
        next = firstCode;
        std::uint32_t spare = firstCode + kCode[0].count;
        for (std::uint32_t k = 0; k < kCode[0].count; ++k, ++next) {
            if (!taken(next)) {
                Put(kCode[0].start + k, next, next);
                continue;
            }
            while (taken(spare)) ++spare;
            Put(kCode[0].start + k, spare++, next);
        }
        code[0] = {firstCode * kPpb, spare * kPpb - 1, spare * kPpb - 1};
        next = spare;
        for (int e = 1; e < 3; ++e) {
            for (std::uint32_t k = 0; k < kCode[e].count; ++k) {
                while (taken(next)) ++next;
                Put(kCode[e].start + k, next, next);
                ++next;
            }
            Record& r = code[e];
            r.start = code[e - 1].end + 1;
            r.last = next * kPpb - 1;
            r.end = kCode[e].size ? r.start + kCode[e].size * kPpb - 1 : r.last;
            next = (r.end + 1) / kPpb;
        }
    }
    void Put(std::uint32_t log, std::uint32_t block, std::uint32_t index) { phys[log] = block, pos[log] = index; }

    std::uint32_t dummy = 0, firstCode = 0;
    std::map<std::uint32_t, std::uint32_t> phys, pos;
    Record boot1{}, code[3]{};
};

std::uint32_t GetLe32(const std::vector<std::uint8_t>& p, size_t at) {
    return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
           std::uint32_t(p[at + 3]) << 24;
}
void PutLe32(std::vector<std::uint8_t>& p, size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[at + k] = std::uint8_t(v >> (8 * k));
}
void SwapPairs(std::vector<std::uint8_t>& p) {
    for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
}

// An image page as the device stores it: per sector 512 main bytes, then 16 spare bytes.
std::vector<std::uint8_t> SectorPage(const std::vector<std::uint8_t>& image, std::uint32_t log, std::uint32_t page) {
    const std::uint8_t* src = image.data() + size_t(log) * kBlockBytes + size_t(page) * kPageBytes;
    std::vector<std::uint8_t> out(kPageBytes);
    for (std::uint32_t s = 0; s < kPageBytes / kSector; ++s) {
        std::copy_n(src + kSectorMain * s, kSectorMain, out.begin() + kSector * s);
        std::copy_n(src + kMainBytes + kSectorSpare * s, kSectorSpare, out.begin() + kSector * s + kSectorMain);
    }
    return out;
}

}  // namespace

class MtkJhlV310Job : public NandjobRun {};

TEST_F(MtkJhlV310Job, ImFilePlacedAroundEachSocketsBadBlocksWithItsGeneratedPages) {
    const std::vector<std::uint8_t> image = ImFileImage();
    WriteFile(dir / "img.bin", image);
    std::string job = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\n[settings]\n";
    job += "\"Bad block handling type\" = 232\n";
    // The sector layout puts main data where the device keeps its marks.
    job += "\"Check BB Marker In DataFile\" = 0\n";
    job += SocketBadBlocksToml(kSocketBad);
    ASSERT_EQ(Run("v310", job), sim::kExitPass) << FileText(dir / "stderr.txt");
    const nlohmann::json r = Report("v310");
    EXPECT_EQ(r["scheme"]["id"], 0xe8);
    EXPECT_TRUE(r["host_error"].is_null());
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass") << s;

    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        RefDevice ref(kSocketBad[s - 1]);
        const Placement p(ref.badSet);
        for (const auto& [log, block] : p.phys)
            for (std::uint32_t pg = 0; pg < kPpb; ++pg)
                ref.dev.WritePageRaw(block, pg, SectorPage(image, log, pg).data());

        // A generated page: the image page with these values of the target, a code in every sector.
        auto generate = [&](std::uint32_t log, std::uint32_t pg, auto&& fill) {
            std::vector<std::uint8_t> page = SectorPage(image, log, pg);
            SwapPairs(page);
            fill(page);
            for (std::uint32_t at = 0; at < kPageBytes; at += kSector) make_ecc_512_4bit_v31(page.data() + at);
            SwapPairs(page);
            ref.dev.WritePageRaw(p.phys.at(log), pg, page.data());
        };
        generate(kBoot[0].start, 1, [&](std::vector<std::uint8_t>& page) {  // BRLYT
            PutLe32(page, 12, p.boot1.start);
            PutLe32(page, 16, p.boot1.end);
            PutLe32(page, 28, p.boot1.start);
            PutLe32(page, 32, p.boot1.end);
        });
        generate(kCode[0].start, 0, [&](std::vector<std::uint8_t>& page) { PutLe32(page, 64, p.firstCode); });  // CBR
        generate(kCode[0].start, 2, [&](std::vector<std::uint8_t>& page) {  // list
            PutLe32(page, 20, p.firstCode - 1);
            PutLe32(page, 24, p.firstCode);
            PutLe32(page, 28, p.code[0].end / kPpb);
            for (int e = 1; e < 3; ++e) {
                PutLe32(page, 36 + 16 * e, p.code[e].start);
                PutLe32(page, 40 + 16 * e, p.code[e].end);
            }
        });
        generate(kCode[0].start, 3, [&](std::vector<std::uint8_t>& page) {  // space
            for (int e = 1; e < 3; ++e) {
                const std::uint32_t at = 4 * (2 + 3 * (e - 1)), first = p.code[e].start / kPpb;
                PutLe32(page, at, first);
                PutLe32(page, at + 4, p.code[e].last / kPpb);
                PutLe32(page, at + 8, kCode[e].size ? first + kCode[e].size - 1 : p.code[e].last / kPpb);
            }
            for (std::uint32_t w = 32; w < 36; ++w) PutLe32(page, 4 * w, 0xFFFFFFFF);  // no U-Image, no B-Image
            std::uint32_t sum = 0;
            for (std::uint32_t w = 0; w < 67; ++w) sum += GetLe32(page, 4 * w);
            PutLe32(page, 4 * 67, sum);
        });
        // Map page: the positions of the blocks following the image's first.
        generate(kCode[1].start, 0, [&](std::vector<std::uint8_t>& page) {
            for (std::uint32_t k = 0; k < kCode[1].count; ++k) PutLe32(page, 4 * k, p.pos.at(kCode[1].start + k + 1));
        });

        std::vector<std::uint8_t> remark(kPageBytes, 0xFF);
        const std::string text = "REMAKRED BLOCK";
        std::copy(text.begin(), text.end(), remark.begin());
        remark[text.size()] = 0;
        remark[512] = 0x34, remark[513] = 0x12;
        SwapPairs(remark);
        ref.dev.WritePageRaw(p.dummy, 0, remark.data());

        EXPECT_TRUE(DumpMatches(SocketDumpFile("v310", s), ref.dev));
        fs::remove(SocketDumpFile("v310", s));
    }
}
