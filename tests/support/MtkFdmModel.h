// A model of the MTK FDM 4 layouts for tests: the settings of a partition
// table, each socket's block map built from its bad blocks by counting good
// blocks, and the pages the schemes write, with both spare layouts from the
// bit-by-bit code models.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MtkCodeModel.h"
#include "byte_order.h"
#include "sim/host/SimHost.h"

namespace mtkmodel {

using Bytes = std::vector<std::uint8_t>;
// Marks both the start of a partition that is not set and a logical block with no physical block.
// Being all ones it exceeds real block numbers, so taking the minimum with devBlocks turns a
// missing file system into the end of the device.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

struct Partition {
    std::uint32_t start = kNone, size = 0, code = 1, flag = 0, max = 0;
};

struct Table {
    std::vector<Partition> parts;  // partitions 1.. in order; the rest unused code partitions
    bool fdm45 = false;            // five settings per partition, "MRFlag" and "Max blocks"
    std::uint32_t version = 1, feature = 1;

    // Indexes past the list give the default Partition (code 1, size 0), so callers can walk all
    // 16 slots without a bounds check.
    Partition Part(size_t p) const { return p < parts.size() ? parts[p] : Partition{}; }
    // Index of the file-system partition (first with CodeFlag 0).
    size_t Fs() const {
        // With no such partition the answer is parts.size(). Part() then gives the default there,
        // so F() is kNone and R() and L() are 0.
        for (size_t p = 0; p < parts.size(); ++p)
            if (parts[p].code == 0) return p;
        return parts.size();
    }
    std::uint32_t K() const { return std::uint32_t(Fs()); }
    std::uint32_t F() const { return Part(Fs()).start; }
    // A region is 256 blocks, so a size of 1024 gives 4 regions and a remainder below 256 is
    // dropped.
    std::uint32_t R() const { return Part(Fs()).size >> 8; }
    std::uint32_t L() const { return fdm45 ? Part(Fs()).max : Part(Fs()).flag; }

