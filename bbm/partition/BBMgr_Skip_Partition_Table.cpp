#include "partition/BBMgr_Skip_Partition_Table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/MpfPartitionMap.h"
#include "base/QmpPartitionTable.h"
#include "byte_order.h"
#include "codes/Ecc_13B_BCH.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip in Partitions with Table", 0xb7, "..\\BBMgr_Skip_Partition_Table.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Partition_Table";

constexpr const char* kTableStartName = "SPWT:Table Partition Start Block";
constexpr const char* kTableLenName = "SPWT:Table Partition Block Number";
constexpr const char* kDataStartName = "SPWT:Data Partition Start Block";
constexpr const char* kFreeName = "SPWT:Free Block Numer";
constexpr u32 kDefaultTableStart = 64, kDefaultTableLen = 3776, kDefaultDataStart = 112, kDefaultFree = 208;

constexpr const char* kNotEnoughFormat = "Not enough blocks in partition %d on DUT%d \n";
constexpr u32 kTablePartition = 1;

constexpr u32 kTableBlocks = 8;  // four pairs from T
constexpr u32 kEntryBytes = 4;
// Even pages: the pairs from block 64 (whatever T is), the data entries, the
// table pair's own block and the counts; the last data page also the pairs
// past partition 1.
constexpr u32 kPairListFirstBlock = 64;
constexpr u32 kPairListOffset = 12, kPairListEntries = 24;
constexpr u32 kEvenDataOffset = 1208;
constexpr u32 kOwnBlockOffset = 1804;
constexpr u32 kGoodOffset = 3284, kBadOffset = 3288;
constexpr u32 kExtraCountOffset = 2256, kExtraListOffset = 2260;
// Odd pages: the data entries of the even page before.
constexpr u32 kOddDataOffset = 16;
constexpr u32 kDataEntries = 8;       // pairs per page
constexpr u32 kBlocksPerDataPage = 2 * kDataEntries;
constexpr u32 kDataPages = 236;       // q = 0 .. 235
constexpr u32 kLastDataPage = kDataPages - 1;
constexpr u32 kLastTablePair = 3;

constexpr u32 kSectorBytes = kEcc13BDataBytes;
constexpr u32 kSliceBytes = 16;
constexpr u32 kCodeOffsetInSlice = kEcc13BSpareBytes;
constexpr u32 kEvenCodedSectors[] = {0, 2, 3, 6};
// The entries reach byte 3291 and the codes sector 6.
constexpr u32 kMinMainBytes = 4096;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Partition_Table, kSchemeInfo)

BBMgr_Skip_Partition_Table::BBMgr_Skip_Partition_Table(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                       u32 blk_bad_max, u32 page_size, u32 spare_sz,
                                                       FlashProgAPI* api, u8 dev_width, u32 die_start,
                                                       u32 die_img_start, u32 die_end, u32 die_img_end,
                                                       u32 dev_user_max, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {}

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
    port::dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
    FreePartitionMaps(m_api_p, m_map);
    m_pages.Release(m_api_p);
}

