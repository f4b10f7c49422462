#include "BBMgr_Skip_iMX51_2Kpage.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "codes/BbtPage.h"
#include "codes/ECC_Skip_iMX51_8BYTE.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip_iMX51_2Kpage", 0xc5, "..\\BBMgr_Skip_iMX51_2Kpage.cpp"};
constexpr const char* kFile = "BBMgr_Skip_iMX51_2Kpage";
constexpr u32 kMainBytes = 2048;
constexpr u32 kTableOffset = 0;
constexpr u32 kPatternOffset = 512;
constexpr u32 kEccOffset = 520;

// "SMP Partition <k> Start", "... End", "... Length" for k = 1 to 16.
struct PartitionNames {
    std::array<std::string, 16> start, end, length;
    PartitionNames() {
        for (int k = 0; k < 16; ++k) {
            const std::string base = "SMP Partition " + std::to_string(k + 1);
            start[k] = base + " Start";
            end[k] = base + " End";
            length[k] = base + " Length";
        }
    }
};
const PartitionNames& Names() {
    static const PartitionNames names;
    return names;
}
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_iMX51_2Kpage, kSchemeInfo)

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                 u32 blk_bad_max, u32 page_size, u32 spare_sz, FlashProgAPI* api,
                                                 u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                                                 u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BBMgr_SkipMapped(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_bbt_buf(nullptr),
      m_part_start{},
      m_part_end{},
      m_part_length{},
      m_part_size{},
      m_part_count(0),
      m_part_count_name("SMP Partition Number"),
      m_part_length_name{},
      m_part_start_name{},
      m_part_end_name{} {
    m_bb_mark_offset = 0;
    u32 offset = 0;
    if (m_api_p->SFValueGet("Bad Block Marker Offset", &offset)) {
        // The engine reads the mark at this spare word; past the spare area
        // it would read another page's data.
        if (offset >= m_spare_sz)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Bad Block Marker Offset beyond the spare area");
        m_bb_mark_offset = offset;
    }
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
    port::dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
    if (m_bbt_buf) m_api_p->MemFree(m_bbt_buf);
    m_bbt_buf = nullptr;
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
    BadBlockMgr::Initialize();
    ReadPartitions();
    if (m_main_bytes != kMainBytes) {
        port::dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    if (m_dev_blocks > kTableBlocks)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Device has more blocks than the table holds (2048)");
    MapsAllocate(__LINE__, kFile);
    EditProgramList();
    if (!m_bbt_buf) {
        m_bbt_buf = static_cast<u8*>(m_api_p->MemAlloc(8 * m_page_total_bytes));
        if (!m_bbt_buf) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Memory allocation failed: table buffer");
    }
    TablePagesReset();
}

void BBMgr_Skip_iMX51_2Kpage::ReadPartitions() {
    const PartitionNames& names = Names();
    for (u32 k = 0; k < kMaxPartitions; ++k) {
        m_part_start_name[k] = names.start[k].c_str();
        m_part_end_name[k] = names.end[k].c_str();
        m_part_length_name[k] = names.length[k].c_str();
    }
    SFValueGetPrivate(m_part_count_name, &m_part_count, __LINE__, kFile);
    if (m_part_count > kMaxPartitions)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "SMP Partition Number above 16");

    const u32 blockBytes = m_pages_per_blk * m_main_bytes;
    for (u32 k = 0; k < m_part_count; ++k) {
        u32 start = 0, end = 0, length = 0;
        SFValueGetPrivate(m_part_start_name[k], &start, __LINE__, kFile);
        SFValueGetPrivate(m_part_end_name[k], &end, __LINE__, kFile);
        SFValueGetPrivate(m_part_length_name[k], &length, __LINE__, kFile);
        m_part_start[k] = start / blockBytes;
        m_part_end[k] = (end + 1) / blockBytes - 1;
        m_part_length[k] = length / blockBytes + (length % blockBytes ? 1 : 0);
        m_part_size[k] = m_part_end[k] - m_part_start[k] + 1;
        if (m_part_end[k] > m_dev_blocks && m_part_end[k] != 0xFFFFFFFFu)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Partition End Address exceeds device size.");
    }
}

void BBMgr_Skip_iMX51_2Kpage::EditProgramList() {
    // Every range stops at the device's last block: an End of all ones
    // would otherwise walk the whole u32 range.
    const u64 blocks = m_dev_blocks;
    auto set = [&](u64 from, u64 to, u32 selected) {
        for (u64 b = from; b < to && b < blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), selected);
    };
    u64 walk = 0;
    for (u32 k = 0; k < m_part_count; ++k) {
        const u64 start = m_part_start[k];
        const u64 selectedEnd = start + m_part_length[k];
        set(start, selectedEnd, 1);
        set(selectedEnd, u64{m_part_end[k]} + 1, 0);
        const u64 afterEnd = u32(m_part_end[k] + 1);  // an End of all ones counts as 0 here
        walk = afterEnd > selectedEnd ? afterEnd : selectedEnd;
    }
    for (u64 b = walk; b < blocks; ++b)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), b + 2 >= blocks ? 1 : 0);
    m_api_p->SectorSelectionUpdate();
}

void BBMgr_Skip_iMX51_2Kpage::TablePageSeal(u8* page, bool mirror) {
    BbtPage::PutPattern(page + kPatternOffset, mirror, true);
    ECC_Skip_iMX51_8BYTE(page, page + kEccOffset);
}

void BBMgr_Skip_iMX51_2Kpage::TablePagesReset() {
    std::memset(m_bbt_buf, 0xFF, 8 * size_t(m_page_total_bytes));
    for (int i = 0; i < 4; ++i)
        for (bool mirror : {true, false}) TablePageSeal(PageOf(i, mirror), mirror);
}

u32 BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    MapsBuild();
    for (int i = 0; i < 4; ++i) {
        // The table is built afresh: bytes of blocks bad only on an earlier
        // device in the socket must not stay cleared.
        u8* mirror = PageOf(i, true);
        u8* main = PageOf(i, false);
        BbtPage::Clear(mirror + kTableOffset, m_dev_blocks);
        for (u32 k = m_bad_blk_listed[i]; k-- > 0;) BbtPage::MarkBad(mirror + kTableOffset, m_bad_blk_list[i][k].bad_blk);
        std::memcpy(main + kTableOffset, mirror + kTableOffset, BbtPage::TableBytes(m_dev_blocks));
        TablePageSeal(mirror, true);
        TablePageSeal(main, false);
    }
    return RejectTableBlockSharing();
}

u32 BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 r = MappedPageDataGet(blk, page, mode, data, info);
    if (page == 0 && m_dev_blocks >= 2 && blk + 2 >= m_dev_blocks && blk < m_dev_blocks) {
        const bool mirror = blk == m_dev_blocks - 2;
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) data[i] = PageOf(i, mirror);
    }
    return r;
}
