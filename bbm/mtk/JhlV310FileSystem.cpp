// File-system images of an IM file: regions of the flash manager FDM 5.0,
// each a header with an entry table, a mapping table and data blocks. Per
// socket a bad data block is replaced by a free spare entry of its group and
// the socket's copy of the mapping table records the replacement.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "byte_order.h"
#include "console.h"
#include "mtk/BBMgr_MTK_JHL_V310.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_JHL_V310";
constexpr u32 kHeaderBytes = 48;
constexpr u32 kGroups = 256;  // a group is the low byte of an entry
constexpr u32 kCounterBytes = 16;
}  // namespace

BBMgr_MTK_JHL_V310::FsRegion BBMgr_MTK_JHL_V310::RegionHeaderRead(u32 start) {
    FsRegion r{};
    r.start = start;
    const std::vector<u32> w = ReadWords(u64(start) * m_pages_per_blk * m_page_sz_bytes, 12, false);
    std::copy(w.begin(), w.end(), r.h);
    return r;
}

void BBMgr_MTK_JHL_V310::InitFSData(u32 count) {
    port::dbgprintf("BBMgr_MTK_JHL_V310::InitFSData() Start\n");
    if (count == 0 || m_codeImageCnt >= m_images.size())
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "There is no need to make FS.\n");
    const u32 block_main = m_pages_per_blk * m_mainarea_sz_bytes;
    m_fs.assign(count, {});
    u32 index = 0;
    for (u32 f = 0; f < count; ++f) {
        const tImage& img = m_images[m_codeImageCnt + f];
        const u64 end_of_image = u64(img.start) + img.count;
        u64 at = img.start;
        while (at < end_of_image) {
            FsRegion r = RegionHeaderRead(u32(at));
            const u64 end = at + r.h[0] + r.MapBlocks(block_main) + r.h[3];
            // A region of no blocks would never reach the image's end.
            if (end > end_of_image || end == at) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "IM File Error.\n");
            EnableBlocks(u32(at + r.h[0]), u32(std::min<u64>(end, m_dev_blocks)));
            const u64 table = at * m_pages_per_blk * m_page_sz_bytes + kHeaderBytes;
            port::dbgprintf("BBMgr_MTK_JHL_V310::InitFSData() debug 3 region %d offsetFSMAP 0x%X\n", int(index++),
                            unsigned(table));
            // Each entry names a device block: a longer table cannot be meant.
            r.entries = ReadWords(table, std::min(r.h[2], m_dev_blocks), false);
            m_fs[f].push_back(std::move(r));
            at = end;
        }
    }
    for (auto& tables : m_fs_tables) {
        tables.assign(count, {});
        for (u32 f = 0; f < count; ++f)
            for (const FsRegion& r : m_fs[f])
                tables[f].emplace_back(size_t(r.MapPages(m_mainarea_sz_bytes)) * m_page_sz_bytes, 0xFF);
    }
}

