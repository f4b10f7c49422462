#include "BBMgr_Skip_JX_BBT.h"

#include <cstring>
#include <initializer_list>

#include "byte_order.h"
#include "codes/BbtPage.h"
#include "codes/NAND_m_Ecc1Calculate.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip_JX_BBT", 0xe3, "..\\BBMgr_Skip_JX_BBT.cpp"};
constexpr const char* kFile = "BBMgr_Skip_JX_BBT";
constexpr u32 kMainWords = 2048;
constexpr u32 kMarkOffset = 48;
constexpr u32 kHeaderBytes = 64;
constexpr u8 kHeaderMagic[4] = {'B', 'B', 'T', 0};
constexpr u32 kCopyAt = 8;
constexpr u32 kFormatAt = 13;
constexpr u8 kFormat = 2;
constexpr u32 kCountAt = 16;
constexpr u32 kEccValues = 8;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_JX_BBT, kSchemeInfo)

BBMgr_JX_BBT::BBMgr_JX_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BBMgr_SkipMapped(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_workspace(nullptr) {
    if (m_page_size != kMainWords) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Not supported NAND GEOMETRY ");
        return;
    }
    m_bb_mark_offset = kMarkOffset;
}

BBMgr_JX_BBT::~BBMgr_JX_BBT() { port::dbgprintf("BBMgr_JX_BBT: dtor\n"); }

void BBMgr_JX_BBT::Initialize() {
    BadBlockMgr::Initialize();
    MapsAllocate(__LINE__, kFile);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_dev_blocks - 1, 1);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_dev_blocks - 2, 1);
    m_api_p->SectorSelectionUpdate();
    void* space = nullptr;
    const u32 bytes = m_api_p->WorkSpaceGet(&space);
    // What the scheme writes: four pages per socket of the device's page size.
    if (bytes < 4 * kPagesPerSocket * m_page_total_bytes || !space)
        m_api_p->ErrorThrow(ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    m_workspace = static_cast<u8*>(space);
}

void BBMgr_JX_BBT::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_workspace) PagesReset();
}

void BBMgr_JX_BBT::PagesReset() {
    for (int i = 0; i < 4; ++i)
        for (u32 k = 0; k < kPagesPerSocket; ++k) {
            u8* page = WorkPage(i, k);
            std::memset(page, 0xFF, m_page_total_bytes);
            if (k % 2 == 0) std::memset(page, 0x00, kHeaderBytes);
        }
}

void BBMgr_JX_BBT::TableBlocksMap() {
    const u32 top = m_dev_blocks - 1;
    for (int i = 0; i < 4; ++i)
        for (u32 j : {top, top - 1}) {
            // Step down past the listed blocks between the candidate and the
            // last bound until a step finds none.
            u64 f = j, e = top;
            for (;;) {
                u32 n = 0;
                for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                    const u32 b = m_bad_blk_list[i][k].bad_blk;
                    if (b >= f && b <= e) ++n;
                }
                if (n == 0 || n > f) break;
                e = f - 1;
                f -= n;
            }
            m_blk_map[i][j] = u32(f);
        }
}

void BBMgr_JX_BBT::TablesWrite(int dut) {
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* header = WorkPage(dut, 2 * copy);
        std::memcpy(header, kHeaderMagic, sizeof kHeaderMagic);
        header[kCopyAt] = u8(copy);
        header[kFormatAt] = kFormat;
        store_le32(header + kCountAt, m_bad_blk_listed[dut]);

        u8* table = WorkPage(dut, 2 * copy + 1);
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) BbtPage::MarkBad(table, m_bad_blk_list[dut][k].bad_blk);
        // The copies' own blocks are written last, over any bad block's 00.
        BbtPage::SetBlock(table, m_dev_blocks - 1, BbtPage::kReserved);
        BbtPage::SetBlock(table, m_dev_blocks - 2, BbtPage::kReserved);
    }
    const u32 eighth = m_main_bytes / kEccValues;
    for (u32 k = 0; k < kPagesPerSocket; ++k) {
        u8* page = WorkPage(dut, k);
        for (u32 m = 0; m < kEccValues; ++m) store_le16(page + m_main_bytes + 2 * m, NAND_m_Ecc1Calculate(page + m * eighth));
    }
}

u32 BBMgr_JX_BBT::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    MapsBuild();
    TableBlocksMap();
    for (int i = 0; i < 4; ++i) TablesWrite(i);
    return RejectTableBlockSharing();
}

u32 BBMgr_JX_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk + 2 < m_dev_blocks || blk >= m_dev_blocks || page > 1)
        return MappedPageDataGet(blk, page, mode, data, info);
    const u32 copyFirst = blk == m_dev_blocks - 1 ? 0 : 2;
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) data[i] = WorkPage(i, copyFirst + page);
    return 0;
}
