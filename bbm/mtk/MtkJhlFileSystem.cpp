// The file-system area of the MTK JHL layout: FDM 4 regions of 256 blocks
// with a pattern block each, or FDM 5 regions described by headers in the
// image, whose bad data blocks are replaced from reserved entries and
// recorded for the region's mapping table.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "mtk/MtkJhlScheme.h"

namespace {
constexpr u32 kRegionBlocks = 256;
constexpr u32 kRegionCapacity = 244;  // data blocks a region holds without bad blocks
constexpr u32 kGroups = 256;          // a group is the low byte of an entry
}  // namespace

std::vector<MtkJhlScheme::FsDisk> MtkJhlScheme::FsDisks() const {
    std::vector<FsDisk> disks;
    if (Mode() == 1) {
        for (u32 d = 0; d < m_num_fs_partitions; ++d)
            disks.push_back({m_dwPartitionStartBlock[m_num_code_partitions + d],
                             m_dwPartitionSize[m_num_code_partitions + d]});
    } else {
        disks.push_back({m_FS_Start_L, m_logical_blk_num});
    }
    return disks;
}

MtkJhlScheme::Fdm5Region MtkJhlScheme::Fdm5RegionRead(u32 first) {
    u8 h[32];
    std::memset(h, 0xFF, sizeof h);
    ImageRead(u64(BlockBytes()) * first, h, sizeof h);
    SwapPairs(h, sizeof h);
    Fdm5Region r{};
    r.first = first;
    u32* words[] = {&r.h0, &r.group_num, &r.physical_blk_num, &r.data_blk_num, nullptr,
                    &r.rvd_start, &r.rvd_start_log, &r.table_bytes};
    for (u32 w = 0; w < 8; ++w)
        if (words[w]) *words[w] = load_le32(h + 4 * w);
    return r;
}

// fn(disk index, region) for every region of every disk, in disk order. A
// region reaching past the device ends the disk's walk.
template <class Fn>
void MtkJhlScheme::ForEachFdm5Region(Fn&& fn) {
    const std::vector<FsDisk> disks = FsDisks();
    for (u32 d = 0; d < disks.size(); ++d) {
        u64 offset = 0;
        while (offset < disks[d].blocks && disks[d].start + offset < m_dev_blocks) {
            const Fdm5Region r = Fdm5RegionRead(u32(disks[d].start + offset));
            fn(d, r);
            offset += u64(r.h0) + r.data_blk_num + 1;
        }
    }
}

void MtkJhlScheme::MakeFSData() {
    m_region_num = 0;
    ForEachFdm5Region([&](u32, const Fdm5Region& r) {
        Select(r.first, u32(std::min<u64>(u64(r.first) + r.h0, m_dev_blocks)), false);
        if (!V306()) SelectionUpdate();
        if (r.MapBlock() < m_dev_blocks) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, r.MapBlock(), 1);
        SelectionUpdate();
        ++m_region_num;
    });
    if (!m_logical_remap_blk) {
        const u32 bytes = 8u * m_region_num;
        m_logical_remap_blk =
            static_cast<u32*>(MemAllocOrStop(bytes ? bytes : 8, "the mapping-table blocks", __LINE__, m_file));
        std::fill_n(m_logical_remap_blk, 2 * std::max<u32>(m_region_num, 1), 0xFFFFFFFF);
    }
    u32 n = 0;
    ForEachFdm5Region([&](u32, const Fdm5Region& r) {
        if (n >= m_region_num) return;
        m_logical_remap_blk[2 * n] = r.MapBlock();
        m_logical_remap_blk[2 * n + 1] = r.table_bytes;
        ++n;
    });
}

