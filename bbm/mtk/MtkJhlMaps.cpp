// Code-area block maps of the MTK JHL layout, in both flash manager versions:
// the skip mapping of the leading partitions and the partition extents.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "mtk/MtkJhlScheme.h"

namespace {
// FDM 4 mode 1 leaves five good blocks free in front of partition 3; FDM 5
// skips five block-table entries there.
constexpr u32 kReservedBeforePartition3 = 5;
}  // namespace

u32 MtkJhlScheme::FirstMaxBlksPartition(u32 from) const {
    const u32 C = m_num_code_partitions;
    if (from >= C) return C;
    if (m_dwPartitionMaxblocks[from] != 0) return from;
    for (u32 p = from + 1; p < C; ++p)
        if (m_dwPartitionMaxblocks[p] != 0) return p;
    return C;
}

void MtkJhlScheme::MapExtent(int dut, u32 p) {
    const u32 prev_start = m_dwPartitionStartBlock[p - 1];
    const u32 prev_max = m_dwPartitionMaxblocks[p - 1];
    const u32* map = m_dwBlockMap[dut];
    u32 v;
    if (prev_max != 0)
        v = prev_start < m_dev_blocks ? map[prev_start] + prev_max : kUnmapped;
    else {
        const u64 last = u64(prev_start) + m_dwPartitionSize[p - 1] - 1;
        v = last < m_dev_blocks ? map[last] + 1 : kUnmapped;
    }
    const BadBlkTable* list = m_bad_blk_list[dut];
    const u32 listed = m_bad_blk_listed[dut];
    u32 idx = 0;
    for (u32 k = 0; k < m_dwPartitionSize[p]; ++k) {
        while (idx < listed && list[idx].bad_blk < v) ++idx;
        while (idx < listed && list[idx].bad_blk == v) ++idx, ++v;
        MapTo(dut, m_dwPartitionStartBlock[p] + k, v);
        ++v;
    }
}

u32 MtkJhlScheme::FMD4MapBlocks() {
    const u32 h = m_header_blk_num;
    const u32 L = m_FS_Start_L;
    const u32 C = m_num_code_partitions;
    bool no_socket_left = false;
    for (int i = 0; i < 4; ++i) {
        std::fill_n(m_dwBlockMap[i], m_dev_blocks, kUnmapped);
        const u32 mode = Mode();
        if (mode == 3) {
            for (u32 a = h; a < L && a < m_dev_blocks; ++a) MapTo(i, a, Skip(i, a - h));
        } else if (mode == 1 || mode == 2) {
            const u32 q = FirstMaxBlksPartition(mode == 1 ? 4 : 2);
            const u32 end = std::min(q == C ? L : m_dwPartitionStartBlock[q], m_dev_blocks);
            const u32 shifted_from = mode == 1 ? m_dwPartitionStartBlock[3] : end;
            for (u32 a = h; a < end; ++a)
                MapTo(i, a, Skip(i, a - h + (a >= shifted_from ? kReservedBeforePartition3 : 0)));
            for (u32 p = q; p < C; ++p) MapExtent(i, p);
        }
        if (!m_fs_present) continue;
        if (!FMD4MapFileSystem(i, no_socket_left)) break;
    }
    return no_socket_left ? 1 : 0;
}

bool MtkJhlScheme::FMD5MapCode(int dut, bool& no_socket_left) {
    const u32 h = m_header_blk_num;
    const u32 C = m_num_code_partitions;
    u32* map = m_dwBlockMap[dut];
    u32* index = m_dwTableIndex[dut];
    std::fill_n(map, m_dev_blocks, kUnmapped);
    std::fill_n(index, m_dev_blocks, kUnmapped);
    const u32 size0 = m_dwPartitionSize[0];
    for (u32 a = h; a < h + size0 && a < m_dev_blocks; ++a) MapTo(dut, a, Skip(dut, a - h));
    if (C < 2) return true;

    // The block table continues after the entry of partition 0's last block.
    const u32 last0 = size0 && h + size0 - 1 < m_dev_blocks ? map[h + size0 - 1] : kUnmapped;
    u32 remap_idx = 0;
    // The table lists device blocks, so it is no longer than the device.
    for (u32 t = 0;; ++t) {
        bool ok = t < m_dev_blocks;
        const u32 e = ok ? GetBlkDataInFile(t, &ok) : kUnmapped;
        if (!ok) {
            // The image ends without the entry: no place to continue from.
            char line[96];
            std::snprintf(line, sizeof line, "Block table has no entry for block %u, on DUT%u \n", last0, 4 - dut);
            no_socket_left = Reject(dut, line) || no_socket_left;
            return !no_socket_left;
        }
        if (e == last0) {
            remap_idx = t + 1;
            break;
        }
    }
    for (u32 p = 1; p < C; ++p) {
        const u32 prev = p - 1;
        if (p >= 2 && m_dwPartitionMaxblocks[prev] != 0 && m_dwPartitionStartBlock[prev] < m_dev_blocks)
            remap_idx = index[m_dwPartitionStartBlock[prev]] + m_dwPartitionMaxblocks[prev];
        if (m_dwPartitionStartBlock[3] == m_dwPartitionStartBlock[prev] + m_dwPartitionSize[prev])
            remap_idx += kReservedBeforePartition3;
        const u32 start = m_dwPartitionStartBlock[p];
        for (u32 k = 0; k < m_dwPartitionSize[p]; ++k) {
            u32 e = GetBlkDataInFile(remap_idx, nullptr);
            while (Listed(dut, e)) e = GetBlkDataInFile(++remap_idx, nullptr);
            if (start + k < m_dev_blocks) {
                map[start + k] = e;
                index[start + k] = remap_idx;
            }
            ++remap_idx;
        }
        if (V306() && (m_dwPartitionAttribute[p] & kAttrRotated)) RotatePartition(dut, p);
    }
    return true;
}

void MtkJhlScheme::RotatePartition(int dut, u32 p) {
    const u32 start = m_dwPartitionStartBlock[p];
    const u32 size = m_dwPartitionSize[p];
    if (size < 2 || u64(start) + size > m_dev_blocks) return;
    for (u32* table : {m_dwBlockMap[dut], m_dwTableIndex[dut]}) std::rotate(table + start, table + start + 1, table + start + size);
}

u32 MtkJhlScheme::FMD5MapBlocks() {
    bool no_socket_left = false;
    for (int i = 0; i < 4; ++i) {
        if (!FMD5MapCode(i, no_socket_left)) break;
        if (m_fs_present) FMD5MapFileSystem(i, no_socket_left);
    }
    return no_socket_left ? 1 : 0;
}
