// The pages the MTK JHL layout builds per socket: boot header, ex-header,
// FOTA super block header, space, list and partition map pages, and the
// pattern and mapping-table pages of the file-system area. Each starts from
// the image page (pair-exchanged on a 16-bit bus, so that values are written
// in the target's byte order) and gets its spare codes there.
#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "mtk/MtkJhlScheme.h"

namespace {
constexpr u32 kBootCopies = 8;
constexpr u32 kBootCopyBytes = 64;
constexpr u32 kBootBlockSlots = 6;
constexpr char kFotaSignature[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";  // written without its zero
constexpr u32 kSpaceEntries = 14;
constexpr u32 kSpaceWords = 67;  // summed; the sum is the 68th
constexpr u32 kListRecords = 10;

// Where space page entry e lies: ten entries, the U-Image slot, four more.
u32 SpaceEntryAt(u32 e) { return e < 10 ? 8 + 12 * e : 144 + 12 * (e - 10); }
}  // namespace

u32 MtkJhlScheme::Value(int dut, u32 log) const {
    const u32* table = Fdm5() ? m_dwTableIndex[dut] : m_dwBlockMap[dut];
    return table && log < m_dev_blocks ? table[log] : kUnmapped;
}

bool MtkJhlScheme::LastIsBImage() const {
    const u32 C = m_num_code_partitions;
    return C > 0 && (m_dwPartitionAttribute[C - 1] & kAttrBImage);
}

// The partitions the space and list pages describe end before a last
// U-Image (V306: a last B-Image) in mode 1.
u32 MtkJhlScheme::CodeLimit() const {
    const u32 C = m_num_code_partitions;
    if (Mode() != 1 || C == 0) return C;
    const u32 last = V306() ? kAttrBImage : kAttrUImage;
    return (m_dwPartitionAttribute[C - 1] & last) ? C - 1 : C;
}

bool MtkJhlScheme::UImageExcluded(u32 p) const { return V306() && m_uimage_index >= 0 && p == u32(m_uimage_index); }

u8* MtkJhlScheme::PageStart(int dut, const u8* source) {
    u8* page = m_page_buf[dut].data();
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page, source, m_page_sz_bytes);
    SwapPairs(page, m_page_sz_bytes);
    return page;
}

void MtkJhlScheme::PageFinish(int dut, bool spare, bool pattern, int value) {
    u8* page = m_page_buf[dut].data();
    u8* spare_area = page + m_mainarea_sz_bytes;
    if (spare) {
        if (m_ecc_version == 2) {
            SetSpareAreaValues_Ver2(m_geo, page, spare_area, pattern, value);
        } else {
            // The pattern value belongs to FDM 4 only; FDM 5 keeps the image's bytes.
            const u32 at = m_geo.large_page ? 4 : 12;
            u8 kept[4] = {};
            const bool keep = pattern && Fdm5() && m_spare_sz_bytes >= at + 4;
            if (keep) std::memcpy(kept, spare_area + at, 4);
            SetSpareAreaValues(m_geo, page, spare_area, pattern, value);
            if (keep) std::memcpy(spare_area + at, kept, 4);
        }
    }
    SwapPairs(page, m_page_sz_bytes);
}

// --------------------------------------------------------------- page bodies

void MtkJhlScheme::MakeBootHeaderPage(u8* page, int dut) {
    u8 ex[kExHeaderBytes];
    u32 ex_xor = 0;
    if (Mode() == 1) {
        if (V306())
            ExHeaderBuild(ex, dut);
        else
            std::memcpy(ex, m_ex_header_buf[dut].data(), kExHeaderBytes);
        for (u32 w = 0; w < kExHeaderBytes / 4; ++w) ex_xor ^= load_le32(ex + 4 * w);
    }
    const u32 h = m_header_blk_num;
    for (u32 c = 0; c < kBootCopies && (c + 1) * kBootCopyBytes <= m_mainarea_sz_bytes; ++c) {
        u8* copy = page + kBootCopyBytes * c;
        if (Mode() == 1) store_le32(copy + 24, load_le32(copy + 24) ^ ex_xor);
        for (u32 j = 1; j <= kBootBlockSlots; ++j) {
            const u32 b = h + j;
            const u16 v = b < m_dwPartitionStartBlock[1] && b < m_dev_blocks ? u16(m_dwBlockMap[dut][b]) : 0;
            store_le16(copy + 50 + 2 * (j - 1), v);
        }
    }
}

