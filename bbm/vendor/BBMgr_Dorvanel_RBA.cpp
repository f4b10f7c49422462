#include "vendor/BBMgr_Dorvanel_RBA.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "codes/DorvanelSectorCode.h"
#include "codes/NrRelocTable.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Dorvanel RBA style", 0xde, "..\\BBMgr_Dorvanel_RBA.cpp"};
constexpr const char* kFile = "BBMgr_Dorvanel_RBA";
constexpr u32 kSmallMain = 512, kLargeMain = 2048;
constexpr u32 kSmallEntryPage = 30, kLargeEntryPage = 63;
constexpr u32 kLargeEntryOffset = 1024;
constexpr u32 kSectorBytes = 512, kSectorSpareBytes = 16;
constexpr u32 kEntriesAt = 176;
constexpr u32 kReadBackEntries = 64;
// Header fields in page 0 and their bytes: {offset, length}.
constexpr std::pair<u32, u32> kHeaderRuns[] = {{68, 12}, {104, 8}, {132, 4}};
constexpr const char* kNoMemory = "No Enough memory allocated\n";
}  // namespace

BB_REGISTER_SCHEME(BBMgrDorvanelRBA, kSchemeInfo)

BBMgrDorvanelRBA::BBMgrDorvanelRBA(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                   u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                   u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_reserved_blks(blk_bad_max),
      m_reserved_next(dev_blocks),
      m_swap_mode(2),
      m_table_read{-1, -1, -1, -1} {
    port::dbgprintf("BBMgrDorvanelRBA: ctor\n");
}

BBMgrDorvanelRBA::~BBMgrDorvanelRBA() {
    BuffersFree();
    for (u8*& p : m_page_buf) {
        if (p) m_api_p->MemFree(p);
        p = nullptr;
    }
    if (m_BadBlockInfo_p) m_api_p->MemFree(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
    port::dbgprintf("BBMgrDorvanelRBA: dtor\n");
}

void BBMgrDorvanelRBA::BuffersFree() {
    for (int i = 0; i < 4; ++i) {
        if (m_repl_blk[i]) m_api_p->MemFree(m_repl_blk[i]);
        if (m_table_buf[i]) m_api_p->MemFree(m_table_buf[i]);
        m_repl_blk[i] = nullptr;
        m_table_buf[i] = nullptr;
        m_relocated[i] = false;
    }
}

bool BBMgrDorvanelRBA::EntryPlace(u32& page, u32& offset) const {
    if (m_mainarea_sz_bytes == kSmallMain) {
        page = kSmallEntryPage, offset = 0;
        return true;
    }
    if (m_mainarea_sz_bytes == kLargeMain) {
        page = kLargeEntryPage, offset = kLargeEntryOffset;
        return true;
    }
    return false;
}

void BBMgrDorvanelRBA::Initialize() {
    BadBlockMgr::Initialize();
    u32 manuf = 255, device = 255;
    if (!m_api_p->SFValueGet("Dor: Manufactory ID", &manuf))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Missed Special Feature 'Dor: Manufactory ID'");
    if (!m_api_p->SFValueGet("Dor: Device ID", &device))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Missed Special Feature 'Dor: Device ID'");
    m_manuf_id = manuf;
    m_device_id = device;

    u32 reserved = m_blk_bad_max;
    if (!m_api_p->SFValueGet("Dor: Number of Reserved blocks", &reserved))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Missed Special Feature 'Dor: Number of Reserved blocks'");
    // The list must also end inside the entry page's main area.
    u32 entry_page = 0, entry_offset = 0;
    if (reserved > m_dev_blocks ||
        (EntryPlace(entry_page, entry_offset) && entry_offset + 4 * u64{reserved} > m_mainarea_sz_bytes))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "the value of 'Dor: Number of Reserved blocks' is over range!");
    m_reserved_blks = reserved;

    // Replacements come from T - R .. T - 1: an area reaching below the
    // programmed blocks would give one block two blocks' data.
    u32 next = m_reserved_next;
    if (m_api_p->SFValueGet("Dor: Next Block of Reserved Area", &next) &&
        (next < reserved || next - reserved < NumBlocksProgGet()))
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "the value of 'Dor: Next Block of Reserved Area' is over range!");
    m_reserved_next = next;
    m_api_p->SFValueGet("Dor: Data Swap Mode", &m_swap_mode);

    m_list_offset = 0;
    if (EntryPlace(entry_page, entry_offset)) m_list_offset = entry_page * m_mainarea_sz_bytes + entry_offset;

    for (u32 b = m_dev_blocks - reserved; b < m_dev_blocks; ++b)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();

    BuffersFree();
    // The table buffer holds the header fields and every entry at its table
    // position, past the page's end when R entries need it.
    const u32 table_bytes = std::max<u32>(m_page_sz_bytes, kEntriesAt + 4 * reserved);
    for (int i = 0; i < 4; ++i) {
        // At least one word: a host may answer no memory for zero bytes.
        m_repl_blk[i] = static_cast<u32*>(m_api_p->MemAlloc(4 * (reserved ? reserved : 1)));
        m_table_buf[i] = static_cast<u8*>(m_api_p->MemAlloc(table_bytes));
        if (!m_repl_blk[i] || !m_table_buf[i]) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kNoMemory);
        if (!m_page_buf[i]) m_page_buf[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
    }
    if (!m_BadBlockInfo_p) {
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_BadBlockInfo_p) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }
}

