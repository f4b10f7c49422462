// The Monahans schemes on the bench: the two geometries they were made for,
// their settings, and the table page served against its hand-built model.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "MonahansTableModel.h"
#include "SchemeBench.h"
#include "vendor/MonahansScheme.h"

namespace monahansbench {

using monahansmodel::Entry;
using monahansmodel::Layout;
using monahansmodel::Spare;
using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Bytes = std::vector<u8>;

constexpr u32 kMonahansId = 0x6c;
constexpr u32 kLastPage = 63;

// 2048 + 64 bytes on 8 bits, 1024 + 32 words on 16 bits: both 64-byte spares.
inline Geometry Bytes8() { return Geometry::Large8(); }
inline Geometry Words16() {
    Geometry g;
    g.mainWords = 1024;
    g.spareWords = 32;
    return g;
}
// The model counts in bytes, so word counts are scaled by the bus width: Words16 gives 2048, 64
// and 2.
inline Layout LayoutOf(const Geometry& g) { return {g.mainWords * g.WordBytes(), g.spareWords * g.WordBytes(), g.WordBytes()}; }

// A negative value means the setting is never handed to the host, which differs from setting it to
// 0.
struct Settings {
    int reserved = 16;  // -1: absent
    int spare = -1;     // "Spare area"; -1 absent
    int force = -1;
    int next = -1;
};

// The constructor stores the image and settings but creates no scheme. Further settings or image
// changes therefore belong between construction and Make, as creation already reads settings.
struct Monahans {
    explicit Monahans(Geometry g = Bytes8(), Settings s = {}, u32 scheme = kMonahansId) : bench(g), id(scheme) {
        bench.SetPatternImage(8);
        auto set = [&](const char* name, int v) {
            if (v >= 0) bench.Host().SetSetting(name, u32(v));
        };
        set("MON: Number of Reserved blocks", s.reserved);
        set("Spare area", s.spare);
        set("MON: Force filling FF to reserved bad block tables", s.force);
        set("MON: Next Block of Reserved Area", s.next);
    }
    // Creates the scheme, then powers up with the given bad blocks per DUT. The bench owns the
    // returned scheme.
    MonahansScheme& Make(const BadLists& bad = {}) {
        bench.Create(id);
        bench.PowerUp(bad);
        return bench.SchemeAs<MonahansScheme>();
    }
    // Copies one socket's buffer for a page of logical block 0. Buffer mode is expected because
    // each socket has its own table.
    Bytes Served(int dut, u32 page = kLastPage) {
        const auto a = bench.PageData(0, page);
        EXPECT_EQ(a.mode, DATA_MODE_BUFFERS);
        return Bytes(a.data[dut], a.data[dut] + bench.Geo().PageBytes());
    }
    // Builds on the image page as it is at the time of the call, so a test that edits the image
    // gets matching expectations. Each entry pairs a bad block with its replacement.
    Bytes Expected(u32 reserved, const std::vector<Entry>& entries, Spare spare = Spare::Image, u32 page = kLastPage) {
        return monahansmodel::TablePage(bench.ImagePage(0, page), LayoutOf(bench.Geo()), reserved, entries, spare);
    }
    SchemeBench bench;
    u32 id;
};

}  // namespace monahansbench
