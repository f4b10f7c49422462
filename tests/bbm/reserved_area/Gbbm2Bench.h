// A scheme bench for the GBBM2 schemes: the device geometries they were
// made for and their area settings.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SchemeBench.h"
#include "reserved_area/Gbbm2Scheme.h"

namespace gbbm2test {

using Bytes = std::vector<u8>;
using schemebench::BadLists;
using schemebench::Geometry;

constexpr u32 kGbbm2 = 0x21, kUpcb = 0x1c;

// 2048 blocks of 64 pages of main + spare words on a bus of width bits.
inline Geometry Device(u32 mainWords, u32 spareWords, u8 width) {
    Geometry g;
    g.mainWords = mainWords;
    g.spareWords = spareWords;
    g.width = width;
    return g;
}
inline Geometry Small8() { return Device(512, 16, 8); }
inline Geometry Wide16() { return Device(1024, 32, 16); }

struct Areas {
    u32 rbaStart = 1900, rbaBlocks = 148, ubaStart = 0, unlockedStart = 1000;
};

inline void SetAreas(sim::SimHost& host, const Areas& a) {
    host.SetSetting("Unlocked area: Start block", a.unlockedStart);
    host.SetSetting("RBA area: Start block", a.rbaStart);
    host.SetSetting("RBA area: Number of blocks", a.rbaBlocks);
    host.SetSetting("UBA area: Start block", a.ubaStart);
    host.SetSetting("OS: Start block", 7);
    host.SetSetting("OS: Number of blocks", 9);
    host.SetSetting("LPCB location in image file", 0);
}

// A bench for one of the area schemes; imageBlocks of a pattern image. The
// scheme's own bench sets its settings.
template <class SchemeType, u32 kDefaultId>
struct AreaSchemeBench {
    explicit AreaSchemeBench(Geometry g, u32 imageBlocks) : bench(g) {
        if (imageBlocks) bench.SetPatternImage(imageBlocks);
    }
    SchemeType& Create(u32 id = kDefaultId) {
        bench.Create(id);
        return Scheme();
    }
    SchemeType& Scheme() { return bench.template SchemeAs<SchemeType>(); }
    u32 PageBytes() const { return bench.Geo().PageBytes(); }
    u32 MainBytes() const { return bench.Geo().mainWords * bench.Geo().WordBytes(); }
    schemebench::SchemeBench bench;
};

// An area check that stops Initialize: the image's blocks, the areas and its message.
struct AreaRefusal {
    u32 imgBlocks;
    Areas a;
    const char* message;
};

// Each refusal stops Initialize on the small 8-bit device with 553 and its
// message, nothing selected on the host lists.
template <class Bench>
void ExpectAreaRefusals(const std::vector<AreaRefusal>& cases) {
    for (const AreaRefusal& c : cases) {
        SCOPED_TRACE(c.message);
        Geometry g = Small8();
        g.imgBlocks = c.imgBlocks;
        Bench t(g, c.a);
        const sim::HostError e = schemebench::CaughtHostError([&] { t.Create(); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.message);
        EXPECT_TRUE(t.bench.Host().SelectionCalls().empty());
    }
}

// The worked socket: bad blocks in the locked, unlocked and reserved areas.
inline const std::vector<u32> kWorkedBad = {5, 1200, 1900, 2047, 500};

inline Bytes PageBytes(const u8* p, u32 bytes) { return p ? Bytes(p, p + bytes) : Bytes{}; }
inline Bytes Slice(const u8* p, u32 at, u32 n) { return Bytes(p + at, p + at + n); }
inline bool AllFF(const u8* p, u32 n) {
    for (u32 k = 0; k < n; ++k)
        if (p[k] != 0xFF) return false;
    return true;
}
// A copy with bytes 2k and 2k + 1 exchanged (a page as a 16-bit bus gets it).
inline Bytes Swapped(Bytes b) {
    for (size_t k = 0; k + 1 < b.size(); k += 2) std::swap(b[k], b[k + 1]);
    return b;
}

}  // namespace gbbm2test