    // The settings by name (TOML lines when toml, else into host).
    std::vector<std::pair<std::string, std::uint32_t>> Settings() const {
        std::vector<std::pair<std::string, std::uint32_t>> s;
        // All 16 partitions are written, unused ones with their defaults, so settings left from an
        // earlier table are overwritten.
        for (size_t p = 0; p < 16; ++p) {
            const Partition q = Part(p);
            const std::string n = "MTK Partition " + std::to_string(p + 1) + " ";
            s.push_back({n + "Start", q.start});
            s.push_back({n + "Size", q.size});
            s.push_back({n + "CodeFlag", q.code});
            s.push_back({n + (fdm45 ? "MRFlag" : "MFlag"), q.flag});
            if (fdm45) s.push_back({n + "Max blocks", q.max});
        }
        if (fdm45) {
            s.push_back({"Version", version});
            s.push_back({"Feature set", feature});
        }
        return s;
    }
    void Apply(sim::SimHost& host) const {
        for (const auto& [name, value] : Settings()) host.SetSetting(name, value);
    }
    std::string Toml() const {
        std::string t;
        for (const auto& [name, value] : Settings()) t += "\"" + name + "\" = " + std::to_string(value) + "\n";
        return t;
    }
};

struct Geo {
    std::uint32_t devBlocks, pagesPerBlock, mainWords, mainBytes, spareBytes;
    std::uint32_t PageBytes() const { return mainBytes + spareBytes; }
    bool Large() const { return mainWords == 2048; }
};

// One socket's layout from its bad blocks.
struct SocketMap {
    SocketMap(const Table& t, const Geo& g, const std::vector<std::uint32_t>& badList,
              const std::vector<std::uint32_t>& sequence)
        : bad(badList.begin(), badList.end()), map(g.devBlocks, kNone) {
        // Two maps are joined here: logical blocks below F skip bad blocks, and from F on come L
        // pool blocks followed by one block for each of the R regions. sequence needs at least L
        // values when there is a file system.
        const std::uint32_t F = t.F(), L = t.L(), R = t.R();
        const std::uint32_t codeEnd = std::min(F, g.devBlocks);
        bool fota = t.fdm45 && !(t.feature & 1);
        size_t E = 16, h = 16;
        if (fota) {
            // E ends the run of code partitions from index 2, and h is the first of them with a
            // block maximum. Below h the plain skip from block 0 applies; from h on each partition
            // is placed separately.
            for (E = 2; E < 16 && t.Part(E).code == 1; ++E) {
            }
            for (h = 2; h < E && t.Part(h).max == 0; ++h) {
            }
        }
        const std::uint32_t X = (!fota || h == E) ? codeEnd : t.Part(h).start;
        for (std::uint32_t l = 0; l < X; ++l) map[l] = GoodFrom(0, l);
        for (size_t p = h; fota && p < E; ++p) {
            const Partition prev = t.Part(p - 1), q = t.Part(p);
            // A maximum reserves a fixed physical span: if the previous partition starts at
            // physical 10 with max 8, this one searches from 18 however many bad blocks the span
            // held. Without a maximum the search goes on right after the previous partition's last
            // block. Either way the previous partition must be mapped already, hence the ascending
            // order.
            std::uint32_t c = prev.max ? map[prev.start] + prev.max : map[prev.start + prev.size - 1] + 1;
            // c is set to the block found and then stepped, so consecutive logical blocks cannot
            // share a physical one.
            for (std::uint32_t l = q.start; l < q.start + q.size; ++l, ++c) map[l] = c = GoodFrom(c, 0);
        }
        if (F == kNone || t.Fs() == t.parts.size()) return;
        std::vector<long long> cap;
        long long sum = 0;
        for (std::uint32_t r = 0; r < R; ++r) {
            std::uint32_t n = 0;
            for (std::uint32_t b : bad) n += b >= F + 256 * r && b < F + 256 * (r + 1);
            badIn.push_back(n);
            // cap holds running sums of the usable blocks. 244 - n is 256 less the n + 12 that
            // BuiltPage writes into the region's own page.
            cap.push_back(sum += 244 - (long long)n);
            // The first good block of each region is taken here, which is why the pool below
            // counts from the second.
            map[F + L + r] = GoodFrom(F + 256 * r, 0);
        }
        std::uint32_t cur = 0, m = 0;
        for (std::uint32_t k = 0; k < L; ++k) {
            // Picks the first region whose running sum exceeds the value. With 3 bad blocks in
            // region 0 and none in region 1 the sums are 241 and 485, so 240 falls in region 0 and
            // 241 in region 1. A value not below the last sum leaves tr at R, just past the
            // regions.
            std::uint32_t tr = 0;
            while (tr < R && cap[tr] <= (long long)sequence[k]) ++tr;
            // The count restarts only on a step to a higher region, so the sequence is expected
            // not to fall back to an earlier one.
            if (tr > cur) m = 0;
            cur = tr;
            map[F + k] = GoodFrom(F + 256 * tr, ++m);
        }
    }
    // The n-th good block (from 0) at or after from.
    std::uint32_t GoodFrom(std::uint32_t from, std::uint32_t n) const {
        // n drops only on good blocks because the bad test comes first: with block 5 bad,
        // GoodFrom(4, 1) passes 4, skips 5 and gives 6. There is no upper limit, so the result can
        // lie beyond the region or the device.
        for (std::uint32_t b = from;; ++b)
            if (!bad.count(b) && n-- == 0) return b;
    }
    // The 64-bit argument keeps sums such as start + size from wrapping back to a low block when
    // start is kNone.
    std::uint32_t At(std::uint64_t log) const { return log < map.size() ? map[log] : kNone; }

