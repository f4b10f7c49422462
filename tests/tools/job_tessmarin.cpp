// A whole job through the nandjob command with Tessmarin4 (0x33) on this
// device, four sockets with different bad blocks (one inside a region, one
// inside a management pair, one inside a language group's pair), a
// whole-device image carrying address tables: each dump is compared byte
// for byte with a device built from a model of the layout, with the
// management pages and the rewritten tables where the layout puts them. The
// same job through sim::Job programs no page twice.
#include <map>
#include <set>

#include "TessmarinModel.h"
#include "scheme_job.h"
#include "sim/host/Job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kN = 2048, kPpb = 64;
constexpr std::uint32_t kPerBlock = kPpb * 4096;  // byte address step of a block
constexpr std::uint32_t kGroupBase = kN - 1524;
constexpr std::uint32_t kNoData = 0xFFFFFFFF;
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
const std::string kProgramBlocks = "0-200,440-460,505-600,1320-1400";

// The layout of one socket, built from the bad blocks alone.
struct Model {
    explicit Model(const std::vector<std::uint32_t>& badList) : bad(badList.begin(), badList.end()) {
        std::uint32_t next = 65;
        for (auto& p : pairs) {
            p = Run(next, 2);
            next = p + 2;
        }
        t = Run(next, 3);
        for (std::uint32_t m = 0; m < 3; ++m) {
            a[m] = Run(G(m), 2);
            b[m] = Run(a[m] + 2, 2);
        }
    }
    static std::uint32_t G(std::uint32_t m) { return kGroupBase + 398 * m; }
    bool Bad(std::uint32_t blk) const { return bad.count(blk) != 0; }
    std::uint32_t Good(std::uint32_t blk) const {
        while (Bad(blk)) ++blk;
        return blk;
    }
    // The first n consecutive good blocks from blk on.
    std::uint32_t Run(std::uint32_t blk, std::uint32_t n) const {
        for (;; ++blk) {
            std::uint32_t k = 0;
            while (k < n && !Bad(blk + k)) ++k;
            if (k == n) return blk;
        }
    }
    // The (pos - start)-th good block from start.
    std::uint32_t Skip(std::uint32_t pos, std::uint32_t start) const {
        std::uint32_t blk = start;
        for (std::uint32_t n = pos - start;; ++blk)
            if (!Bad(blk) && n-- == 0) return blk;
    }
    struct Place {
        std::uint32_t phys;
        bool data;
    };
    Place Region(std::uint32_t log, std::uint32_t first, std::uint32_t last) const {
        const std::uint32_t p = Skip(log, first);
        return p > last ? Place{last, false} : Place{p, true};
    }
    Place Of(std::uint32_t log) const {
        if (log == 0) return {Skip(0, 0), true};
        if (log <= 64) return Region(log, 1, 64);
        if (log <= 78) return {pairs[(log - 65) / 2] + (log - 65) % 2, true};
        if (log <= 81) return {t + log - 79, true};
        if (log <= 192) return {192, log == 192 && !Bad(192)};
        if (log <= 448) return Region(log, 193, 448);
        if (log <= 512) return Region(log, 449, 512);
        if (log < kGroupBase) return Region(log, 513, kGroupBase - 1);
        if (log >= kN - 330) return Region(log, kN - 330, kN - 1);
        const std::uint32_t m = (log - kGroupBase) / 398, o = (log - kGroupBase) % 398, g = G(m);
        if (o < 2) return {a[m] + o, true};
        if (o < 4) return {b[m] + o - 2, true};
        if (o < 68) {
            const std::uint32_t p = Skip(b[m] + 2 + o - 4, b[m] + 2);
            return p >= g + 68 ? Place{g + 67, false} : Place{p, true};
        }
        return Region(log, g + 68, g + 397);
    }

    std::vector<std::uint8_t> ManagementPage() const {
        std::vector<std::uint8_t> page(kPageBytes, 0xFF);
        std::copy_n("Tessmarin4", 10, page.begin());
        auto slot = [&](std::uint32_t s, std::uint32_t blk) { store_be32(&page[tessmarin::SlotOffset(s)], blk * kPerBlock); };
        slot(0, Good(1));
        slot(1, 65);
        for (std::uint32_t m = 0; m < 7; ++m) {
            slot(2 * m + 2, pairs[m]);
            slot(2 * m + 3, pairs[m] + 2);
        }
        slot(16, t);
        slot(17, t + 3);
        slot(18, t + 3);
        const std::uint32_t starts[] = {193, Good(193), 449, Good(449), 513, kN - 330, kN};
        for (std::uint32_t i = 0; i < 7; ++i) slot(19 + i, starts[i]);
        store_be32(&page[124], tessmarin::ChecksumModel(page.data(), 128));
        for (std::uint32_t m = 0; m < 3; ++m) {
            const std::uint32_t h = Good(G(m) + 68);
            const std::uint32_t v[6] = {a[m], b[m], G(m) + 68, h, Good(h + 1), G(m) + 398};
            for (std::uint32_t j = 0; j < 6; ++j) slot(100 + 6 * m + j, v[j]);
        }
        store_be32(&page[252], tessmarin::ChecksumModel(page.data() + 128, 128));
        std::uint32_t i = 0;
        for (std::uint32_t blk : bad) slot(200 + i++, blk);
        return page;
    }

    std::set<std::uint32_t> bad;
    std::uint32_t pairs[7], t, a[3], b[3];
};

