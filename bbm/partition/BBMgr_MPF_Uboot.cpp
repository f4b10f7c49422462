#include "partition/BBMgr_MPF_Uboot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "codes/BbtPage.h"
#include "codes/RsEcc9.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Multiple Partition Uboot", 0xb8, "..\\BBMgr_MPF_Uboot.cpp"};
constexpr const char* kFile = "BBMgr_MPF_Uboot";
// Raised with the text in the file argument and no message.
constexpr const char* kNoMemory = "Not Enough Available memory.";
constexpr const char* kTableTooLarge = "Bad block manager does not support creating tables larger than 1 page.";

constexpr u32 kTableAreaBlocks = 4;  // the last four blocks must be good
constexpr u32 kSectorMain = 512;
constexpr u32 kSectorSpare = 16;
constexpr u32 kSectorBytes = kSectorMain + kSectorSpare;
constexpr u32 kMaxSectors = 64;
// Pattern, version, two 0xFF and a terminator at the start of the spare area.
constexpr u32 kHeaderBytes = 8;

// The page-check test: a block is bad on a socket whose words at these
// entries all differ from the expected ones.
constexpr std::array<u32, 3> kCheckWords = {512, 517, 2048};
constexpr u16 kExpectedErasedByte = 0x00FF;  // an erased byte as an 8-bit bus reads it
constexpr u16 kExpectedErasedWord = 0xFFFF;
constexpr u16 kIgnoreLowByte = 0x00FF;
constexpr u16 kCompareAll = 0x0000;

template <class T>
std::unique_ptr<T[]> ModuleHeapArray(FlashProgAPI* api, size_t n) {
    std::unique_ptr<T[]> p(new (std::nothrow) T[n]);
    if (!p) api->ErrorThrow(ERR_RUNTIME, __LINE__, kNoMemory, nullptr);
    return p;
}
}  // namespace

BB_REGISTER_SCHEME(BBMgr_MPF_Uboot, kSchemeInfo)

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                 u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                 u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                 u32 bb_mark_offset)
    : BBMgr_GenericMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
    const u32 bytes = PageBytes();
    m_blank_page = ModuleHeapArray<u8>(m_api_p, bytes);
    std::memset(m_blank_page.get(), 0xFF, bytes);
    for (auto& page : m_table_page) page = ModuleHeapArray<u8>(m_api_p, bytes);
    // One entry per page byte, as the target's arrays are sized; the engine
    // takes at most one per bus word.
    m_expected = ModuleHeapArray<u16>(m_api_p, bytes);
    m_compare_mask = ModuleHeapArray<u16>(m_api_p, bytes);
    std::fill_n(m_expected.get(), bytes, kExpectedErasedByte);
    std::fill_n(m_compare_mask.get(), bytes, kIgnoreLowByte);
    for (u32 w : kCheckWords) {
        if (w >= bytes) continue;
        m_compare_mask[w] = kCompareAll;
        // A 16-bit bus reads an erased word whole: comparing it with 0x00FF
        // would make every block bad on every socket.
        if (m_dev_width == 16) m_expected[w] = kExpectedErasedWord;
    }
    m_bad_block_info = ModuleHeapArray<u8>(m_api_p, m_dev_blocks);
    std::memset(m_bad_block_info.get(), 0, m_dev_blocks);
}

BBMgr_MPF_Uboot::~BBMgr_MPF_Uboot() = default;

u32 BBMgr_MPF_Uboot::Sectors() const {
    return std::min({MainBytes() / kSectorMain, m_spare_sz_bytes / kSectorSpare, kMaxSectors});
}

void BBMgr_MPF_Uboot::Initialize() {
    BBMgr_GenericMPF::Initialize();
    // Entries past the main area would run over the pattern.
    if (BbtPage::TableBytes(m_dev_blocks) > MainBytes()) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kTableTooLarge, nullptr);
        return;
    }
    for (int kind : {kMirrorTable, kMainTable}) {
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, TableBlock(kind), 1);
        m_api_p->SectorSelectionUpdate();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log == TableBlock(kMirrorTable) || log == TableBlock(kMainTable)) {
        phys[0] = phys[1] = phys[2] = phys[3] = log;
        return;
    }
    BBMgr_GenericMPF::BlockNumTranslate(log, phys);
}

u32 BBMgr_MPF_Uboot::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != TableBlock(kMirrorTable) && blk != TableBlock(kMainTable))
        return BBMgr_GenericMPF::PageDataGet(blk, page, mode, data, info);
    if (page != 0) {
        GetBlankPage(mode, data);
        return 0;
    }
    GetBBTable(int(m_dev_blocks - blk), mode, data);
    for (int i = 0; i < 4; ++i) InsertECCInPage(data[i]);
    return 0;
}