void MtkJhlScheme::FsAreaCheck(bool& no_socket_left) {
    const u64 first = m_FS_Start_P, end = first + u64(kRegionBlocks) * m_region_num;
    const u32 allowed = kRegionCapacity * m_region_num - m_logical_blk_num;
    char line[112];
    for (int i = 0; i < 4; ++i) {
        u32 count = 0;
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            const u32 b = m_bad_blk_list[i][k].bad_blk;
            if (b >= first && b < end) ++count;
        }
        if (count <= allowed) continue;
        std::snprintf(line, sizeof line, "Found too many bad blocks in FS area: %u, on DUT%u, max allowed is %u \n",
                      count, 4 - i, allowed);
        if (Reject(i, line)) no_socket_left = true;
    }
}

// ------------------------------------------------------------------- FDM 4

u32 MtkJhlScheme::FsStartReference(int dut) const {
    // The first physical block after the code area: behind logical block
    // L - 1, or the physical start of the first partition with a reserve.
    const u32 C = m_num_code_partitions;
    const u32 q = Mode() == 3 ? C : FirstMaxBlksPartition(Mode() == 1 ? 4 : 2);
    const u32* map = m_dwBlockMap[dut];
    if (q < C) {
        const u32 s = m_dwPartitionStartBlock[q];
        return s < m_dev_blocks ? map[s] : 0;
    }
    const u32 L = m_FS_Start_L;
    if (L == 0 || L - 1 >= m_dev_blocks || map[L - 1] == kUnmapped) return 0;
    return map[L - 1] + 1;
}

u32 MtkJhlScheme::PatternBlockFind(int dut, u32 region_start) const {
    u32 b = region_start;
    while (Listed(dut, b)) ++b;
    return b;
}

bool MtkJhlScheme::FMD4MapFileSystem(int dut, bool& no_socket_left) {
    char line[112];
    if (Mode() == 1) {
        // Every socket is refused: this layout has no FDM 4 count in mode 1.
        if (Reject(dut, "Format 3 does not use FMD4x \n")) no_socket_left = true;
        return true;
    }
    const u32 P = m_FS_Start_P;
    if (Mode() != 0) {
        const u32 ref = FsStartReference(dut);
        if (P < ref) {
            std::snprintf(line, sizeof line, "FS Image start after %u, on DUT%u, currently %u \n", P, 4 - dut, ref);
            if (Reject(dut, line)) no_socket_left = true;
            return true;
        }
    }
    const u32 R = m_region_num;
    std::vector<u32>& bad = m_BadBlksInRegion[dut];
    bad.assign(R, 0);
    std::vector<std::int64_t> capacity(R);
    std::int64_t sum = 0;
    for (u32 k = 0; k < R; ++k) {
        const u64 rs = u64(P) + u64(kRegionBlocks) * k;
        for (u32 e = 0; e < m_bad_blk_listed[dut]; ++e) {
            const u32 b = m_bad_blk_list[dut][e].bad_blk;
            if (b >= rs && b <= rs + kRegionBlocks - 1) ++bad[k];
        }
        sum += std::int64_t(kRegionCapacity) - bad[k];
        capacity[k] = sum;
    }
    if (R == 0) return true;
    const u32 L = m_FS_Start_L, N = m_logical_blk_num;
    const u64 patterns = u64(L) + N;
    auto region_start = [&](u32 k) { return P + kRegionBlocks * k; };
    auto place_pattern = [&](u32 r) {
        if (patterns + r < m_dev_blocks) MapTo(dut, u32(patterns + r), PatternBlockFind(dut, region_start(r)));
    };
    // A region is entered once; the regions the table passes over still get
    // their pattern block, region 0 included.
    std::int64_t current = -1;
    u32 placed = 0;
    const u64 table = u64(m_map_table_offset) + 4;
    for (u32 j = 0; j < N && u64(L) + j < m_dev_blocks; ++j) {
        const std::int64_t v = GetPhyBlkForFS(table, j);
        u32 k = 0;
        while (k < R && capacity[k] <= v) ++k;
        k = std::min(k, R - 1);  // data beyond the last region stays in it
        if (current < std::int64_t(k)) {
            for (std::int64_t r = current + 1; r < std::int64_t(k); ++r) place_pattern(u32(r));
            placed = 0;
        }
        current = k;
        if (placed == 0) place_pattern(k);
        ++placed;
        MapTo(dut, L + j, u32(SkipTranslate(dut, region_start(k) + placed, region_start(k))));
    }
    for (std::int64_t r = current + 1; r < std::int64_t(R); ++r) place_pattern(u32(r));
    return true;
}

