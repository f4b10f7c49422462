// Whole jobs through the nandjob command with both Tessmarin4 schemes on
// this device, four sockets with different bad blocks (one inside a region,
// one inside a management pair or run, one inside a language group's pair),
// a whole-device image carrying address tables: each dump is compared byte
// for byte with a device built from a model of the layout, with the
// management pages and the rewritten tables where the layout puts them. The
// same job through sim::Job programs no page twice.
#include <functional>
#include <map>
#include <set>

#include "TessmarinModel.h"
#include "scheme_job.h"
#include "sim/host/Job.h"

using namespace schemejob;

namespace {

constexpr std::uint32_t kN = 2048, kPpb = 64;
constexpr std::uint32_t kPerBlock = kPpb * 4096;  // byte address step of a block
constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

struct Model;
using SlotWriter = std::function<void(std::uint32_t slot, std::uint32_t blk)>;

// What differs between the two schemes, as the layout gives it.
struct SchemeCase {
    const char* name;
    std::uint32_t id;
    std::string settings;
    bool leadingGood;                   // S = good at 65 before the pairs
    std::vector<std::uint32_t> runs;    // run lengths after the pairs
    std::uint32_t collapsedLast;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> regions;  // skip from first, clamp last
    std::uint32_t groups, groupBase;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairTables;  // table block, run moved into
    std::uint32_t workSpaceBlocks;
    std::string programBlocks;
    std::vector<std::uint32_t> bad[4];
    std::vector<std::uint32_t> targets;  // blocks the table entries point to
    std::function<void(const Model&, const SlotWriter&)> firstHalfSlots;
};

// The layout of one socket, built from the bad blocks alone.
struct Model {
    Model(const SchemeCase& c, const std::vector<std::uint32_t>& badList)
        : sc(c), bad(badList.begin(), badList.end()) {
        std::uint32_t next = 65;
        if (sc.leadingGood) next = (s = Good(next)) + 1;
        for (auto& p : pairs) next = (p = Run(next, 2)) + 2;
        for (std::uint32_t len : sc.runs) {
            runs.push_back(Run(next, len));
            next = runs.back() + len;
        }
        for (std::uint32_t m = 0; m < sc.groups; ++m) {
            a.push_back(Run(G(m), 2));
            b.push_back(Run(a[m] + 2, 2));
        }
    }
    std::uint32_t G(std::uint32_t m) const { return sc.groupBase + 398 * m; }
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
        for (auto [first, last] : sc.regions)
            if (log >= first && log <= last) return Region(log, first, last);
        std::uint32_t from = 65;
        if (sc.leadingGood && log == from++) return {s, true};
        if (log < from + 14) return {pairs[(log - from) / 2] + (log - from) % 2, true};
        from += 14;
        for (size_t i = 0; i < runs.size(); from += sc.runs[i++])
            if (log < from + sc.runs[i]) return {runs[i] + log - from, true};
        if (log <= sc.collapsedLast) return {sc.collapsedLast, log == sc.collapsedLast && !Bad(log)};
        const std::uint32_t m = (log - sc.groupBase) / 398, o = (log - sc.groupBase) % 398, g = G(m);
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
        const SlotWriter slot = [&](std::uint32_t n, std::uint32_t blk) {
            store_be32(&page[tessmarin::SlotOffset(n)], blk * kPerBlock);
        };
        sc.firstHalfSlots(*this, slot);
        store_be32(&page[124], tessmarin::ChecksumModel(page.data(), 128));
        for (std::uint32_t m = 0; m < sc.groups; ++m) {
            const std::uint32_t h = Good(G(m) + 68);
            const std::uint32_t v[6] = {a[m], b[m], G(m) + 68, h, Good(h + 1), G(m) + 398};
            for (std::uint32_t j = 0; j < 6; ++j) slot(100 + 6 * m + j, v[j]);
        }
        store_be32(&page[252], tessmarin::ChecksumModel(page.data() + 128, 128));
        std::uint32_t i = 0;
        for (std::uint32_t blk : bad) slot(200 + i++, blk);
        return page;
    }

    const SchemeCase& sc;
    std::set<std::uint32_t> bad;
    std::uint32_t s = 0, pairs[7] = {};
    std::vector<std::uint32_t> runs, a, b;
};

