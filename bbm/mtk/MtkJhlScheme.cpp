// Settings, buffers, block selection, the power-up rebuild and the
// translation of the MTK JHL layout.
#include "mtk/MtkJhlScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "console.h"

MtkJhlScheme::MtkJhlScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, Revision revision)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_revision(revision),
      m_file(revision == Revision::Jhl ? "BBMgr_MTK_JHL" : "BBMgr_MTK_JHL_V306") {
    // The large-page forms go by the main area in bytes, whatever the bus.
    m_geo = {m_mainarea_sz_bytes, m_spare_sz_bytes, m_mainarea_sz_bytes == 2048, 4};
    if (!V306()) port::dbgprintf("BBMgr_MTK_JHL: ctor\n");
}

MtkJhlScheme::~MtkJhlScheme() {
    if (!V306()) port::dbgprintf("BBMgr_MTK_JHL: dtor\n");
    ReleaseBuffers();
}

void MtkJhlScheme::ReleaseBuffers() {
    for (int i = 0; i < 4; ++i) {
        for (u32** p : {&m_dwBlockMap[i], &m_dwTableIndex[i]}) {
            if (*p) m_api_p->MemFree(*p);
            *p = nullptr;
        }
        if (m_remap_record[i]) m_api_p->MemFree(m_remap_record[i]);
        m_remap_record[i] = nullptr;
    }
    if (m_logical_remap_blk) m_api_p->MemFree(m_logical_remap_blk);
    m_logical_remap_blk = nullptr;
}

std::vector<MtkJhlScheme::RemapRecord> MtkJhlScheme::RemapRecords(int dut) const {
    std::vector<RemapRecord> out;
    for (u32 k = 0; m_remap_record[dut] && k < m_remap_count[dut]; ++k) {
        const u8* r = m_remap_record[dut] + kRemapRecordBytes * k;
        out.push_back({r[0], load_be16(r + 2), r[4], load_be16(r + 6), load_be16(r + 8)});
    }
    return out;
}

// ---------------------------------------------------------------- image reads

void MtkJhlScheme::SwapPairs(u8* buf, u32 bytes) const {
    if (m_dev_word_size != 2) return;
    for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(buf[k], buf[k + 1]);
}

bool MtkJhlScheme::ImageRead(u64 offset, u8* dest, u32 bytes) {
    if (offset > 0xFFFFFFFFull) return false;
    ImagePageInfo record;
    record.pBuf = dest;
    return m_api_p->ImageBufGet(u32(offset), record, bytes) >= bytes;
}