void BBMgr_MPF_Uboot::GetBlankPage(DATA_MODE_E& mode, u8* data[4]) {
    mode = DATA_MODE_IMAGE;
    data[0] = data[1] = data[2] = data[3] = m_blank_page.get();
}

void BBMgr_MPF_Uboot::GetBBTable(int kind, DATA_MODE_E& mode, u8* data[4]) {
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) {
        GenerateBBTable(kind, m_table_page[i].get(), m_bad_blk_list[i], int(m_bad_blk_listed[i]));
        data[i] = m_table_page[i].get();
    }
}

void BBMgr_MPF_Uboot::GenerateBBTable(int kind, u8* page, const BadBlkTable* list, int count) {
    std::memset(page, 0xFF, PageBytes());
    if (kind == kMainTable || kind == kMirrorTable) {
        std::array<u8, kHeaderBytes> header;
        header.fill(0xFF);
        BbtPage::PutPattern(header.data(), kind == kMirrorTable, true);
        header[kHeaderBytes - 1] = 0x00;
        std::memcpy(page + MainBytes(), header.data(), std::min(kHeaderBytes, m_spare_sz_bytes));
    }
    for (int k = 0; list && k < count; ++k)
        if (list[k].bad_blk < m_dev_blocks) BbtPage::MarkBad(page, list[k].bad_blk);
}

void BBMgr_MPF_Uboot::InsertECCInPage(u8* page) {
    std::array<u8, kRsEcc9CoveredBytes> covered;
    std::array<u8, kSectorSpare> spare;
    for (u32 s = 0; s < Sectors(); ++s) {
        PopulateSubPageBuffer(int(s), page, covered.data());
        calc_ecc(covered.data(), spare.data());
        CopyECCToPageBuffer(int(s), page, spare.data());
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(int s, const u8* page, u8* covered) {
    std::memcpy(covered, page + kSectorMain * u32(s), kSectorMain);
    std::memcpy(covered + kSectorMain, page + MainBytes() + kSectorSpare * u32(s), kRsEcc9CoveredBytes - kSectorMain);
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(int s, u8* page, const u8* spare16) {
    constexpr u32 first = kSectorSpare - kRsEcc9Bytes;
    std::memcpy(page + MainBytes() + kSectorSpare * u32(s) + first, spare16 + first, kRsEcc9Bytes);
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(u8* page) {
    const u32 sectors = Sectors();
    std::array<u8, kSectorSpare * kMaxSectors> spare;
    std::memcpy(spare.data(), page + MainBytes(), kSectorSpare * sectors);
    // From the last sector down, each main part moves up past the spare
    // parts of the sectors before it.
    for (u32 s = sectors; s-- > 0;) {
        std::memmove(page + kSectorBytes * s, page + kSectorMain * s, kSectorMain);
        std::memcpy(page + kSectorBytes * s + kSectorMain, spare.data() + kSectorSpare * s, kSectorSpare);
    }
}

u32 BBMgr_MPF_Uboot::BadBlocksReadNotify() {
    u32 result = BBMgr_GenericMPF::BadBlocksReadNotify();
    for (int i = 0; i < 4; ++i) {
        for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
            const u32 b = m_bad_blk_list[i][k].bad_blk;
            if (u64{b} + kTableAreaBlocks < m_dev_blocks || b >= m_dev_blocks) continue;
            char line[96];
            std::snprintf(line, sizeof line, "Device failed due to bad block in table area: skt:%d blkNum:%d", i,
                          int(b));
            m_api_p->EvtLogWrite(line);
            if (m_api_p->DutFail(BB_CHECK, u8(1u << i), 0, 0) == 0) result = 1;
            break;
        }
    }
    return result;
}

u32 BBMgr_MPF_Uboot::BB_QueryStyle() { return BBMARK_PAGECHECK; }

u32 BBMgr_MPF_Uboot::BB_InitialHandleBBMark() {
    std::memset(m_bad_block_info.get(), 0, m_dev_blocks);
    return 1;
}

u32 BBMgr_MPF_Uboot::BB_MarkGetNumPages(int) { return 1; }

u32 BBMgr_MPF_Uboot::BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask) {
    page = n;
    const u32 entries = std::min(PageBytes(), m_page_sz);
    std::copy_n(m_expected.get(), entries, expected);
    std::copy_n(m_compare_mask.get(), entries, mask);
    return 1;
}

u32 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int blk, u16* result) {
    // Only the words the page has take part (a small page has no word 2048).
    u32 bad = 0;
    bool any = false;
    for (u32 w : kCheckWords) {
        if (w >= m_page_sz) continue;
        bad = any ? bad & result[w] : result[w];
        any = true;
    }
    if ((bad & 0xFF) && blk >= 0 && u32(blk) < m_dev_blocks) m_bad_block_info[blk] = u8(bad);
    return 0;
}

u32 BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* info) {
    std::memcpy(info, m_bad_block_info.get(), m_dev_blocks);
    return 1;
}