// Table blocks of the image with the blocks holding their checksums.
struct TablePair {
    std::uint32_t table, sums;
    int run;  // -1: a group table following the translation; else moved into that run + 2
};
std::vector<TablePair> Tables(const SchemeCase& c) {
    std::vector<TablePair> out;
    for (size_t i = 0; i < c.pairTables.size(); ++i)
        out.push_back({c.pairTables[i].first, c.pairTables[i].first + 1, int(c.pairTables[i].second)});
    for (std::uint32_t m = 0; m < c.groups; ++m)
        for (auto [t, s] : {std::pair{0u, 2u}, {1u, 3u}, {68u, 69u}})
            out.push_back({c.groupBase + 398 * m + t, c.groupBase + 398 * m + s, -1});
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
    for (const TablePair& tp : Tables(model.sc)) {
        block(tp.table);
        block(tp.sums);
        const std::uint8_t* src = image.data() + size_t(tp.table) * kBlockBytes;
        for (std::uint32_t pos = 0; pos < kBlockBytes; pos += 4) {
            const std::uint32_t entry = load_be32(src + pos);
            if (entry == kEmpty) continue;
            const std::uint32_t e = entry / kPerBlock;
            if (tp.run < 0 && e >= kN) continue;
            const std::uint32_t into = tp.run < 0 ? model.Of(e).phys : model.runs[size_t(tp.run)] + 2;
            if (into == e) continue;
            const std::uint32_t moved = entry + (into - e) * kPerBlock;
            store_be32(&block(tp.table)[pos], moved);
            store_be32(&block(tp.sums)[pos], tessmarin::EntryChecksum(moved));
        }
    }
    return blocks;
}

// Entries at spread positions of each table block (main and spare areas,
// first and last page) to the case's targets; the rest erased.
void PutTables(std::vector<std::uint8_t>& image, const SchemeCase& c) {
    for (const TablePair& tp : Tables(c)) {
        std::uint8_t* blk = image.data() + size_t(tp.table) * kBlockBytes;
        std::fill_n(blk, kBlockBytes, 0xFF);
        std::uint32_t k = 0;
        for (std::uint32_t page : {0u, 1u, kPpb - 1})
            for (std::uint32_t at : {0u, 64u, kMainBytes - 4, kMainBytes + 8}) {
                store_be32(blk + page * kPageBytes + at, c.targets[k % c.targets.size()] * kPerBlock + 4 * k);
                ++k;
            }
    }
}

std::string JobText(const SchemeCase& c) {
    std::string text = "image = \"img.bin\"\noperations = [\"program\", \"verify\"]\nprogram_blocks = \"" +
                       c.programBlocks + "\"\nworkspace_bytes = " + std::to_string(c.workSpaceBlocks * kBlockBytes) +
                       "\n[settings]\n\"Bad block handling type\" = " + std::to_string(c.id) + "\n" + c.settings;
    for (int s = 1; s <= 4; ++s) {
        if (c.bad[s - 1].empty()) continue;
        text += "[socket." + std::to_string(s) + "]\nbad_blocks = [";
        for (size_t k = 0; k < c.bad[s - 1].size(); ++k) text += (k ? ", " : "") + std::to_string(c.bad[s - 1][k]);
        text += "]\n";
    }
    return text;
}

const SchemeCase kCases[] = {
    {"Tessmarin4",
     0x33,
     "",
     false,
     {3},
     192,
     {{1, 64}, {193, 448}, {449, 512}, {513, 523}, {1718, 2047}},
     3,
     524,
     {{79, 0}},
     100,
     "0-200,440-460,505-600,1320-1400",
     // Inside region 193..448 (448 clamped), inside pair P1, inside group 0's pair A.
     {{300}, {68}, {525, 1400}, {}},
     {5, 66, 68, 100, 192, 300, 447, 448, 530, 1330, 1399, 3000},
     [](const Model& m, const SlotWriter& slot) {
         slot(0, m.Good(1));
         slot(1, 65);
         for (std::uint32_t i = 0; i < 7; ++i) {
             slot(2 * i + 2, m.pairs[i]);
             slot(2 * i + 3, m.pairs[i] + 2);
         }
         slot(16, m.runs[0]);
         slot(17, m.runs[0] + 3);
         slot(18, m.runs[0] + 3);
         const std::uint32_t starts[] = {193, m.Good(193), 449, m.Good(449), 513, kN - 330, kN};
         for (std::uint32_t i = 0; i < 7; ++i) slot(19 + i, starts[i]);
     }},
    {"Tessmarin4_1",
     0x41,
     "\"Tessmarin4 - language cnt\" = 4\n",
     true,
     {4, 4},
     128,
     {{1, 64}, {129, 384}, {385, 448}, {449, 455}},
     4,
     456,
     {{80, 0}, {84, 1}},
     140,
     "0-140,370-400,440-560,1640-1730",
     // Inside region 129..384 (384 clamped), inside run Q, inside group 0's pair A.
     {{383}, {81}, {457, 1700}, {}},
     {5, 66, 82, 100, 128, 383, 384, 458, 470, 1660, 1720, 3000},
     [](const Model& m, const SlotWriter& slot) {
         slot(0, m.Good(1));
         slot(1, 65);
         slot(2, m.s);
         for (std::uint32_t i = 0; i < 7; ++i) {
             slot(2 * i + 3, m.pairs[i]);
             slot(2 * i + 4, m.pairs[i] + 2);
         }
         const std::uint32_t q = m.runs[0], r = m.runs[1];
         const std::uint32_t v[] = {q, q + 4, r, r + 4, r + 4, 129, m.Good(129), 385, m.Good(385), 449};
         for (std::uint32_t i = 0; i < 10; ++i) slot(17 + i, v[i]);
     }},
};

