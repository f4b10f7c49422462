#include "mtk/MtkFdmScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "console.h"

namespace {
constexpr u32 kBootHeaderCopies = 8;
constexpr u32 kBootHeaderBytes = 64;
constexpr u32 kBootHeaderBlocksAt = 50;
constexpr u32 kBootHeaderBlocks = 6;
constexpr u32 kListRecords = 10;
constexpr u32 kListRecordBytes = 16;
constexpr u32 kListCountAt = 160;
constexpr u32 kPatternValueAt[] = {0x40, 0x140};
constexpr u32 kPatternBias = 12;
}  // namespace

MtkFdmScheme::~MtkFdmScheme() {
    for (u32*& map : m_dwBlockMap) {
        if (map) m_api_p->MemFree(map);
        map = nullptr;
    }
}

u32 MtkFdmScheme::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }

void MtkFdmScheme::Initialize() {
    BadBlockMgr::Initialize();
    SettingsRead();
    FileSystemFind();
    BuffersTake();
    SelectionsSet();
}

void MtkFdmScheme::SettingsRead() {
    for (u32 i = 0; i < kPartitions; ++i) {
        Partition& p = m_part[i];
        const auto read = [&](const char* field, u32& value) {
            char name[48];
            std::snprintf(name, sizeof name, "MTK Partition %u %s", unsigned(i + 1), field);
            SFValueGetPrivate(name, &value, __LINE__, m_opt.unit);
        };
        read("Start", p.start);
        if (p.start != kUnmapped && p.start > m_dev_blocks)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_opt.unit, "Partition Address exceeds device size.");
        read("Size", p.size);
        read("CodeFlag", p.code);
        read(m_opt.flagField, p.flag);
        if (m_opt.maxBlocks) read("Max blocks", p.max);
    }
}

void MtkFdmScheme::FileSystemFind() {
    m_fs_present = 0;
    m_FS_Start = m_dev_blocks;
    u32 fs = kPartitions;
    for (u32 i = 0; i < kPartitions && fs == kPartitions; ++i)
        if (m_part[i].code == 0) fs = i;
    if (fs < kPartitions) {
        // The partitions before the file-system partition are the code
        // partitions, whether it is in use or not.
        m_Codepart_num = fs;
        const Partition& p = m_part[fs];
        if (p.start != kUnmapped) {
            m_fs_present = 1;
            m_FS_Start = p.start;
            m_region_num = p.size >> 8;
            m_logical_blk_num = m_opt.maxBlocks ? p.max : p.flag;
        }
    } else {
        // No file-system partition: the leading partitions in use are the
        // code partitions.
        u32 k = 0;
        while (k < kPartitions && m_part[k].start != kUnmapped) ++k;
        m_Codepart_num = k;
    }
    if (!m_fs_present) m_region_num = m_logical_blk_num = 0;
    if (m_opt.initTrace)
        port::dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", int(m_region_num),
                        int(m_logical_blk_num), int(m_Codepart_num));
}

void MtkFdmScheme::BuffersTake() {
    for (int i = 0; i < 4; ++i) {
        if (!m_dwBlockMap[i]) {
            m_dwBlockMap[i] =
                static_cast<u32*>(MemAllocOrStop(4 * m_dev_blocks, "the block map", __LINE__, m_opt.unit));
            std::memset(m_dwBlockMap[i], 0xFF, 4 * size_t(m_dev_blocks));
        }
        if (!m_page_buf[i]) {
            m_page_buf[i].reset(new (std::nothrow) u8[m_page_sz_bytes]);
            if (!m_page_buf[i])
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_opt.unit, "Not enough memory for the page buffer");
            std::memset(m_page_buf[i].get(), 0xFF, m_page_sz_bytes);
        }
        // Sized anew: a later Initialize may find more regions.
        m_BadBlksInRegion[i].assign(m_region_num, 0);
    }
}

