// Jobs with the multi-partition schemes through the nandjob command: the
// partition settings of a job file and an independent model of where each
// partition's data lands on a socket.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scheme_job.h"

namespace schemejob {

struct Partition {
    std::uint32_t slot, start, end, length;
};

// The 48 settings "<prefix> Partition <n> Start/End/Length", free slots all
// ones.
inline std::string PartitionSettingsText(const std::vector<Partition>& parts, const std::string& prefix = "QMP") {
    std::ostringstream t;
    for (std::uint32_t k = 0; k < 16; ++k) {
        Partition p{k, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        for (const Partition& q : parts)
            if (q.slot == k) p = q;
        const std::string n = "\"" + prefix + " Partition " + std::to_string(k + 1);
        t << n << " Start\" = " << std::int64_t(std::int32_t(p.start)) << "\n"
          << n << " End\" = " << std::int64_t(std::int32_t(p.end)) << "\n"
          << n << " Length\" = " << std::int64_t(std::int32_t(p.length)) << "\n";
    }
    return t.str();
}

// Per socket 1-4 its factory bad blocks, bad[s - 1], as job-file tables.
inline std::string SocketBadBlocksText(const std::array<std::vector<std::uint32_t>, 4>& bad) {
    std::ostringstream t;
    for (int s = 1; s <= 4; ++s) {
        t << "[socket." << s << "]\nbad_blocks = [";
        for (size_t i = 0; i < bad[s - 1].size(); ++i) t << (i ? ", " : "") << bad[s - 1][i];
        t << "]\n";
    }
    return t.str();
}

using BadBlocks = std::array<std::vector<std::uint32_t>, 4>;  // [socket - 1]

// A job on four sockets with these factory bad blocks: erase of blocks 0-63,
// blank check, program and verify in windows of 8 blocks, the scheme and
// every one of the 48 partition settings.
inline std::string MpfJobText(std::uint32_t scheme, const std::vector<Partition>& parts, const BadBlocks& bad,
                              const std::string& prefix = "QMP") {
    std::ostringstream t;
    t << "image = \"img.bin\"\noperations = [\"erase\", \"blank_check\", \"program\", \"verify\"]\n"
      << "erase_blocks = \"0-63\"\nwindow_blocks = 8\n[settings]\n\"Bad block handling type\" = " << scheme << "\n";
    t << PartitionSettingsText(parts, prefix);
    t << SocketBadBlocksText(bad);
    return t.str();
}

// A page of a partition's data that stays erased: its data block n (from 0)
// and page.
using WithheldPage = std::function<bool(const Partition&, std::uint32_t n, std::uint32_t page)>;

// Each partition's data block Start + n (image block Start + dataOffset + n)
// on the (n+1)-th block from Start that is not in ref's bad set, but for the
// pages withheld names.
inline void PlacePartitions(RefDevice& ref, const std::vector<std::uint8_t>& image,
                            const std::vector<Partition>& parts, std::uint32_t dataOffset = 0,
                            const WithheldPage& withheld = {}) {
    for (const Partition& part : parts) {
        std::uint32_t phys = part.start;
        for (std::uint32_t n = 0; n < part.length; ++n, ++phys) {
            while (ref.badSet.count(phys)) ++phys;
            const std::uint8_t* block = image.data() + size_t(part.start + dataOffset + n) * kBlockBytes;
            for (std::uint32_t p = 0; p < kGeo.pagesPerBlock; ++p)
                if (!withheld || !withheld(part, n, p)) ref.dev.WritePageRaw(phys, p, block + size_t(p) * kPageBytes);
        }
    }
}

// A fresh device with the socket's factory marks; with fill, pages 0 and 1
// of each bad block all zeros; when programmed, each partition's data block
// Start + n on the (n+1)-th good block from Start; nothing else written.
inline void ExpectPartitions(RefDevice& ref, const std::vector<std::uint8_t>& image,
                             const std::vector<Partition>& parts, bool fill) {
    const std::vector<std::uint8_t> zeros(kPageBytes, 0x00);
    if (fill)
        for (std::uint32_t b : ref.badSet)
            for (std::uint32_t p : {0u, 1u}) ref.dev.WritePageRaw(b, p, zeros.data());
    PlacePartitions(ref, image, parts);
}

}  // namespace schemejob