    std::set<std::uint32_t> bad;
    std::vector<std::uint32_t> map;
    std::vector<std::uint32_t> badIn;  // listed bad blocks per region
};

// Spare layout 1 (512-byte codes, sum or value) or 2 (256-byte codes per
// 16-byte section, 8-byte code in the pattern form), in place.
inline void SpareModel(const Geo& g, std::uint8_t* page, int layout, bool pattern, std::uint32_t value) {
    // The main area must be final before this runs, since the codes are computed from it. Layout 2
    // does not use value.
    std::uint8_t* spare = page + g.mainBytes;
    if (layout == 2) {
        const std::uint32_t sections = g.Large() ? (pattern ? 2 : 4) : 1;
        for (std::uint32_t s = 0; s < sections; ++s) {
            const auto a = testsupport::ModelEcc256(page + 512 * s), b = testsupport::ModelEcc256(page + 512 * s + 256);
            std::copy(a.begin(), a.end(), spare + 16 * s + 8);
            std::copy(b.begin(), b.end(), spare + 16 * s + 11);
            if (pattern) {
                // This code covers spare bytes 0 to 7 of the section, which are left as they were,
                // and fills the last two bytes after the two 3-byte codes.
                const auto c = testsupport::ModelEcc8(spare + 16 * s);
                std::copy(c.begin(), c.end(), spare + 16 * s + 14);
            }
        }
        return;
    }
    const auto slot = [&](std::uint32_t s, std::uint32_t at) {
        const auto c = testsupport::ModelGetECCVal(page + 512 * s);
        std::copy(c.begin(), c.end(), spare + at);
    };
    if (pattern) {
        if (g.Large()) {
            slot(0, 8);
            slot(1, 24);
            store_le32(spare + 4, value);
        } else {
            slot(0, 0);
            store_le32(spare + 12, value);
        }
        return;
    }
    if (g.Large())
        for (std::uint32_t s = 0; s < 4; ++s) slot(s, 44 + 4 * s);
    else
        slot(0, 8);
    std::uint16_t sum = 0;
    // The sum covers each 16-bit word but the last, where it is stored, modulo 65536. It includes
    // the codes just placed, so it has to come after them; with 64 spare bytes it adds bytes 0 to
    // 61 and lands at 62.
    for (std::uint32_t k = 0; k + 1 < g.spareBytes / 2; ++k) sum = std::uint16_t(sum + load_le16(spare + 2 * k));
    store_le16(spare + g.spareBytes - 2, sum);
}

// The pages over a copy of the image page; spare codes left to SpareModel.
inline void BootHeaderFields(std::uint8_t* page, const Table& t, const SocketMap& m) {
    for (std::uint32_t h = 0; h < 8; ++h)
        for (std::uint32_t j = 1; j <= 6; ++j)
            store_le16(page + 64 * h + 50 + 2 * (j - 1), j < t.Part(0).size ? std::uint16_t(m.At(j)) : 0);
}
inline void ListRecords(std::uint8_t* page, const Table& t, const SocketMap& m, std::uint32_t first) {
    for (std::uint32_t r = 0; r < 10; ++r) {
        const std::uint32_t p = first + r;
        // Only bytes 8 to 11 and, for a tagged partition, 12 to 15 of a record are written; the
        // rest keeps the image's content.
        store_le32(page + 16 * r + 8, p < t.K() ? m.At(t.Part(p).start) : 0);
        if (t.Part(p).flag == 1) std::memcpy(page + 16 * r + 12, "ENFB", 4);
        if (t.Part(p).flag == 2 && t.fdm45) std::memcpy(page + 16 * r + 12, "RESB", 4);
    }
}
inline void ListPageFields(std::uint8_t* page, const Table& t, const SocketMap& m) {
    ListRecords(page, t, m, 1);
    // The older form stores 16 bits, so bytes 162 and 163 stay as in the image.
    if (t.fdm45)
        store_le32(page + 160, t.K() - 1);
    else
        store_le16(page + 160, std::uint16_t(t.K() - 1));
}
// Entries of the block map page of partition p; false when the page has none.
inline bool MapPageFields(std::uint8_t* page, const Geo& g, const Partition& q, const SocketMap& m,
                          std::uint32_t pageNo) {
    const std::uint32_t n = g.mainWords / 4, first = pageNo * n;
    // Also keeps q.size - first from wrapping. A page starting exactly at the size counts as built
    // with no entries: 512 blocks at 512 entries a page make page 1 such a page, and its spare
    // codes are still renewed.
    if (first > q.size) return false;
    for (std::uint32_t e = 0; e < std::min(n, q.size - first); ++e)
        store_le32(page + 4 * e, m.At(std::uint64_t(q.start) + 1 + first + e));
    return true;
}
inline void PatternFields(std::uint8_t* page, std::uint32_t value) {
    // One copy falls in each 256-byte half of the first sector.
    store_le32(page + 0x40, value);
    store_le32(page + 0x140, value);
}
// Copies the 31 characters without a terminating zero.
inline void FotaHeaderFields(std::uint8_t* page) { std::memcpy(page, "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31); }
inline void FotaSpaceFields(std::uint8_t* page, const Table& t, const SocketMap& m) {
    store_le32(page + 4, t.K() - 2);
    std::fill(page + 8, page + 268, 0);
    // The erased gap splits the table: partitions 2 to 11 fill bytes 8 to 127, and 12 to 15 go on
    // from 144.
    std::fill(page + 128, page + 144, 0xFF);
    for (std::uint32_t p = 2; p < t.K() && p < 16; ++p) {
        const Partition q = t.Part(p);
        std::uint8_t* e = page + (p < 12 ? 8 + 12 * (p - 2) : 144 + 12 * (p - 12));
        const std::uint32_t last = m.At(std::uint64_t(q.start) + q.size - 1);
        store_le32(e, m.At(q.start));
        store_le32(e + 4, last);
        // The third word is the end of the reserved span: a start at physical 100 with max 30
        // gives 129, while without a maximum it repeats the last block.
        store_le32(e + 8, q.max ? m.At(q.start) + q.max - 1 : last);
    }
    std::uint32_t sum = 0;
    // The 67 words are bytes 0 to 267, including the first four from the image, so the sum is
    // taken after the other fields are set.
    for (std::uint32_t w = 0; w < 67; ++w) sum += load_le32(page + 4 * w);
    store_le32(page + 268, sum);
}
inline void FotaListFields(std::uint8_t* page, const Table& t, const SocketMap& m) {
    ListRecords(page, t, m, 2);
    store_le32(page + 160, t.K() - 2);
}

// The page a socket gets for logical block blk, page p, from the image page
// (null: the image page unchanged).
inline bool BuiltPage(const Table& t, const Geo& g, const SocketMap& m, std::uint32_t blk, std::uint32_t p,
                      std::uint8_t* page) {
    const int layout = t.fdm45 && t.version == 2 ? 2 : 1;
    // Without a file system the limit is the device end, so no block of the device takes the
    // region branch.
    const std::uint32_t F = t.Fs() < t.parts.size() && t.F() != kNone ? t.F() : g.devBlocks;
    if (blk == 0 && p == 0) {
        BootHeaderFields(page, t, m);
    } else if (blk >= F) {
        const std::uint32_t first = F + t.L();
        // Pool blocks and later pages of region blocks keep the image; only page 0 of each
        // region's first good block is built.
        if (p != 0 || blk < first || blk >= first + t.R()) return false;
        const std::uint32_t value = m.badIn[blk - first] + 12;
        PatternFields(page, value);
        SpareModel(g, page, layout, true, value);
        return true;
    } else if (blk == t.Part(1).start && (!t.fdm45 || (t.feature & 1)) && p == g.pagesPerBlock - 1) {
        ListPageFields(page, t, m);
    } else if (blk == t.Part(1).start && t.fdm45 && !(t.feature & 1) && p < 3) {
        if (p == 0) {
            FotaHeaderFields(page);
            // Returns before SpareModel, so this page keeps the spare area of the image.
            return true;
        }
        if (p == 1) FotaSpaceFields(page, t, m);
        if (p == 2) FotaListFields(page, t, m);
    } else {
        // The map pages sit in the first block of a code partition with flag 1. Page 0 of block 0
        // and the list pages were taken by earlier branches, so the order of the tests matters.
        size_t k = 0;
        while (k < t.K() && !(t.Part(k).start == blk && t.Part(k).flag == 1 && t.Part(k).code == 1)) ++k;
        if (k == t.K() || !MapPageFields(page, g, t.Part(k), m, p)) return false;
    }
    SpareModel(g, page, layout, false, 0);
    return true;
}

}  // namespace mtkmodel