// ------------------------------------------------------------------- FDM 5

void MtkJhlScheme::FMD5MapFileSystem(int dut, bool& no_socket_left) {
    u8* records = m_remap_record[dut];
    std::memset(records, 0xFF, size_t(kRemapRecordBytes) * m_blk_bad_max);
    m_remap_count[dut] = 0;
    char line[112];
    const u32 P = m_FS_Start_P;
    u32 n = 0;
    std::vector<u32> rvd(kGroups);
    ForEachFdm5Region([&](u32 disk, const Fdm5Region& r) {
        const u64 list = u64(BlockBytes()) * r.first + kFdm5HeaderBytes;
        auto entry = [&](u64 t) { return ImageValue(list + 4 * t); };
        const u32 divisor = r.group_num ? r.group_num : 1;  // no groups: ordinals count entries
        // Each entry names a device block: a longer list is not searched.
        const u32 entries = std::min(r.physical_blk_num, m_dev_blocks);
        std::fill(rvd.begin(), rvd.end(), r.rvd_start);
        bool refused = false;
        for (u32 j = 0; j < r.data_blk_num; ++j) {
            const u32 e = entry(j);
            const u32 g = e & 0xFF;
            u32 block = e >> 8;
            while (Listed(dut, block)) {
                u32 x = rvd[g];
                while (x < entries && (entry(x) & 0xFF) != g) ++x;
                if (x >= entries) {
                    // The group has no reserved entry left.
                    if (!refused) {
                        std::snprintf(line, sizeof line,
                                      "Found too many bad blocks on DUT%u, Can not allocate FS remap block \n", 4 - dut);
                        if (Reject(dut, line)) no_socket_left = true;
                        refused = true;
                    }
                    break;
                }
                rvd[g] = x;
                block = entry(x) >> 8;
                if (m_remap_count[dut] < m_blk_bad_max) {
                    u8* rec = records + kRemapRecordBytes * m_remap_count[dut]++;
                    rec[0] = u8(n);
                    store_be16(rec + 2, u16(j));
                    rec[4] = u8(g);
                    store_be16(rec + 6, u16(x / divisor + 1));
                    store_be16(rec + 8, u16(x / divisor));
                }
                ++rvd[g];
            }
            if (r.MapBlock() + 1ull + j < m_dev_blocks) MapTo(dut, r.MapBlock() + 1 + j, block);
            if (disk == 0 && j == 0 && Mode() != 1 && P > block) {
                std::snprintf(line, sizeof line, "FS Image start after %u, on DUT%u, currently %u \n", P, 4 - dut,
                              block);
                if (Reject(dut, line)) no_socket_left = true;
            }
        }
        // The mapping table takes the last good group-0 entry below the
        // reserved entries in use.
        std::int64_t t = std::int64_t(entries) - 1;
        for (;;) {
            if (std::int64_t(rvd[0]) >= t) {
                std::snprintf(line, sizeof line,
                              "Found too many bad blocks on DUT%u, Can not allocate FS remap block \n", 4 - dut);
                if (Reject(dut, line)) no_socket_left = true;
                break;
            }
            const u32 e = entry(u64(t--));
            if (Listed(dut, e >> 8) || (e & 0xFF) != 0) continue;
            if (r.MapBlock() < m_dev_blocks) MapTo(dut, r.MapBlock(), e >> 8);
            break;
        }
        ++n;
    });
}