void BBMgrDorvanelRBA::Store32(u8* at, u32 value) const {
    switch (m_swap_mode) {
        case 2: store_le32(at, value); break;
        case 1:
            store_le16(at, u16(value >> 16));
            store_le16(at + 2, u16(value));
            break;
        default: store_be32(at, value); break;
    }
}

void BBMgrDorvanelRBA::TableBuild(int dut) {
    u8* t = m_table_buf[dut];
    const u32 listed = m_bad_blk_listed[dut];
    std::memset(t, 0xFF, std::max<u32>(m_page_sz_bytes, kEntriesAt + 4 * m_reserved_blks));
    const u32 block_words = m_mainarea_sz * m_pages_per_blk;
    Store32(t + 68, (m_manuf_id & 0xFF) | (m_device_id & 0xFF) << 8);
    Store32(t + 72, block_words);
    Store32(t + 76, m_dev_blocks * block_words);
    Store32(t + 104, m_blk_bad_max);
    Store32(t + 108, m_list_offset);
    Store32(t + 132, m_mainarea_sz_bytes);
    for (u32 j = 0; j < listed; ++j)
        Store32(t + kEntriesAt + 4 * j, (m_bad_blk_list[dut][j].bad_blk & 0xFFFF) << 16 | (m_repl_blk[dut][j] & 0xFFFF));
}

u32 BBMgrDorvanelRBA::BadBlocksReadNotify() {
    for (bool& r : m_relocated) r = false;
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    char text[96];
    for (int i = 0; i < 4; ++i) {
        const u32 listed = m_bad_blk_listed[i];
        if (listed > m_reserved_blks) {
            std::snprintf(text, sizeof text, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(listed), int(SocketNumChange(i + 1)), int(m_reserved_blks));
            m_api_p->EvtLogWrite(text);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            continue;
        }
        if (!m_repl_blk[i] || !m_table_buf[i]) continue;
        const BadBlkTable* list = m_bad_blk_list[i];
        for (u32 j = 0; j < listed; ++j) m_repl_blk[i][j] = m_reserved_next - NrRelocTable::Rank(list, listed, list[j].bad_blk);
        TableBuild(i);
        m_relocated[i] = true;
    }
    return result;
}

void BBMgrDorvanelRBA::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void BBMgrDorvanelRBA::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    bool beyond = false;
    for (int i = 0; i < 4; ++i) {
        u32 b = log;
        if (m_relocated[i]) {
            const BadBlkTable* list = m_bad_blk_list[i];
            const u32 listed = m_bad_blk_listed[i];
            // Each step moves to a listed block's replacement; more steps than
            // entries means the chain came back on itself and ends nowhere.
            for (u32 steps = 0;; ++steps) {
                u32 j = 0;
                while (j < listed && list[j].bad_blk != b) ++j;
                if (j == listed) break;
                if (steps == listed) {
                    b = m_dev_blocks;
                    break;
                }
                b = m_repl_blk[i][j];
            }
        }
        phys[i] = b;
        beyond |= b >= m_dev_blocks;
    }
    if (beyond) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
}

