// Jobs of the MTK JHL schemes on SchemeBench: partition and file-system
// settings, and little-endian values placed in the image and read from page
// buffers in the target's byte order (on a 16-bit bus each byte pair of the
// image is exchanged against it).
#pragma once
#include <array>
#include <string>
#include <vector>

#include "SchemeBench.h"
#include "mtk/MtkJhlScheme.h"

namespace jhlbench {

using schemebench::BadLists;
using schemebench::Geometry;
using schemebench::SchemeBench;
using Phys = std::array<u32, 4>;

constexpr u32 kJhl = 0xb2;
constexpr u32 kV306 = 0xb9;
constexpr u32 kNoFs = 0xFFFFFFFF;

struct Partition {
    u32 start, size, attr = 0, max = 0;
};

struct JhlJob {
    u32 feature = 3;
    u32 fmd = 0x400;
    u32 ecc = 1;
    u32 mapOffset = 0;
    u32 fsStart = kNoFs;
    u32 fsPhys = 0;
    u32 fsBlocks = 0;
    u32 exBlock = 0;  // low half first block, high half second
    u32 exAddr = 0;
    std::vector<Partition> parts;
};

inline void Apply(sim::SimHost& host, const JhlJob& job) {
    host.SetSetting("Feature set", job.feature);
    host.SetSetting("FMD Version", job.fmd);
    host.SetSetting("ECC Version", job.ecc);
    host.SetSetting("Map Table Offset", job.mapOffset);
    if ((job.feature & 3) == 1) {
        host.SetSetting("Ex-Header Block", job.exBlock);
        host.SetSetting("Ex-Header Addr", job.exAddr);
    } else {
        host.SetSetting("FielSystem Start Block", job.fsStart);
        host.SetSetting("FielSystem Start Physical Block", job.fsPhys);
        host.SetSetting("FileSystem Physical number of Blocks", job.fsBlocks);
    }
    host.SetSetting("Max Partitions", u32(job.parts.size()));
    for (size_t p = 0; p < job.parts.size(); ++p) {
        const std::string n = "MTK Partition " + std::to_string(p) + " ";
        host.SetSetting(n + "Start", job.parts[p].start);
        host.SetSetting(n + "Size", job.parts[p].size);
        host.SetSetting(n + "Attribute", job.parts[p].attr);
        host.SetSetting(n + "Max Blks", job.parts[p].max);
    }
}

// Image byte position of target byte `at` (pairs exchanged on a 16-bit bus).
inline size_t Dev(const Geometry& g, size_t at) { return g.width == 16 ? at ^ 1 : at; }

inline void Put32(std::vector<u8>& image, const Geometry& g, size_t at, u32 v) {
    for (int k = 0; k < 4; ++k) image[Dev(g, at + k)] = u8(v >> (8 * k));
}
inline u32 Get32(const u8* buf, const Geometry& g, size_t at) {
    u32 v = 0;
    for (int k = 0; k < 4; ++k) v |= u32(buf[Dev(g, at + k)]) << (8 * k);
    return v;
}
inline u16 Get16(const u8* buf, const Geometry& g, size_t at) {
    return u16(buf[Dev(g, at)] | buf[Dev(g, at + 1)] << 8);
}
// Target bytes [at, at + n) of a page buffer.
inline std::vector<u8> Bytes(const u8* buf, const Geometry& g, size_t at, size_t n) {
    std::vector<u8> out(n);
    for (size_t k = 0; k < n; ++k) out[k] = buf[Dev(g, at + k)];
    return out;
}

// A 16-bit device of `blocks` blocks of 4 pages of 512 + 16 bytes.
inline Geometry Small(u32 blocks) { return Geometry::Small(blocks, 16); }

// Sets the job, a pattern image of every device block (changed by edit),
// and creates the scheme.
template <class Edit>
MtkJhlScheme& Start(SchemeBench& bench, u32 id, const JhlJob& job, Edit&& edit) {
    Apply(bench.Host(), job);
    bench.SetPatternImage(bench.Geo().imgBlocks);
    std::vector<u8> image = bench.Image();
    edit(image);
    bench.SetImage(std::move(image));
    bench.Create(id);
    return bench.SchemeAs<MtkJhlScheme>();
}
inline MtkJhlScheme& Start(SchemeBench& bench, u32 id, const JhlJob& job) {
    return Start(bench, id, job, [](std::vector<u8>&) {});
}

}  // namespace jhlbench