u32 MtkJhlScheme::ImageValue(u64 offset, bool* ok) {
    u8 b[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const bool read = ImageRead(offset, b, 4);
    if (ok) *ok = read;
    SwapPairs(b, 4);
    return load_le32(b);
}

u32 MtkJhlScheme::GetBlkDataInFile(u32 t, bool* ok) {
    // The table is counted in main-area bytes; the spare areas of the pages
    // before an entry lie between it and the image's start.
    const u64 a = u64(m_map_table_offset) + 4 + 4ull * t;
    return ImageValue(a + (a / m_mainarea_sz_bytes) * m_spare_sz_bytes, ok);
}

void MtkJhlScheme::GetExtBlkData(u8* dest) {
    const u32 main = m_mainarea_sz_bytes;
    const u32 pg = m_ex_addr / main, pos = m_ex_addr % main;
    const u64 block = u64(BlockBytes()) * m_ex_header0;
    const u64 at = block + u64(pg) * m_page_sz_bytes + pos;
    if (pos + kExHeaderBytes <= main) {
        ImageRead(at, dest, kExHeaderBytes);
    } else {
        const u32 first = main - pos;
        ImageRead(at, dest, first);
        ImageRead(block + u64(pg + 1) * m_page_sz_bytes, dest + first, kExHeaderBytes - first);
    }
    SwapPairs(dest, kExHeaderBytes);
}

// ------------------------------------------------------------------ Initialize

void MtkJhlScheme::Select(u32 from, u32 to, bool on) {
    for (u32 b = from; b < to; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, on ? 1 : 0);
}

void MtkJhlScheme::ReadSettings() {
    m_api_p->SFValueGet("FMD Version", &m_fmd_version);
    m_api_p->SFValueGet("ECC Version", &m_ecc_version);
    m_api_p->SFValueGet("Feature set", &m_Feature);
    m_api_p->SFValueGet("Map Table Offset", &m_map_table_offset);

    if (Mode() == 1) {
        u32 blocks = u32(m_ex_header1) << 16 | m_ex_header0;
        m_api_p->SFValueGet("Ex-Header Block", &blocks);
        m_ex_header0 = u16(blocks);
        m_ex_header1 = u16(blocks >> 16);
        m_api_p->SFValueGet("Ex-Header Addr", &m_ex_addr);
        if (V306()) m_ex_header_buf[0].assign(kExHeaderBytes, 0xFF);
        m_FS_Start_L = m_dev_blocks;
        m_fs_present = 0;
        return;
    }
    m_api_p->SFValueGet("FielSystem Start Block", &m_FS_Start_L);
    m_fs_present = m_FS_Start_L != kNoFileSystem;
    if (!m_fs_present) {
        m_FS_Start_L = m_dev_blocks;
        return;
    }
    m_logical_blk_num = ImageValue(m_map_table_offset);
    m_api_p->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
    m_api_p->SFValueGet("FileSystem Physical number of Blocks", &m_fs_blocks);
    m_region_num = u16(m_fs_blocks >> 8);
}

void MtkJhlScheme::ReadPartitions(u32 count) {
    m_num_code_partitions = count;
    bool fs_found = false;
    char name[64];
    for (u32 p = 0; p < count; ++p) {
        std::snprintf(name, sizeof name, "MTK Partition %u Start", p);
        m_api_p->SFValueGet(name, &m_dwPartitionStartBlock[p]);
        std::snprintf(name, sizeof name, "MTK Partition %u Size", p);
        m_api_p->SFValueGet(name, &m_dwPartitionSize[p]);
        std::snprintf(name, sizeof name, "MTK Partition %u Attribute", p);
        m_api_p->SFValueGet(name, &m_dwPartitionAttribute[p]);
        std::snprintf(name, sizeof name, "MTK Partition %u Max Blks", p);
        m_api_p->SFValueGet(name, &m_dwPartitionMaxblocks[p]);
        const u32 start = m_dwPartitionStartBlock[p];
        if (start > m_dev_blocks && start != 0xFFFFFFFF)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "Partition Address exceeds device size.");
        if (Mode() == 1 && !fs_found && (m_dwPartitionAttribute[p] & kAttrFileSystem)) {
            fs_found = true;
            m_num_code_partitions = p;
            m_fs_present = 1;
        }
    }
}

void MtkJhlScheme::AllocateBuffers() {
    const u32 map_bytes = 4 * m_dev_blocks;
    for (int i = 0; i < 4; ++i) {
        if (!m_dwBlockMap[i]) {
            m_dwBlockMap[i] = static_cast<u32*>(MemAllocOrStop(map_bytes, "the block map", __LINE__, m_file));
            std::fill_n(m_dwBlockMap[i], m_dev_blocks, kUnmapped);
        }
        if (m_page_buf[i].empty()) m_page_buf[i].assign(m_page_sz_bytes, 0xFF);
        if (Fdm5() && !m_dwTableIndex[i]) {
            m_dwTableIndex[i] = static_cast<u32*>(MemAllocOrStop(map_bytes, "the table index", __LINE__, m_file));
            std::fill_n(m_dwTableIndex[i], m_dev_blocks, kUnmapped);
        }
    }
    if (!Fdm5() && m_pattern_data.empty()) {
        m_pattern_data.assign(m_page_sz_bytes, 0xFF);
        // The pattern page lies right before the table; an offset inside the
        // first page has no page before it.
        if (m_map_table_offset >= m_page_sz_bytes)
            ImageRead(m_map_table_offset - m_page_sz_bytes, m_pattern_data.data(), m_page_sz_bytes);
    }
}

void MtkJhlScheme::SelectCodeAreas() {
    const u32 C = m_num_code_partitions;
    for (u32 p = 0; p < C; ++p) {
        const u32 start = m_dwPartitionStartBlock[p];
        const u32 next = p + 1 < C ? m_dwPartitionStartBlock[p + 1] : m_FS_Start_L;
        if (start < m_dev_blocks) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, start, 1);
        const u64 end = u64(start) + m_dwPartitionSize[p];
        Select(u32(std::min<u64>(end, m_dev_blocks)), std::min(next, m_dev_blocks), false);
        SelectionUpdate();
    }
    if (V306()) SelectionUpdate();
}