void MtkFdmScheme::SelectionsSet() {
    // The first block of each code partition carries the scheme's pages.
    for (u32 k = 0; k < m_Codepart_num; ++k)
        if (m_part[k].start != kUnmapped) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_part[k].start, 1);
    if (!m_fs_present) return;
    const u64 patterns = u64{m_FS_Start} + m_logical_blk_num;
    for (u32 r = 0; r < m_region_num; ++r) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(patterns + r), 1);
    if (m_Codepart_num > 0) {
        const Partition& last = m_part[m_Codepart_num - 1];
        if (last.start != kUnmapped) {
            const u64 gap = u64{last.start} + last.size;
            for (u64 b = gap; b < m_FS_Start; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
            port::dbgprintf("nBlk = %d, m_FS_Start = %d\n", int(gap), int(m_FS_Start));
        }
    }
    const u64 table = patterns + m_region_num;
    for (u64 b = table; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
    port::dbgprintf("nBlk = %d, m_dev_blocks = %d\n", int(table), int(m_dev_blocks));
    m_api_p->SectorSelectionUpdate();
}

u32 MtkFdmScheme::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    if (m_fs_present) {
        const u64 end = u64{m_FS_Start} + u64{kRegionBlocks} * m_region_num;
        // Signed: a file system larger than its regions allows no bad block
        // and rejects every socket.
        const long long allowance = (long long)kRegionCapacity * m_region_num - (long long)m_logical_blk_num;
        for (int i = 0; i < 4; ++i) {
            const u32 count = ListedIn(i, m_FS_Start, end);
            if ((long long)count <= allowance) continue;
            char text[128];
            std::snprintf(text, sizeof text, "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                          int(count), int(SocketNumChange(u32(i) + 1)), int(allowance));
            m_api_p->EvtLogWrite(text);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
        }
    }
    if (result == 0) MapBlocks();
    return result;
}

u32 MtkFdmScheme::ListedIn(int dut, u64 first, u64 end) const {
    u32 n = 0;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const u32 b = m_bad_blk_list[dut][k].bad_blk;
        n += b >= first && b < end;
    }
    return n;
}

u32 MtkFdmScheme::MapAt(int dut, u64 log) const {
    return m_dwBlockMap[dut] && log < m_dev_blocks ? m_dwBlockMap[dut][log] : kUnmapped;
}

// The map holds one entry per device block; a layout reaching past it keeps
// the rest unmapped rather than writing past the map.
void MtkFdmScheme::MapSet(int dut, u64 log, u32 phys) {
    if (log < m_dev_blocks) m_dwBlockMap[dut][log] = phys;
}

void MtkFdmScheme::SkipMap(int dut, u32 logicalEnd) {
    for (u32 l = 0; l < logicalEnd && l < m_dev_blocks; ++l) MapSet(dut, l, u32(SkipTranslate(dut, l, 0)));
}

void MtkFdmScheme::CodeAreaMap(int dut) { SkipMap(dut, m_FS_Start); }

void MtkFdmScheme::MapBlocks() {
    for (int i = 0; i < 4; ++i) {
        std::fill_n(m_dwBlockMap[i], m_dev_blocks, kUnmapped);
        CodeAreaMap(i);
        if (m_fs_present) FileSystemMap(i);
    }
}

void MtkFdmScheme::FileSystemMap(int dut) {
    const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
    const auto regionStart = [&](u32 r) { return u64{F} + u64{kRegionBlocks} * r; };
    std::vector<long long> capacity(R);  // A(r): data blocks of regions 0..r
    long long sum = 0;
    for (u32 r = 0; r < R; ++r) {
        const u32 bad = ListedIn(dut, regionStart(r), regionStart(r) + kRegionBlocks);
        m_BadBlksInRegion[dut][r] = bad;
        port::dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", dut, int(r), int(bad));
        capacity[r] = sum += (long long)kRegionCapacity - bad;
    }
    for (u32 r = 0; r < R; ++r) {
        u64 c = regionStart(r);
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
            if (m_bad_blk_list[dut][k].bad_blk == c) ++c;
        MapSet(dut, u64{F} + L + r, u32(c));
        port::dbgprintf("Make Pattern blk %d ==> %d\n", int(F + L + r), int(c));
    }
    u32 cur = 0, m = 0;
    for (u32 k = 0; k < L; ++k) {
        const u32 v = SequenceValue(k);
        const u32 t =
            u32(std::count_if(capacity.begin(), capacity.end(), [v](long long a) { return a <= (long long)v; }));
        // A value past the whole capacity names no region: placing the block
        // anyway would put it outside the file system.
        if (t >= R)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_opt.unit,
                                "File system sequence table exceeds the file system capacity.");
        if (t > cur) m = 0;
        cur = t;
        ++m;
        const u64 s = regionStart(t);
        MapSet(dut, u64{F} + k, u32(SkipTranslate(dut, u32(s + m), u32(s))));
    }
}

u32 MtkFdmScheme::SequenceValue(u32 k) {
    const u64 blockBytes = u64{m_page_sz_bytes} * m_pages_per_blk;
    const u64 offset = (u64{m_FS_Start} + m_logical_blk_num + m_region_num) * blockBytes + 4 * u64{k};
    u8 bytes[4];
    ImagePageInfo record{};
    record.pBuf = bytes;
    if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(u32(offset), record, 4) < 4)
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_opt.unit, nullptr);
    return load_le32(bytes);
}

void MtkFdmScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) {
        phys[i] = MapAt(i, log);
        if (phys[i] != kUnmapped) continue;
        phys[i] = m_dev_blocks - 1;
        port::dbgprintf("unused %d blk in %d has called\n", int(log), i);
    }
}

void MtkFdmScheme::SpareApply(u8* page, bool pattern, u32 value) const {
    const MtkPageGeometry g = MtkBusPageGeometry(m_page_size, m_spare_sz, m_dev_word_size);
    u8* spare = page + m_mainarea_sz_bytes;
    if (m_spare_layout == 2)
        SetSpareAreaValues_Ver2(g, page, spare, pattern, int(value));
    else
        SetSpareAreaValues(g, page, spare, pattern, int(value));
}

u32 MtkFdmScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    ImagePageDataGet(blk, page, mode, data, info, m_opt.unit);
    const u8* image = data[0];
    if (blk == 0 && page == 0) {
        BootHeaderServe(image, mode, data);
    } else if (blk >= m_FS_Start) {
        const u64 first = u64{m_FS_Start} + m_logical_blk_num;
        if (m_fs_present && page == 0 && blk >= first && blk < first + m_region_num)
            PatternPageServe(u32(blk - first), image, mode, data);
    } else {
        CodePageServe(blk, page, image, mode, data);
    }
    return 0;
}

void MtkFdmScheme::CodePageServe(u32 blk, u32 page, const u8* image, DATA_MODE_E& mode, u8* data[4]) {
    if (blk == m_part[1].start && page == m_pages_per_blk - 1)
        ListPageServe(image, mode, data);
    else
        MapPageServe(blk, page, image, mode, data);
}

void MtkFdmScheme::BootHeaderServe(const u8* image, DATA_MODE_E& mode, u8* data[4]) {
    Serve(image, mode, data, [&](u8* buf, int dut) {
        for (u32 h = 0; h < kBootHeaderCopies; ++h)
            for (u32 j = 1; j <= kBootHeaderBlocks; ++j) {
                const u16 v = j < m_part[0].size ? u16(MapAt(dut, j)) : 0;
                store_le16(buf + kBootHeaderBytes * h + kBootHeaderBlocksAt + 2 * (j - 1), v);
            }
    });
}

void MtkFdmScheme::PatternPageServe(u32 region, const u8* image, DATA_MODE_E& mode, u8* data[4]) {
    for (int i = 0; i < 4; ++i) {
        const u32 bad = m_BadBlksInRegion[i][region];
        const u32 value = bad + kPatternBias;
        port::dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", i, int(region), int(bad), int(value));
        u8* buf = m_page_buf[i].get();
        std::copy(image, image + m_page_sz_bytes, buf);
        for (u32 at : kPatternValueAt) store_le32(buf + at, value);
        SpareApply(buf, true, value);
        data[i] = buf;
    }
    mode = DATA_MODE_BUFFERS;
}

void MtkFdmScheme::ListRecordsPut(u8* main, int dut, u32 first) const {
    for (u32 r = 0; r < kListRecords; ++r) {
        const u32 p = first + r;
        u8* rec = main + kListRecordBytes * r;
        store_le32(rec + 8, p < m_Codepart_num ? MapAt(dut, m_part[p].start) : 0);
        const u32 flag = m_part[p].flag;
        if (flag == 1)
            std::memcpy(rec + 12, "ENFB", 4);
        else if (flag == 2 && m_opt.resbTag)
            std::memcpy(rec + 12, "RESB", 4);
    }
}

void MtkFdmScheme::ListPageServe(const u8* image, DATA_MODE_E& mode, u8* data[4]) {
    Serve(image, mode, data, [&](u8* buf, int dut) {
        ListRecordsPut(buf, dut, 1);
        const u32 count = m_Codepart_num - 1;
        if (m_opt.listCountBytes == 4)
            store_le32(buf + kListCountAt, count);
        else
            store_le16(buf + kListCountAt, u16(count));
    });
}

void MtkFdmScheme::MapPageServe(u32 blk, u32 page, const u8* image, DATA_MODE_E& mode, u8* data[4]) {
    for (u32 k = 0; k < m_Codepart_num && k < kPartitions; ++k) {
        const Partition& p = m_part[k];
        if (p.start != blk || p.flag != 1 || p.code != 1) continue;
        const u32 n = m_page_size / 4;
        const u64 first = u64{page} * n;
        if (first > p.size) return;
        const u32 count = u32(std::min<u64>(n, p.size - first));
        Serve(image, mode, data, [&](u8* buf, int dut) {
            for (u32 e = 0; e < count; ++e) store_le32(buf + 4 * e, MapAt(dut, u64{p.start} + 1 + first + e));
        });
        return;
    }
}