void BBMgr_Skip_Partition_Table::Initialize() {
    GeometryCheck();
    const PartitionContext ctx{*this, m_api_p, m_dev_blocks, kFile};
    m_pages.Allocate(m_api_p, m_page_sz_bytes, "Not enough memory for the table page buffers", __LINE__, kFile);
    AllocatePartitionMaps(ctx, m_map);
    SettingsRead();
    PartitionLinesWrite();
    // Partition 0 is mapped for the target's numbering but never programmed.
    DeselectBlocks(ctx, 0, m_table_start);
    m_api_p->SectorSelectionUpdate();
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_Partition_Table::GeometryCheck() {
    if (m_mainarea_sz_bytes < kMinMainBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Main area below 4096 bytes cannot hold the block map table pages.");
    if (m_spare_sz_bytes / kSliceBytes < m_mainarea_sz_bytes / kSectorBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Spare area holds fewer 16-byte slices than the page has sectors.");
}

void BBMgr_Skip_Partition_Table::SettingsRead() {
    const auto read = [&](const char* name, u32 fallback) {
        u32 value = 0;
        return m_api_p->SFValueGet(name, &value) ? value : fallback;
    };
    m_table_start = read(kTableStartName, kDefaultTableStart);
    m_table_len = read(kTableLenName, kDefaultTableLen);
    m_data_start = read(kDataStartName, kDefaultDataStart);
    m_free = read(kFreeName, kDefaultFree);
}

void BBMgr_Skip_Partition_Table::PartitionLinesWrite() {
    const u32 start[2] = {0, m_table_start};
    const u32 length[2] = {0, m_table_len};
    for (int k = 0; k < 2; ++k) {
        char line[128];
        const int len = std::snprintf(
            line, sizeof line,
            "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", k,
            start[k], length[k], m_free, m_data_start);
        MgrLogMsg(line, len);
    }
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 log, u32 phys[4]) {
    TranslateByMaps(m_map, m_dev_blocks, log, phys);
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() {
    const u32 end = PartitionEnd();
    return m_img_blocks < end ? m_img_blocks : end;
}

u32 BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    for (int i = 0; i < 4; ++i) {
        MapBlocks(i);
        CountBadBlocks(i);
    }
    return result;
}

void BBMgr_Skip_Partition_Table::MapBlocks(int dut) {
    u32* map = m_map[dut];
    if (!map) return;  // Initialize stopped before the maps were taken
    std::memset(map, 0xFF, size_t(4) * m_dev_blocks);
    m_extra[dut] = 0;
    const u32 start = m_table_start < m_dev_blocks ? m_table_start : m_dev_blocks;
    WalkPairs(dut, 0, start);
    const u64 afterPartition = WalkPairs(dut, start, PartitionEnd() > start ? PartitionEnd() : start);
    if (m_table_len != 0 && !PartitionFits(dut)) return;
    // The pairing goes on to the device end; the walk being the same from the
    // partition's start, walking it again there places the pairs past it.
    WalkPairs(dut, start, m_dev_blocks);
    for (u64 p = afterPartition; p < m_dev_blocks; p += 2) m_extra[dut] += map[p] != kNoBlock;
}

u64 BBMgr_Skip_Partition_Table::WalkPairs(int dut, u32 start, u32 end) {
    if (start >= end) return start;
    const u32 last = start + 2 * ((end - start + 1) / 2) - 1;  // may be end: its pair's second half
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    WalkPartition(list, list.count, start, last, start, m_map[dut], m_dev_blocks, [](u64 p) { return p; },
                  PairRange{start, last});
    return u64{last} + 1;
}

bool BBMgr_Skip_Partition_Table::PartitionFits(int dut) {
    const u64 endBlock = u64{m_table_start} + m_table_len - 1;
    // A partition reaching past the device does not fit; its entry is not read.
    const u32 entry = Entry(dut, endBlock);
    if (entry != kNoBlock) return true;
    port::dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", int(endBlock), int(m_dev_blocks), int(entry));
    port::dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", int(endBlock + 1));
    // The host's answer changes nothing: the socket's map stays as built.
    ReportShortPartition(PartitionContext{*this, m_api_p, m_dev_blocks, kFile}, kTablePartition, dut,
                         kNotEnoughFormat);
    return false;
}

void BBMgr_Skip_Partition_Table::CountBadBlocks(int dut) {
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    u32 pairs = 0;
    for (u32 k = 0; k < list.count; ++k) {
        const u32 b = list[k];
        if (b < m_table_start) continue;
        ++pairs;
        // An even block and its odd partner are one bad pair.
        if (b % 2 == 0 && k + 1 < list.count && list[k + 1] == b + 1) ++k;
    }
    m_bad[dut] = 2 * pairs;
    m_good[dut] = m_dev_blocks - m_table_start - m_bad[dut];
}

u32 BBMgr_Skip_Partition_Table::Entry(int dut, u64 index) const {
    return m_map[dut] && index < m_dev_blocks ? m_map[dut][index] : kNoBlock;
}

void BBMgr_Skip_Partition_Table::UpdateInfo(u8* at, u32 value) {
    store_le16(at, u16(value));
    at[2] = at[3] = 0;
}

bool BBMgr_Skip_Partition_Table::IsTablePage(u32 blk, u32 page) const {
    if (!m_pages[0] || blk < m_table_start || blk - m_table_start >= kTableBlocks) return false;
    if ((blk - m_table_start) / 2 != kLastTablePair) return true;
    // The last pair stops where the data entries would pass the last data page.
    const std::int64_t firstPlain = std::int64_t{kDataPages} - std::int64_t{kLastTablePair} * (m_pages_per_blk / 2);
    return std::int64_t{page / 2} < firstPlain;
}

u32 BBMgr_Skip_Partition_Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    data[0] = data[1] = data[2] = data[3] = nullptr;
    const u32 result = ImagePageDataGet(blk, page, mode, data, info, kFile);
    if (data[0] && IsTablePage(blk, page)) {
        const u8* image = data[0];
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) {
            data[i] = m_pages[i];
            if (Entry(i, blk) != kNoBlock) TablePageBuild(i, blk, page, image);
        }
    }
    WithholdUnmappedSockets(m_map, m_dev_blocks, blk, mode, data);
    return result;
}

u32 BBMgr_Skip_Partition_Table::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
}

void BBMgr_Skip_Partition_Table::TablePageBuild(int dut, u32 blk, u32 page, const u8* image) {
    u8* buf = m_pages[dut];
    std::memcpy(buf, image, m_page_sz_bytes);
    const u32 pair = (blk - m_table_start) / 2;
    const u64 q = u64{pair} * (m_pages_per_blk / 2) + page / 2;
    const u64 dataFirst = m_data_start + kBlocksPerDataPage * q;
    const auto entries = [&](u32 offset, u64 first, u32 count) {
        for (u32 m = 0; m < count; ++m) UpdateInfo(buf + offset + kEntryBytes * m, Entry(dut, first + 2 * m));
    };
    if (page % 2 != 0) {
        entries(kOddDataOffset, dataFirst, kDataEntries);
        SectorCode(buf, 0);
        return;
    }
    entries(kPairListOffset, kPairListFirstBlock, kPairListEntries);
    entries(kEvenDataOffset, dataFirst, kDataEntries);
    UpdateInfo(buf + kOwnBlockOffset, Entry(dut, blk & ~1u));
    UpdateInfo(buf + kGoodOffset, m_good[dut]);
    UpdateInfo(buf + kBadOffset, m_bad[dut]);
    const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
    if (q == kLastDataPage) {
        UpdateInfo(buf + kExtraCountOffset, m_extra[dut]);
        // As many of the extra pairs as the main area holds.
        const u32 room = (m_mainarea_sz_bytes - kExtraListOffset) / kEntryBytes;
        entries(kExtraListOffset, PartitionEnd(), m_extra[dut] < room ? m_extra[dut] : room);
        for (u32 s = 0; s < sectors; ++s) SectorCode(buf, s);
        return;
    }
    for (u32 s : kEvenCodedSectors)
        if (s < sectors) SectorCode(buf, s);
}

void BBMgr_Skip_Partition_Table::SectorCode(u8* page, u32 sector) const {
    u8* slice = page + m_mainarea_sz_bytes + kSliceBytes * sector;
    Ecc_13B_BCH(page + kSectorBytes * sector, slice, slice + kCodeOffsetInSlice);
}