void MtkJhlScheme::MakeListHeaderPage(u8* page, int) {
    std::memcpy(page, kFotaSignature, sizeof kFotaSignature - 1);
}

void MtkJhlScheme::MakeSpacePage(u8* page, int dut) {
    const u32 C = m_num_code_partitions;
    const u32 f = Mode() == 1 ? 3 : 2;
    const u32 limit = CodeLimit();
    const bool last_u = C > 0 && (m_dwPartitionAttribute[C - 1] & kAttrUImage);
    const int u = m_uimage_index;
    const bool u_inside = V306() && u > 0 && u32(u) < limit;

    u32 count = C - 2;
    if (Mode() == 1) {
        count = C - 3;
        if (V306() ? LastIsBImage() : last_u) --count;
        if (u_inside) --count;
    }
    store_le32(page + 4, count);

    for (u32 e = 0; e < kSpaceEntries; ++e) {
        u8* at = page + SpaceEntryAt(e);
        const u32 p = f + e;
        if (p >= limit || UImageExcluded(p)) {
            std::memset(at, 0, 12);
            continue;
        }
        const u32 first = Value(dut, m_dwPartitionStartBlock[p]);
        const u32 last = Value(dut, m_dwPartitionStartBlock[p] + m_dwPartitionSize[p] - 1);
        store_le32(at, first);
        store_le32(at + 4, last);
        store_le32(at + 8, m_dwPartitionMaxblocks[p] ? first + m_dwPartitionMaxblocks[p] - 1 : last);
    }

    u8* slot = page + 128;
    std::memset(slot, 0xFF, 16);
    auto extent = [&](u8* to, u32 p) {
        store_le32(to, Value(dut, m_dwPartitionStartBlock[p]));
        store_le32(to + 4, Value(dut, m_dwPartitionStartBlock[p] + m_dwPartitionSize[p] - 1));
    };
    if (!V306()) {
        if (last_u) extent(slot, C - 1);
    } else {
        if (u_inside) extent(slot, u32(u));
        if (LastIsBImage()) extent(slot + 8, C - 1);
    }

    std::memset(page + 192, 0, 268 - 192);
    u32 sum = 0;
    for (u32 w = 0; w < kSpaceWords; ++w) sum += load_le32(page + 4 * w);
    store_le32(page + 4 * kSpaceWords, sum);
}

void MtkJhlScheme::MakeListPage(u8* page, int dut) {
    const u32 C = m_num_code_partitions;
    const u32 f = Mode() == 3 ? 1 : 2;
    const u32 limit = CodeLimit();
    const bool last_u = C > 0 && (m_dwPartitionAttribute[C - 1] & kAttrUImage);
    const int u = m_uimage_index;

    for (u32 r = 0; r < kListRecords; ++r) {
        const u32 p = f + r;
        if (V306() && u >= 0 && p == u32(u)) continue;  // the U-Image keeps the image's record
        u8* rec = page + 16 * r;
        const bool mode1_first = Mode() == 1 && r == 0;
        const u32 v = p < limit && !mode1_first ? Value(dut, m_dwPartitionStartBlock[p]) : 0;
        store_le32(rec + 8, v);
        const u32 attr = p < kPartitions ? m_dwPartitionAttribute[p] : 0;
        if (attr & kAttrMapPages)
            std::memcpy(rec + 12, "ENFB", 4);
        else if (attr & kAttrReserved)
            std::memcpy(rec + 12, "RESB", 4);
        if (p < limit && !mode1_first && (attr & kAttrStartInList)) store_le32(page + 8, v);
    }

    u32 count = Mode() == 3 ? C - 1 : C - 2;
    if (Mode() == 1) {
        if (V306() ? LastIsBImage() : last_u) --count;
        if (V306() && u > 0 && u32(u) < limit) --count;
    }
    store_le32(page + 160, count);
}

bool MtkJhlScheme::MakeMapPage(u8* page, int dut, u32 p, u32 pg) {
    const u32 per_page = m_mainarea_sz_bytes / 4;
    u32 q = pg;
    if (Mode() == 1 && (m_dwPartitionAttribute[p] & kAttrMapFromPage1)) {
        if (pg == 0) return false;
        q = pg - 1;
    }
    const u64 first = u64(q) * per_page;
    const u32 size = m_dwPartitionSize[p];
    if (first > size) return false;
    if (!page) return true;
    const u32 n = u32(std::min<u64>(per_page, size - first));
    for (u32 k = 0; k < n; ++k) store_le32(page + 4 * k, Value(dut, u32(m_dwPartitionStartBlock[p] + first + k + 1)));
    return true;
}

void MtkJhlScheme::ExHeaderPatch(u8* ex, int dut) {
    const u32 s1 = m_dwPartitionStartBlock[1];
    const u32 i0 = m_ex_header0 != 0 ? s1 : 0;
    const u32 last = s1 + m_dwPartitionSize[1] - 1;
    for (u32 k = 0; k < 10 && i0 + k <= last; ++k) store_le32(ex + 32 + 8 * k, Value(dut, i0 + k));
    store_le32(ex + 108, Value(dut, last));
}

void MtkJhlScheme::ExHeaderBuild(u8* ex, int dut) {
    std::memset(ex, 0xFF, kExHeaderBytes);
    GetExtBlkData(ex);
    ExHeaderPatch(ex, dut);
}

void MtkJhlScheme::MakeExHeaderPage() {
    for (int i = 0; i < 4; ++i)
        if (m_ex_header_buf[i].size() == kExHeaderBytes) ExHeaderBuild(m_ex_header_buf[i].data(), i);
}

void MtkJhlScheme::MakeExHeaderSection(u8* page, int dut, u32 pg) {
    const u32 main = m_mainarea_sz_bytes;
    const u32 first_pg = m_ex_addr / main, pos = m_ex_addr % main;
    const bool split = pos + kExHeaderBytes > main;
    const u32 head = split ? main - pos : kExHeaderBytes;  // bytes in page first_pg
    if (!V306()) {
        const u8* ex = m_ex_header_buf[dut].data();
        if (pg == first_pg)
            std::memcpy(page + pos, ex, head);
        else
            std::memcpy(page, ex + head, kExHeaderBytes - head);
        return;
    }
    // Each page patches the part of the ex-header it holds itself.
    u8* work = m_ex_header_buf[0].data();
    if (pg == first_pg) {
        std::memcpy(work, page + pos, head);
        ExHeaderPatch(work, dut);
        std::memcpy(page + pos, work, head);
    } else {
        std::memcpy(work + head, page, kExHeaderBytes - head);
        ExHeaderPatch(work, dut);
        std::memcpy(page, work + head, kExHeaderBytes - head);
    }
}

void MtkJhlScheme::MakePatternPage(u8* page, int dut, u32 region) {
    const u32 v = m_BadBlksInRegion[dut][region] + 12;
    store_le32(page + 64, v);
    store_le32(page + 320, v);
}

void MtkJhlScheme::MakeMappingTablePage(u8* page, int dut, u32 pg, u32 region) {
    const u32 main = m_mainarea_sz_bytes;
    const u64 lo = u64(pg) * main;
    const u64 T = m_logical_remap_blk[2 * region + 1];
    const u8* records = m_remap_record[dut];
    const u32 count = std::min(m_bad_blk_listed[dut], m_remap_count[dut]);
    for (u32 k = 0; k < count; ++k) {
        const u8* rec = records + kRemapRecordBytes * k;
        if (rec[0] != region) continue;
        const u64 slot = 2ull * load_be16(rec + 2);
        if (slot >= lo && slot + 2 <= lo + main) store_le16(page + (slot - lo), load_be16(rec + 8));
        // The table's last 16 bytes hold each group's next free ordinal.
        if (T >= 16 && T - 16 >= lo && T - 16 < lo + main) {
            const u64 at = T - 16 + 2ull * rec[4] - lo;
            if (at + 2 <= main) store_le16(page + at, load_be16(rec + 6));
        }
    }
}

// ------------------------------------------------------------- page choice

int MtkJhlScheme::MapPagePartition(u32 blk, u32 first_p) const {
    for (u32 p = first_p; p < m_num_code_partitions; ++p) {
        if (m_dwPartitionStartBlock[p] != blk) continue;
        const u32 attr = m_dwPartitionAttribute[p];
        if ((attr & kAttrMapPages) || (V306() && Mode() == 1 && (attr & kAttrRotated))) return int(p);
    }
    return -1;
}