void MtkJhlScheme::CheckImageOrder() {
    const u32 C = m_num_code_partitions;
    const bool last_b = C > 0 && (m_dwPartitionAttribute[C - 1] & kAttrBImage);
    for (u32 p = 0; p + 1 < C; ++p) {
        const u32 attr = m_dwPartitionAttribute[p];
        if (!V306()) {
            if (attr & kAttrUImage)
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "U-Image is not the last code image");
            continue;
        }
        if (attr & kAttrBImage)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "B-Image is not the last code image");
        if (attr & kAttrUImage) {
            if (!last_b) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "U-Image is not the last code image");
            m_uimage_index = int(p);
        }
    }
}

void MtkJhlScheme::Initialize() {
    BadBlockMgr::Initialize();
    ReadSettings();

    u32 count = 0;
    m_api_p->SFValueGet("Max Partitions", &count);
    if (count == 0) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "Image Error: Number of Partitions set to 0.");
    // The partition tables hold 16 groups; later ones are not read.
    m_partition_count = std::min(count, kPartitions);
    ReadPartitions(m_partition_count);
    m_header_blk_num = m_dwPartitionStartBlock[0];
    m_num_fs_partitions = m_partition_count - m_num_code_partitions;

    AllocateBuffers();
    Select(0, std::min(m_header_blk_num, m_dev_blocks), false);
    if (!V306()) SelectionUpdate();

    if (m_fs_present) {
        if (Fdm5()) {
            if (Mode() == 1) m_FS_Start_L = m_dwPartitionStartBlock[m_num_code_partitions];
            MakeFSData();
            for (u8*& r : m_remap_record) {
                if (r) continue;
                const u32 bytes = kRemapRecordBytes * m_blk_bad_max;
                r = static_cast<u8*>(MemAllocOrStop(bytes ? bytes : 1, "the remap records", __LINE__, m_file));
                std::memset(r, 0xFF, bytes);
            }
        } else {
            const u64 patterns = u64(m_FS_Start_L) + m_logical_blk_num;
            const u64 after = patterns + m_region_num;
            Select(u32(std::min<u64>(patterns, m_dev_blocks)), u32(std::min<u64>(after, m_dev_blocks)), true);
            if (!V306()) SelectionUpdate();
            Select(u32(std::min<u64>(after, m_dev_blocks)), m_dev_blocks, false);
            if (!V306()) SelectionUpdate();
            for (auto& counts : m_BadBlksInRegion) counts.assign(m_region_num, 0);
        }
    }
    SelectCodeAreas();
    if (Mode() == 1) {
        if (!V306())
            for (auto& ex : m_ex_header_buf) ex.assign(kExHeaderBytes, 0);
        CheckImageOrder();
    }
}

// ------------------------------------------------------------------ power-up

bool MtkJhlScheme::Listed(int dut, u32 block) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    const BadBlkTable* end = list + m_bad_blk_listed[dut];
    const BadBlkTable* at =
        std::lower_bound(list, end, block, [](const BadBlkTable& e, u32 b) { return e.bad_blk < b; });
    return at != end && at->bad_blk == block;
}

void MtkJhlScheme::MapTo(int dut, u32 log, u32 phys) {
    // Blocks the image places past the device have no map entry.
    if (log < m_dev_blocks) m_dwBlockMap[dut][log] = phys;
}

bool MtkJhlScheme::Reject(int dut, const char* line) {
    m_api_p->EvtLogWrite(line);
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0;
}

void MtkJhlScheme::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (!V306() || !Fdm5()) return;
    for (int i = 0; i < 4; ++i) {
        if (m_remap_record[i]) std::memset(m_remap_record[i], 0xFF, size_t(kRemapRecordBytes) * m_blk_bad_max);
        m_remap_count[i] = 0;
    }
}

u32 MtkJhlScheme::BadBlocksReadNotify() {
    const u32 base = BadBlockMgr::BadBlocksReadNotify();
    if (base != 0) return base;
    bool no_socket_left = false;
    if (m_fs_present && Mode() != 1) FsAreaCheck(no_socket_left);
    if (no_socket_left) return 1;
    const u32 mapped = Fdm5() ? FMD5MapBlocks() : FMD4MapBlocks();
    if (mapped != 0) return mapped;
    if (!V306() && Mode() == 1) MakeExHeaderPage();
    return 0;
}

void MtkJhlScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) {
        const u32 v = (m_dwBlockMap[i] && log < m_dev_blocks) ? m_dwBlockMap[i][log] : kUnmapped;
        phys[i] = v == kUnmapped ? m_dev_blocks - 1 : v;
    }
}

u32 MtkJhlScheme::NumBlocksProgGet() { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }
