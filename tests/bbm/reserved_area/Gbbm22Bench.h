// A scheme bench for the GBBM v2.2 schemes of the VXN image format: their
// area, partition and EULQ settings, and a model of the pages they serve.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "Gbbm2Bench.h"
#include "HammingModel.h"
#include "reserved_area/Gbbm22VxnScheme.h"

namespace gbbm22test {

using namespace gbbm2test;
using schemebench::SchemeBench;

constexpr u32 kVxn = 0x5f, kZorv = 0x70;

struct Partition {
    u32 id, attribute, start, length;
};
inline const std::vector<Partition> kPartitions = {{0x10, 0x1, 0, 40}, {0x21, 0x2, 40, 1500}};
inline const std::string kEulqText1 = "EULQ first text", kEulqText2 = "second";

inline void SetV22Settings(sim::SimHost& host, const Areas& a, const std::vector<Partition>& parts = kPartitions) {
    host.SetSetting("Unlocked area: Start block", a.unlockedStart);
    host.SetSetting("RBA area: Start block", a.rbaStart);
    host.SetSetting("RBA area: Number of blocks", a.rbaBlocks);
    host.SetSetting("UBA area: Start block", a.ubaStart);
    host.SetSetting("NumOfPartEntry", u32(parts.size()));
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string n = "Partition " + std::to_string(k + 1) + " ";
        host.SetSetting(n + "ID", parts[k].id);
        host.SetSetting(n + "Attribute", parts[k].attribute);
        host.SetSetting(n + "Start", parts[k].start);
        host.SetSetting(n + "Length", parts[k].length);
    }
    host.SetSetting("EULQID", 0x11223344);
    host.SetSetting("EULQSize", 0x800);
    host.SetStringSetting("EULQInf1", kEulqText1);
    host.SetStringSetting("EULQInf2", kEulqText2);
}

inline BadLists Lists(std::vector<u32> d0, std::vector<u32> d1 = {}, std::vector<u32> d2 = {},
                      std::vector<u32> d3 = {}) {
    return {std::move(d0), std::move(d1), std::move(d2), std::move(d3)};
}

// A bench with the v2.2 settings; imageBlocks of a pattern image.
struct V22 : AreaSchemeBench<Gbbm22VxnScheme, kVxn> {
    explicit V22(Geometry g, Areas a = {}, u32 imageBlocks = 0) : AreaSchemeBench(g, imageBlocks) {
        SetV22Settings(bench.Host(), a);
    }
};

// A bench for any v2.2 scheme by its ID, with the control pages asked
// through a window of one block (the scheme reads none).
struct V22SchemeBench {
    V22SchemeBench(Geometry g, u32 id) : bench(g), m_id(id) {}
    Gbbm22Scheme& Create() {
        bench.Create(m_id);
        return Scheme();
    }
    Gbbm22Scheme& Scheme() { return bench.SchemeAs<Gbbm22Scheme>(); }
    u32 PageBytes() const { return bench.Geo().PageBytes(); }
    u32 MainBytes() const { return bench.Geo().mainWords * bench.Geo().WordBytes(); }
    schemebench::PageAnswer ControlPage(u32 blk, u32 page) {
        bench.SetPatternImage(1);
        ImagePageInfo window = bench.Window(0, 1);
        return bench.PageData(blk, page, window);
    }
    SchemeBench bench;

private:
    u32 m_id;
};

// Every page of the six control blocks from logical block first on, of
// the schemes whose large pages carry only the UPCB's (d = 2) and the LPCB's
// (d = 4) pages 0 and 1: the blank blocks in mode 0, the other pages blank,
// those four as expected(d, page, dut) gives them.
template <class Expected>
void ExpectSixBlocksOfLargePages(V22SchemeBench& t, u32 first, Expected&& expected) {
    const u32 P = t.PageBytes();
    for (u32 d = 0; d < 6; ++d)
        for (u32 page = 0; page < t.bench.Geo().pagesPerBlock; ++page) {
            SCOPED_TRACE("control block " + std::to_string(d) + " page " + std::to_string(page));
            const schemebench::PageAnswer a = t.ControlPage(first + d, page);
            EXPECT_EQ(a.mode, d < 2 ? DATA_MODE_IMAGE : DATA_MODE_BUFFERS);
            for (int i = 0; i < 4; ++i) {
                const u8* served = a.data[size_t(d < 2 ? 0 : i)];
                if ((d != 2 && d != 4) || page >= 2)
                    EXPECT_TRUE(AllFF(served, P)) << i;
                else
                    EXPECT_EQ(PageBytes(served, P), expected(d, page, i)) << i;
            }
        }
}

// A kind page as built, before the pair swap of a 16-bit bus.
inline Bytes Built(const Gbbm22VxnScheme& s, int dut, u8 kind, const Geometry& g) {
    const Bytes b = PageBytes(s.KindPage(dut, kind), g.PageBytes());
    return g.width == 16 ? Swapped(b) : b;
}

// Where one sector of a served large page comes from: sector `sector` of
// kind `kind`, or blank (kind < 0).
struct Src {
    int kind = -1;
    u32 sector = 0;
};

// The served large page: each sector and the first 16 spare bytes of its
// kind in the four sectors and groups, the rest 0xFF, then the inverted
// Hamming code of every sector that is not blank in bytes 8-10 of its group.
inline Bytes ModelLargePage(const Gbbm22VxnScheme& s, int dut, const Geometry& g, const std::array<Src, 4>& src) {
    const u32 main = g.mainWords * g.WordBytes();
    Bytes out(g.PageBytes(), 0xFF);
    for (u32 k = 0; k < 4; ++k) {
        if (src[k].kind < 0) continue;
        const u8* kind = s.KindPage(dut, u8(src[k].kind));
        std::memcpy(out.data() + 512 * k, kind + 512 * src[k].sector, 512);
        std::memcpy(out.data() + main + 16 * k, kind + main, 16);
        const auto ecc = testsupport::ModelEccGen3(out.data() + 512 * k, true);
        std::memcpy(out.data() + main + 16 * k + 8, ecc.data(), 3);
    }
    return out;
}

}  // namespace gbbm22test