// Table blocks of the image with the blocks holding their checksums.
struct TablePair {
    std::uint32_t table, sums;
    bool group;  // group tables follow the translation, the pair moves into T + 2
};
std::vector<TablePair> Tables() {
    std::vector<TablePair> out{{79, 80, false}};
    for (std::uint32_t m = 0; m < 3; ++m)
        for (auto [t, c] : {std::pair{0u, 2u}, {1u, 3u}, {68u, 69u}})
            out.push_back({Model::G(m) + t, Model::G(m) + c, true});
    return out;
}

// Each socket's image blocks after the rewriting: the image's, with the
// moved entries and their checksums.
std::map<std::uint32_t, std::vector<std::uint8_t>> RewrittenBlocks(const std::vector<std::uint8_t>& image,
                                                                   const Model& model) {
    std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;
    auto block = [&](std::uint32_t log) -> std::vector<std::uint8_t>& {
        auto it = blocks.find(log);
        if (it == blocks.end())
            it = blocks.emplace(log, std::vector<std::uint8_t>(image.begin() + std::ptrdiff_t(log) * kBlockBytes,
                                                                 image.begin() + std::ptrdiff_t(log + 1) * kBlockBytes))
                     .first;
        return it->second;
    };
    for (const TablePair& tp : Tables()) {
        block(tp.table);
        block(tp.sums);
        const std::uint8_t* src = image.data() + size_t(tp.table) * kBlockBytes;
        for (std::uint32_t pos = 0; pos < kBlockBytes; pos += 4) {
            const std::uint32_t entry = load_be32(src + pos);
            if (entry == kEmpty) continue;
            const std::uint32_t e = entry / kPerBlock;
            if (tp.group && e >= kN) continue;
            const std::uint32_t into = tp.group ? model.Of(e).phys : model.t + 2;
            if (into == e) continue;
            const std::uint32_t moved = entry + (into - e) * kPerBlock;
            store_be32(&block(tp.table)[pos], moved);
            store_be32(&block(tp.sums)[pos], tessmarin::EntryChecksum(moved));
        }
    }
    return blocks;
}

// Entries at spread positions of each table block (main and spare areas,
// first and last page) to blocks in the programmed ranges, moved or not,
// and past the device; the rest erased.
void PutTables(std::vector<std::uint8_t>& image) {
    const std::uint32_t targets[] = {5, 66, 68, 100, 192, 300, 447, 448, 530, 1330, 1399, 3000};
    for (const TablePair& tp : Tables()) {
        std::uint8_t* blk = image.data() + size_t(tp.table) * kBlockBytes;
        std::fill_n(blk, kBlockBytes, 0xFF);
        std::uint32_t k = 0;
        for (std::uint32_t page : {0u, 1u, kPpb - 1})
            for (std::uint32_t at : {0u, 64u, kMainBytes - 4, kMainBytes + 8}) {
                store_be32(blk + page * kPageBytes + at, targets[k % std::size(targets)] * kPerBlock + 4 * k);
                ++k;
            }
    }
}

const std::vector<std::uint32_t> kBad[4] = {{300}, {68}, {525, 1400}, {}};

std::string JobText() {
    std::string text = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\nprogram_blocks = \"" +
                       kProgramBlocks + "\"\nworkspace_bytes = " + std::to_string(100 * kBlockBytes) +
                       "\n[settings]\n\"Bad block handling type\" = 0x33\n";
    for (int s = 1; s <= 4; ++s) {
        if (kBad[s - 1].empty()) continue;
        text += "[socket." + std::to_string(s) + "]\nbad_blocks = [";
        for (size_t k = 0; k < kBad[s - 1].size(); ++k) text += (k ? ", " : "") + std::to_string(kBad[s - 1][k]);
        text += "]\n";
    }
    return text;
}

class TessmarinJob : public NandjobRun {};

TEST_F(TessmarinJob, FourSocketsDumpedByteForByte) {
    std::vector<std::uint8_t> image = MakeImage(kN, 143);
    PutTables(image);
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("t4", JobText()), sim::kExitPass) << FileText(dir / "stderr.txt") << FileText(dir / "stdout.txt");
    const sim::BlockSelection selected = sim::ParseBlockSelection(kProgramBlocks, kN);
    const nlohmann::json r = Report("t4");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["programmed_twice"], nlohmann::json::array());
        const Model model(kBad[s - 1]);
        const auto rewritten = RewrittenBlocks(image, model);
        const std::vector<std::uint8_t> page = model.ManagementPage();
        RefDevice ref(kBad[s - 1]);
        for (std::uint32_t log = 0; log < kN; ++log) {
            if (!selected.Contains(log) && log != 65) continue;
            const Model::Place place = model.Of(log);
            if (!place.data) continue;
            auto it = rewritten.find(log);
            ref.WriteBlock(place.phys, it != rewritten.end() ? it->second.data() : image.data() + size_t(log) * kBlockBytes,
                           kPageBytes);
            if (log == 0 || log == 65) ref.dev.WritePageRaw(place.phys, 0, page.data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("t4", s), ref.dev));
    }

    // What the dumps show, by the layout: socket 2's pairs past its bad 68,
    // socket 1's logical 448 clamped without data, socket 3's group pair A.
    EXPECT_EQ(Model(kBad[1]).pairs[1], 69u);
    EXPECT_EQ(Model(kBad[1]).t, 81u);
    EXPECT_FALSE(Model(kBad[0]).Of(448).data);
    EXPECT_EQ(Model(kBad[2]).a[0], 526u);

    sim::Job job(sim::LoadJobFile(dir / "t4.toml"), std::move(image));
    const sim::JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(job.Device(s).DoublePrograms().empty()) << s;
        EXPECT_TRUE(out.sockets[size_t(s - 1)].passed) << s;
    }
    EXPECT_EQ(job.Host().LiveAllocations(), 0u);
}

}  // namespace
