// Large pages served as four sectors: the header, header-over-image and map
// composites, any four named sectors, "X doubled", and pages too small.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostErrors.h"
#include "reserved_area/FourSectorPage.h"
#include "sim/host/SimHost.h"
#include "sim/ose/Console.h"

using namespace gbbm;
using Bytes = std::vector<u8>;

namespace {

const PageLayout k2048{2048, 64};
const PageLayout kThisDevice{4096, 128};  // 2048 + 64 words of 16 bits

// A page whose every byte tells its source and position apart.
Bytes Distinct(const PageLayout& layout, u8 seed) {
    Bytes page(layout.PageBytes());
    for (size_t k = 0; k < page.size(); ++k) page[k] = u8(seed + k * 13 + (k >> 8));
    return page;
}

// One run of the expected page: length bytes at out offset `at`, copied from
// src at `from`, or 0xFF when src is null.
struct Run {
    u32 at;
    const Bytes* src;
    u32 from;
    u32 length;
};

struct ComposeCase {
    std::string what;
    const PageLayout& layout;
    std::function<bool(u8* out)> compose;
    const Bytes* base;  // the page the expected one starts from; null: all 0xFF
    std::vector<Run> runs;
};

Bytes Expected(const ComposeCase& c) {
    Bytes page = c.base ? *c.base : Bytes(c.layout.PageBytes(), 0xFF);
    for (const Run& r : c.runs) {
        if (r.src)
            std::memcpy(page.data() + r.at, r.src->data() + r.from, r.length);
        else
            std::memset(page.data() + r.at, 0xFF, r.length);
    }
    return page;
}

void RunCases(const std::vector<ComposeCase>& cases) {
    for (const ComposeCase& c : cases) {
        Bytes out(c.layout.PageBytes(), 0x3C);
        EXPECT_TRUE(c.compose(out.data())) << c.what;
        EXPECT_EQ(out, Expected(c)) << c.what;
    }
}

std::vector<ComposeCase> CasesFor(const PageLayout& L, const Bytes& hdr, const Bytes& map, const Bytes& img,
                                  const Bytes& part) {
    const u32 m = L.main_bytes;
    return {
        {"header composite", L, [&](u8* o) { return ComposeHeader(o, L, hdr.data()); }, nullptr,
         {{0, &hdr, 0, 512}, {512, &hdr, 0, 512}, {m, &hdr, m, 16}, {m + 16, &hdr, m, 16}}},
        {"header over image", L, [&](u8* o) { return ComposeHeaderOverImage(o, L, hdr.data(), img.data()); }, &img,
         {{0, &hdr, 0, 512}, {512, &hdr, 0, 512}, {m, &hdr, m, 16}, {m + 16, &hdr, m, 16}}},
        {"map composite", L, [&](u8* o) { return ComposeMap(o, L, map.data()); }, nullptr,
         {{0, &map, 0, 512},
          {512, &map, 0, 512},
          {1024, &map, 0, 4},
          {1536, &map, 0, 4},
          {m, &map, m, 16},
          {m + 16, &map, m, 16},
          {m + 32, &map, m, 16},
          {m + 48, &map, m, 16}}},
        {"[H H P.1 BL]", L,
         [&](u8* o) {
             return ComposeFourSectors(o, L, nullptr,
                                       {SectorSource::Of(hdr.data()), SectorSource::Of(hdr.data()),
                                        SectorSource::Of(part.data(), 1), SectorSource::Blank()});
         },
         nullptr,
         {{0, &hdr, 0, 512}, {512, &hdr, 0, 512}, {1024, &part, 512, 512}, {m, &hdr, m, 16}, {m + 16, &hdr, m, 16},
          {m + 32, &part, m, 16}}},
        {"X doubled", L, [&](u8* o) { return ComposeDoubled(o, L, hdr.data()); }, &hdr, {{512, &hdr, 0, 512}}},
    };
}

}  // namespace

TEST(FourSectorPage, ComposedOnAPageOf2048And64Bytes) {
    const Bytes hdr = Distinct(k2048, 1), map = Distinct(k2048, 2), img = Distinct(k2048, 3), part = Distinct(k2048, 4);
    RunCases(CasesFor(k2048, hdr, map, img, part));
}

TEST(FourSectorPage, ThisDevicesPageKeepsTheSectorsInItsFirst2048And64Bytes) {
    const PageLayout& L = kThisDevice;
    const Bytes hdr = Distinct(L, 5), map = Distinct(L, 6), img = Distinct(L, 7), part = Distinct(L, 8);
    RunCases(CasesFor(L, hdr, map, img, part));
}

TEST(FourSectorPage, ComposesInPlaceOverItsOwnBase) {
    Bytes page = Distinct(k2048, 9);
    const Bytes before = page;
    Bytes header = Distinct(k2048, 10);
    ASSERT_TRUE(ComposeHeaderOverImage(page.data(), k2048, header.data(), page.data()));
    EXPECT_TRUE(std::equal(page.begin(), page.begin() + 512, header.begin()));
    EXPECT_TRUE(std::equal(page.begin() + 1024, page.begin() + 2048, before.begin() + 1024));
    EXPECT_TRUE(std::equal(page.begin() + 2048 + 32, page.end(), before.begin() + 2048 + 32));
}

TEST(FourSectorPage, PagesBelow2048And64AreRefusedWithNothingWritten) {
    const struct {
        PageLayout layout;
        u32 page_size;  // main words
    } cases[] = {{{1024, 32}, 1024}, {{2048, 32}, 2048}, {{1024, 64}, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.layout.main_bytes) + " + " + std::to_string(c.layout.spare_bytes));
        sim::SimHost host;
        sim::console::Clear();
        const auto e = testsupport::CaughtHostError([&] { RequireFourSectorPage(&host, "Scheme", c.page_size, c.layout); });
        EXPECT_EQ(e.code, ERR_CONFIG);
        EXPECT_EQ(e.message, "Not defined spare area.");
        EXPECT_EQ(sim::console::Text(), "m_page_size = " + std::to_string(c.page_size) + "\n");

        const Bytes src(c.layout.PageBytes(), 0x00);
        Bytes out(c.layout.PageBytes() + 64, 0x3C);  // room past the page shows a stray write
        EXPECT_FALSE(ComposeHeader(out.data(), c.layout, src.data()));
        EXPECT_FALSE(ComposeMap(out.data(), c.layout, src.data()));
        EXPECT_FALSE(ComposeHeaderOverImage(out.data(), c.layout, src.data(), src.data()));
        EXPECT_EQ(out, Bytes(out.size(), 0x3C));
    }
    sim::SimHost host;
    EXPECT_NO_THROW(RequireFourSectorPage(&host, "Scheme", 2048, kThisDevice));
}

TEST(FourSectorPage, DoublingNeedsTwoSectorsOfMainArea) {
    const PageLayout small{512, 16};
    const Bytes x(small.PageBytes(), 0x00);
    Bytes out(small.PageBytes() + 512, 0x3C);
    EXPECT_FALSE(ComposeDoubled(out.data(), small, x.data()));
    EXPECT_EQ(out, Bytes(out.size(), 0x3C));
}
