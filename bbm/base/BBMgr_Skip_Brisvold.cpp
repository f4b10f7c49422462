#include "BBMgr_Skip_Brisvold.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "BrisvoldCrc.h"
#include "byte_order.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip Brisvold", 0x27, "..\\BBMgr_Skip_Brisvold.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Brisvold";

constexpr u32 kMagicHead = 0xCEFAADBA;  // page bytes CE FA AD BA
constexpr u32 kMagicTail = 0xAFDEFECA;  // page bytes AF DE FE CA
constexpr u32 kLargeMain = 2048;
// Where the boot loader expects the mark: the first spare byte of large
// pages, the sixth of small ones; the CRC sits beside it.
constexpr u32 kLargeMarkOffset = 0, kSmallMarkOffset = 5;
constexpr u32 kEarlyBlocks = 4;    // blocks 0 to 3
constexpr u32 kEarlyRefused = 3;   // early bad blocks that refuse a socket
constexpr u32 kListFrame = 12;     // head magic, count and tail magic
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_Brisvold, kSchemeInfo)

BBMgr_Skip_Brisvold::BBMgr_Skip_Brisvold(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                         u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                         u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                         u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
    // The engine asks for the mark offset before Initialize.
    m_bb_mark_offset = ListMainBytes() == kLargeMain ? kLargeMarkOffset : kSmallMarkOffset;
}

BBMgr_Skip_Brisvold::~BBMgr_Skip_Brisvold() {
    port::dbgprintf("BBMgr_Skip_Brisvold: dtor\n");
    for (u32& n : m_list_count) n = 0;
    BuffersFree();
}

void BBMgr_Skip_Brisvold::BuffersFree() {
    for (int i = 0; i < 4; ++i)
        for (u8** p : {&m_list_page[i], &m_bad_list[i], &m_bad_hi[i], &m_bad_lo[i]}) {
            if (*p) m_api_p->MemFree(*p);
            *p = nullptr;
        }
}

void BBMgr_Skip_Brisvold::Initialize() {
    m_magic_head = kMagicHead;
    m_magic_tail = kMagicTail;
    for (int i = 0; i < 4; ++i) {
        m_list_count[i] = 0;
        // The page buffer is the whole page in bytes, whatever the bus width,
        // so the engine never reads past it.
        if (!m_list_page[i])
            m_list_page[i] = static_cast<u8*>(MemAllocOrStop(m_page_sz_bytes, "the bad block list page", __LINE__, kFile));
        if (!m_bad_list[i])
            m_bad_list[i] = static_cast<u8*>(MemAllocOrStop(2 * m_dev_blocks, "the bad block list", __LINE__, kFile));
        if (!m_bad_hi[i])
            m_bad_hi[i] = static_cast<u8*>(MemAllocOrStop(m_dev_blocks, "the bad block high bytes", __LINE__, kFile));
        if (!m_bad_lo[i])
            m_bad_lo[i] = static_cast<u8*>(MemAllocOrStop(m_dev_blocks, "the bad block low bytes", __LINE__, kFile));
        std::memset(m_list_page[i], 0xFF, m_page_sz_bytes);
        std::memset(m_bad_list[i], 0xFF, 2 * size_t(m_dev_blocks));
    }
    m_bb_mark_offset = ListMainBytes() == kLargeMain ? kLargeMarkOffset : kSmallMarkOffset;
    BadBlockMgr::Initialize();
}

void BBMgr_Skip_Brisvold::BlockNumTranslate(u32 log, u32 phys[4]) { SkipTranslateAll(log, phys, 0, __LINE__, kFile); }
u32 BBMgr_Skip_Brisvold::NumBlocksProgGet() { return SkipBlocksProgGet(); }
u32 BBMgr_Skip_Brisvold::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_Skip_Brisvold::ListEntriesFit() const {
    const u32 main = ListMainBytes();
    return main > kListFrame ? (main - kListFrame) / 4 : 0;
}

u32 BBMgr_Skip_Brisvold::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    char text[64];
    for (int i = 0; i < 4; ++i) {
        const u32 listed = m_bad_blk_listed[i];
        u32 early = 0;
        for (u32 k = 0; k < listed; ++k) {
            const u32 b = m_bad_blk_list[i][k].bad_blk;
            if (b < kEarlyBlocks && ++early >= kEarlyRefused) {
                // The line names the DUT index, not the socket number.
                std::snprintf(text, sizeof text, "Too many early bad blocks on Skt%d", i);
                m_api_p->EvtLogWrite(text);
                if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            }
            if (m_bad_list[i]) store_be16(m_bad_list[i] + 2 * k, u16(b));
            if (m_bad_hi[i]) m_bad_hi[i][k] = u8(b >> 8);
            if (m_bad_lo[i]) m_bad_lo[i][k] = u8(b);
        }
        // A list longer than the main area stops where the main area does.
        const u32 fit = ListEntriesFit();
        m_list_count[i] = listed < fit ? listed : fit;
    }
    return result;
}

u32 BBMgr_Skip_Brisvold::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != 0 || page != kListPage) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) {
        ListPageBuild(i);
        data[i] = m_list_page[i];
    }
    return 0;
}

void BBMgr_Skip_Brisvold::ListPageBuild(int dut) {
    u8* page = m_list_page[dut];
    if (!page) return;
    const u32 n = m_list_count[dut];
    std::memset(page, 0xFF, m_page_sz_bytes);
    store_be32(page, m_magic_head);
    store_le32(page + 4, n);
    for (u32 k = 0; k < n; ++k) store_le32(page + 8 + 4 * k, load_be16(m_bad_list[dut] + 2 * k));
    store_be32(page + 8 + 4 * n, m_magic_tail);
    const u32 main = ListMainBytes();
    const u32 crcAt = main + (main == kLargeMain ? 1 : 0);
    if (main >= 4 && crcAt + 4 <= m_page_sz_bytes) store_le32(page + crcAt, calc_crc(page, main));
}