u32 BBMgr_MTK_JHL_V310::MakeFSRemapTable(int dut, u32*) {
    port::dbgprintf("BBMgr_MTK_JHL_V310::MakeFSRemapTable() dut %d Start...\n", dut);
    if (m_dev_width != 8 && m_dev_width != 16)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unsupported data width.\n");
    const u32 main = m_mainarea_sz_bytes, ppb = m_pages_per_blk;
    std::vector<u32> counter(kGroups);
    for (u32 f = 0; f < m_fs.size(); ++f) {
        for (u32 n = 0; n < m_fs[f].size(); ++n) {
            const FsRegion& r = m_fs[f][n];
            const u32 h1 = r.h[1] ? r.h[1] : 1;  // no groups: slots count entries
            const u32 entries = u32(r.entries.size());
            const u32 MB = r.MapBlocks(ppb * main);
            const u32 M0 = r.MapBlock(), D0 = M0 + MB;
            std::fill(counter.begin(), counter.end(), r.h[5]);
            std::vector<u8>& table = m_fs_tables[dut][f][n];
            std::memset(table.data(), 0xFF, table.size());
            ImagePageInfo record;
            record.pBuf = table.data();
            m_api_p->ImageBufGet(u32(u64(M0) * ppb * m_page_sz_bytes), record, u32(table.size()));
            // Table byte y is byte y mod main of map page y / main, target order.
            auto put16 = [&](u64 y, u16 v) {
                if (y + 2 > u64(main) * r.MapPages(main)) return;
                u8* at = table.data() + (y / main) * m_page_sz_bytes + y % main;
                if (m_dev_width == 16)
                    store_be16(at, v);
                else
                    store_le16(at, v);
            };
            bool replaced = false;
            for (u32 t = 0; t < r.h[3] && t < entries; ++t) {
                const u32 b = r.entries[t] >> 8, g = r.entries[t] & 0xFF;
                if (!Used(dut, b)) {
                    MapTo(dut, D0 + t, b, kUnmapped);
                    continue;
                }
                u32 x = counter[g];
                while (x < entries && ((r.entries[x] & 0xFF) != g || Used(dut, r.entries[x] >> 8))) ++x;
                counter[g] = x;
                if (x >= entries) return NotEnoughBlocks(dut);
                MapTo(dut, D0 + t, r.entries[x] >> 8, kUnmapped);
                put16(2ull * t, u16(x / h1));
                if (r.h[7] >= kCounterBytes) put16(r.h[7] - kCounterBytes + 2ull * g, u16(x / h1 + 1));
                counter[g] = x + 1;
                replaced = true;
            }
            if (replaced) {
                for (u32 m = 0; m < MB; ++m) {
                    const u32 whole = ppb * main;
                    const u32 bytes = m + 1 < MB ? whole : r.h[7] - (MB - 1) * whole;
                    if (M0 + m < m_dev_blocks) m_fs_bytes[dut][M0 + m] = bytes;
                }
            }
            // The mapping-table blocks take free group-0 entries from the top.
            std::int64_t x = std::int64_t(entries) - 1;
            for (u32 m = 0; m < MB; ++m) {
                while (x >= std::int64_t(counter[0]) &&
                       ((r.entries[size_t(x)] & 0xFF) != 0 || Used(dut, r.entries[size_t(x)] >> 8)))
                    --x;
                if (x < std::int64_t(counter[0])) return NotEnoughBlocks(dut);
                MapTo(dut, M0 + m, r.entries[size_t(x)] >> 8, kUnmapped);
                --x;
            }
        }
    }
    return 1;
}

const u8* BBMgr_MTK_JHL_V310::FsPage(int dut, u32 blk, u32 page) {
    if (blk >= m_dev_blocks) return nullptr;
    const u32 bytes = m_fs_bytes[dut][blk];
    const u32 main = m_mainarea_sz_bytes;
    if (bytes == 0 || page >= (bytes + main - 1) / main) return nullptr;
    const u32 block_main = m_pages_per_blk * main;
    for (u32 f = 0; f < m_fs.size(); ++f) {
        const tImage& img = m_images[m_codeImageCnt + f];
        if (!(img.start < blk && u64(blk) < u64(img.start) + img.count)) continue;
        for (u32 n = 0; n < m_fs[f].size(); ++n) {
            const FsRegion& r = m_fs[f][n];
            const u32 M0 = r.MapBlock();
            if (blk < M0 || blk >= M0 + r.MapBlocks(block_main)) continue;
            if (page == 0) port::dbgprintf("PageDataGet disk %d region %d\n", int(f), int(n));
            const std::vector<u8>& table = m_fs_tables[dut][f][n];
            const size_t at = (size_t(blk - M0) * m_pages_per_blk + page) * m_page_sz_bytes;
            if (at + m_page_sz_bytes > table.size()) break;
            return table.data() + at;
        }
    }
    m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Algo logic error!.\n");
    return nullptr;
}