u32 BBMgrDorvanelRBA::NumBlocksProgGet() {
    const u32 usable = m_dev_blocks - m_reserved_blks;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 BBMgrDorvanelRBA::NumBlocksReadGet() { return NumBlocksProgGet(); }

// The sector's bytes with every group of four reversed, its code and check
// byte in its 16-byte spare section.
void BBMgrDorvanelRBA::SectorProtect(u8* page, u32 sector) const {
    u8 reversed[kSectorBytes];
    const u8* s = page + kSectorBytes * sector;
    for (u32 k = 0; k < kSectorBytes; ++k) reversed[k] = s[k ^ 3u];
    const DorvanelSectorCode code = GenerateECCandCRC_512(reversed);
    u8* spare = page + m_mainarea_sz_bytes + kSectorSpareBytes * sector;
    spare[0] = 0x00;
    spare[1] = spare[2] = spare[3] = code.crc;
    for (u32 c = 0; c < 3; ++c) store_le32(spare + 4 + 4 * c, code.ecc);
}

u32 BBMgrDorvanelRBA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    ImagePageDataGet(blk, page, mode, data, info, kFile);
    u32 entry_page = 0, entry_offset = 0;
    if (blk != 0 || !EntryPlace(entry_page, entry_offset) || (page != 0 && page != entry_page)) return 0;
    const u8* image = data[0];
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) {
        if (!m_page_buf[i]) m_page_buf[i] = static_cast<u8*>(m_api_p->MemAlloc(m_page_sz_bytes));
        if (!m_page_buf[i]) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kNoMemory);
        u8* out = m_page_buf[i];
        std::memcpy(out, image, m_page_sz_bytes);
        // A socket without a table of its current list (rejected) gets the
        // image's bytes under the code.
        if (m_relocated[i]) {
            if (page == 0)
                for (auto [at, len] : kHeaderRuns) std::memcpy(out + at, m_table_buf[i] + at, len);
            else
                std::memcpy(out + entry_offset, m_table_buf[i] + kEntriesAt, 4 * size_t{m_bad_blk_listed[i]});
        }
        SectorProtect(out, page == 0 ? 0 : entry_offset / kSectorBytes);
        data[i] = out;
    }
    return 0;
}

// The image page itself: reads compare against the window, not the tables.
u32 BBMgrDorvanelRBA::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
}

u32 BBMgrDorvanelRBA::BB_QueryStyle() { return BBMARK_TABLE; }

u32 BBMgrDorvanelRBA::BB_InitialHandleBBMark() {
    for (s32& r : m_table_read) r = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

u32 BBMgrDorvanelRBA::BB_TableQueryPage(int n, int& blk, int& page) {
    u32 entry_page = 0, entry_offset = 0;
    if (n != 0 || !EntryPlace(entry_page, entry_offset) || entry_page >= m_pages_per_blk) return 0;
    blk = 0;
    page = int(entry_page);
    return 1;
}

// The page is taken as it was programmed (the bytes of each bus word in
// order), so the entries read back in the order they were written.
u32 BBMgrDorvanelRBA::BB_TableAnalyzeResult(int n, u16** data) {
    u32 entry_page = 0, entry_offset = 0;
    if (n != 0 || !EntryPlace(entry_page, entry_offset)) return 0;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !data[i] || !m_page_buf[i] || !m_table_buf[i] || !m_BadBlockInfo_p) continue;
        u8* read = m_page_buf[i];
        BBTable_Flexmemcpy(read, reinterpret_cast<const u8*>(data[i]), 0, 0);
        std::memset(m_table_buf[i], 0xFF, m_page_sz_bytes);
        for (u32 k = 0; k < kReadBackEntries; ++k) {
            const u8* e = read + entry_offset + 4 * k;
            if (e[2] == 0xFF && e[3] == 0xFF) continue;
            std::memcpy(m_table_buf[i] + kEntriesAt + 4 * k, e, 4);
            // A number past the device is not a block of this list.
            const u32 b = e[2] | u32(e[3]) << 8;
            if (b < m_dev_blocks) m_BadBlockInfo_p[b] |= u8(1u << i);
        }
        m_table_read[i] = 0;
    }
    return 1;
}

u32 BBMgrDorvanelRBA::BB_TableGetNumPages() { return 1; }

u32 BBMgrDorvanelRBA::BB_GetBadBlockInfo(u8* info) {
    if (!info || !m_BadBlockInfo_p) return 0;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i)
        if ((active & (1u << i)) && m_table_read[i] == -1) return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}