int MtkJhlScheme::PatternRegion(u32 blk) const {
    const u64 first = u64(m_FS_Start_L) + m_logical_blk_num;
    if (blk < first || blk >= first + m_region_num) return -1;
    return int(blk - first);
}

int MtkJhlScheme::MappingTableRegion(u32 blk, u32 page) const {
    if (!m_logical_remap_blk) return -1;
    for (u32 n = 0; n < m_region_num; ++n)
        if (m_logical_remap_blk[2 * n] == blk && u64(page) * m_mainarea_sz_bytes < m_logical_remap_blk[2 * n + 1])
            return int(n);
    return -1;
}

u32 MtkJhlScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u8* image = data[0];
    if (!image) return result;

    enum class Kind { Image, BootHeader, FotaHeader, Space, List, Map, ExHeader, Pattern, MappingTable };
    Kind kind = Kind::Image;
    int arg = -1;
    const u32 m = Mode();
    auto map_pages_from = [&](u32 first_p) {
        arg = MapPagePartition(blk, first_p);
        if (arg >= 0 && MakeMapPage(nullptr, 0, u32(arg), page)) kind = Kind::Map;
    };
    auto fota_pages = [&] {
        if (page == 0) kind = Kind::FotaHeader;
        if (page == 1) kind = Kind::Space;
        if (page == 2) kind = Kind::List;
    };
    if (blk == m_header_blk_num && page == 0) {
        kind = Kind::BootHeader;
    } else if (blk < m_FS_Start_L) {
        if (m == 3) {
            if (blk == m_dwPartitionStartBlock[1] && page == m_pages_per_blk - 1)
                kind = Kind::List;
            else
                map_pages_from(2);
        } else if (m == 2) {
            if (blk == m_dwPartitionStartBlock[1] && page <= 2)
                fota_pages();
            else
                map_pages_from(3);
        } else if (m == 1) {
            if (blk == m_ex_header0 || blk == m_ex_header1) {
                const u32 main = m_mainarea_sz_bytes;
                const u32 pg = m_ex_addr / main, pos = m_ex_addr % main;
                const u32 pg2 = V306() ? (pos + kExHeaderBytes > main ? pg + 1 : pg) : (m_ex_addr + kExHeaderBytes) / main;
                if (page == pg || page == pg2) kind = Kind::ExHeader;
            } else if (blk == m_dwPartitionStartBlock[2] && page <= 2) {
                fota_pages();
            } else {
                map_pages_from(4);
            }
        }
    } else if (m_fs_present) {
        if (!Fdm5() && m != 1 && page == 0) {
            arg = PatternRegion(blk);
            if (arg >= 0) kind = Kind::Pattern;
        } else if (Fdm5()) {
            arg = MappingTableRegion(blk, page);
            if (arg >= 0) kind = Kind::MappingTable;
        }
    }
    if (kind == Kind::Image) return result;

    for (int i = 0; i < 4; ++i) {
        u8* buf = PageStart(i, kind == Kind::Pattern ? m_pattern_data.data() : image);
        bool spare = true, pattern = false;
        int value = 0;
        switch (kind) {
            case Kind::BootHeader: MakeBootHeaderPage(buf, i), spare = false; break;
            case Kind::FotaHeader: MakeListHeaderPage(buf, i), spare = false; break;
            case Kind::Space: MakeSpacePage(buf, i); break;
            case Kind::List: MakeListPage(buf, i); break;
            case Kind::Map: MakeMapPage(buf, i, u32(arg), page); break;
            case Kind::ExHeader: MakeExHeaderSection(buf, i, page); break;
            case Kind::Pattern:
                MakePatternPage(buf, i, u32(arg));
                pattern = true, value = int(m_BadBlksInRegion[i][u32(arg)] + 12);
                break;
            case Kind::MappingTable: MakeMappingTablePage(buf, i, page, u32(arg)), pattern = true; break;
            case Kind::Image: break;
        }
        PageFinish(i, spare, pattern, value);
        data[i] = buf;
    }
    mode = DATA_MODE_BUFFERS;
    return result;
}