class TessmarinJob : public NandjobRun, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(TessmarinJob, FourSocketsDumpedByteForByte) {
    const SchemeCase& c = GetParam();
    std::vector<std::uint8_t> image = MakeImage(kN, 143 + c.id);
    PutTables(image, c);
    WriteFile(dir / "img.bin", image);
    ASSERT_EQ(Run("t4", JobText(c)), sim::kExitPass) << FileText(dir / "stderr.txt") << FileText(dir / "stdout.txt");
    const sim::BlockSelection selected = sim::ParseBlockSelection(c.programBlocks, kN);
    const nlohmann::json r = Report("t4");
    for (int s = 1; s <= 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["verdict"], "pass");
        EXPECT_EQ(r["sockets"][size_t(s - 1)]["programmed_twice"], nlohmann::json::array());
        const Model model(c, c.bad[s - 1]);
        const auto rewritten = RewrittenBlocks(image, model);
        const std::vector<std::uint8_t> page = model.ManagementPage();
        RefDevice ref(c.bad[s - 1]);
        for (std::uint32_t log = 0; log < kN; ++log) {
            if (!selected.Contains(log) && log != 65) continue;
            const Model::Place place = model.Of(log);
            if (!place.data) continue;
            auto it = rewritten.find(log);
            ref.WriteBlock(place.phys,
                           it != rewritten.end() ? it->second.data() : image.data() + size_t(log) * kBlockBytes,
                           kPageBytes);
            if (log == 0 || log == 65) ref.dev.WritePageRaw(place.phys, 0, page.data());
        }
        EXPECT_TRUE(DumpMatches(SocketDumpFile("t4", s), ref.dev));
    }

    sim::Job job(sim::LoadJobFile(dir / "t4.toml"), std::move(image));
    const sim::JobOutcome out = job.Run();
    ASSERT_FALSE(out.hostError) << out.hostError->what();
    for (int s = 1; s <= 4; ++s) {
        EXPECT_TRUE(job.Device(s).DoublePrograms().empty()) << s;
        EXPECT_TRUE(out.sockets[size_t(s - 1)].passed) << s;
    }
    EXPECT_EQ(job.Host().LiveAllocations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, TessmarinJob, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// What the dumps above show, by the model: the bad blocks move what the
// layout says they move.
TEST(TessmarinJobModel, TheBadBlocksLandWhereTheCasesSay) {
    const SchemeCase& t4 = kCases[0];
    EXPECT_FALSE(Model(t4, t4.bad[0]).Of(448).data);
    EXPECT_EQ(Model(t4, t4.bad[1]).pairs[1], 69u);
    EXPECT_EQ(Model(t4, t4.bad[1]).runs[0], 81u);
    EXPECT_EQ(Model(t4, t4.bad[2]).a[0], 526u);
    const SchemeCase& t41 = kCases[1];
    EXPECT_FALSE(Model(t41, t41.bad[0]).Of(384).data);
    EXPECT_EQ(Model(t41, t41.bad[1]).runs[0], 82u);
    EXPECT_EQ(Model(t41, t41.bad[1]).runs[1], 86u);
    EXPECT_EQ(Model(t41, t41.bad[2]).a[0], 458u);
}

}  // namespace
