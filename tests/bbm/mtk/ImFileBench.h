// IM-file images for the MTK JHL V310 scheme: the 48-byte header, the boot
// list, the image list and the control information, written into an image
// main area by main area, values little-endian in the target's byte order
// (pairs exchanged against the image on a 16-bit bus).
#pragma once
#include <vector>

#include "JhlBench.h"
#include "mtk/BBMgr_MTK_JHL_V310.h"

namespace imfile {

using jhlbench::Dev;
using jhlbench::Geometry;
using Image = BBMgr_MTK_JHL_V310::tImage;

constexpr u32 kV310 = 0xe8;

struct ImFile {
    std::vector<Image> boot;
    std::vector<Image> images;
    std::vector<u32> places;  // phyBlkIdx
    u16 fdmVer = 0x500, eccVer = 3;
    u32 imexVer = 1, featureSet = 0;
    int pageSizeDelta = 0;
    // Main-area offsets of the tables (image offsets of main bytes).
    u32 bootAt = 64, imagesAt = 160, ctrlAt = 400;
};

// Image offset of main-area byte n counted over main areas only.
inline size_t MainOffset(const Geometry& g, size_t n) {
    const size_t main = g.mainWords * g.WordBytes();
    return (n / main) * g.PageBytes() + n % main;
}
inline void PutMain32(std::vector<u8>& image, const Geometry& g, size_t n, u32 v) {
    for (int k = 0; k < 4; ++k) image[Dev(g, MainOffset(g, n + k))] = u8(v >> (8 * k));
}
inline void PutMain16(std::vector<u8>& image, const Geometry& g, size_t n, u16 v) {
    for (int k = 0; k < 2; ++k) image[Dev(g, MainOffset(g, n + k))] = u8(v >> (8 * k));
}

inline void Write(std::vector<u8>& image, const Geometry& g, const ImFile& f) {
    const u32 main = g.mainWords * g.WordBytes();
    PutMain16(image, g, 0, u16(main + f.pageSizeDelta));
    PutMain16(image, g, 2, u16(g.pagesPerBlock * main / 1024));
    PutMain32(image, g, 4, 0);
    PutMain32(image, g, 8, f.featureSet << 8 | g.width);
    PutMain16(image, g, 12, f.fdmVer);
    PutMain16(image, g, 14, f.eccVer);
    PutMain32(image, g, 16, f.imexVer);
    PutMain32(image, g, 32, f.bootAt);
    PutMain32(image, g, 36, f.imagesAt);
    PutMain32(image, g, 40, f.ctrlAt);
    PutMain16(image, g, 44, u16(f.boot.size()));
    PutMain16(image, g, 46, u16(f.images.size()));
    auto list = [&](u32 at, const std::vector<Image>& l) {
        for (size_t k = 0; k < l.size(); ++k) {
            PutMain32(image, g, at + 16 * k, l[k].start);
            PutMain32(image, g, at + 16 * k + 4, l[k].count);
            PutMain32(image, g, at + 16 * k + 8, l[k].flags);
            PutMain32(image, g, at + 16 * k + 12, l[k].size);
        }
    };
    list(f.bootAt, f.boot);
    list(f.imagesAt, f.images);
    PutMain32(image, g, f.ctrlAt, u32(f.places.size()));
    for (size_t k = 0; k < f.places.size(); ++k) PutMain32(image, g, f.ctrlAt + 4 + 4 * k, f.places[k]);
}

inline std::vector<u32> Identity(u32 n) {
    std::vector<u32> v(n);
    for (u32 k = 0; k < n; ++k) v[k] = k;
    return v;
}

}  // namespace imfile
