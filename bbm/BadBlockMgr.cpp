// Base class of the bad block handling schemes: geometry, the per-socket bad
// block lists, the base checks, the base page-data answer and arena placement.
#include "BadBlockMgr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "LM_Phapi.h"
#include "console.h"

namespace {
constexpr const char* kFile = "BadBlockMgr";

// The bound test keeps an unexpected setting from indexing past the table: 0 to 5 pick a name, 6
// and above get the fallback text.
const char* SpareAreaOptionName(u32 v) {
    static const char* const kNames[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
    return v < std::size(kNames) ? kNames[v] : "unkonw option";
}
}  // namespace

const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start = "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size = "Required good block area: Number of blocks";

// Page and spare sizes arrive in bus words and are also kept in bytes: 1024 main and 32 spare
// words at width 16 give 2048, 64 and, for the whole page, 2112 bytes. The bad block lists stay
// null until Initialize allocates them.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                         u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_start(die_start),
      m_die_img_start(die_img_start),
      m_dev_user_max(dev_user_max),
      m_die_end(die_end),
      m_die_img_end(die_img_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz(page_size),
      m_spare_sz(spare_sz),
      m_page_sz(page_size + spare_sz),
      m_mainarea_sz_bytes(page_size * dev_width / 8),
      m_spare_sz_bytes(spare_sz * dev_width / 8),
      m_page_bytes((page_size + spare_sz) * dev_width / 8),
      m_page_sz_bytes((page_size + spare_sz) * dev_width / 8),
      m_dev_word_size(dev_width / 8u),
      m_dev_width(dev_width),
      m_prog_spare(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(0),
      m_api_p(api),
      m_bad_blk_list{},
      m_bad_blk_listed{},
      m_bad_blk_found{},
      m_bb_mark_offset(bb_mark_offset),
      m_post_info_cnt(0) {}

BadBlockMgr::~BadBlockMgr() {
    port::dbgprintf("BadBlockMgr: dtor\n");
    ListsFree();
}

// Nulling each pointer makes a repeated call harmless, which matters because both Initialize and
// the destructor come here. The zero entry count makes ReportBadBlock store nothing while no list
// exists.
void BadBlockMgr::ListsFree() {
    for (auto& list : m_bad_blk_list) {
        delete[] list;
        list = nullptr;
    }
    m_list_entries = 0;
}

void BadBlockMgr::MissingParameter(FlashProgAPI* api, const char* name, u16 line, const char* file) {
    const std::string msg = std::string("Missing parameter: ") + name;
    api->ErrorThrow(ERR_RUNTIME, line, file, msg.c_str());
}

// For settings a scheme cannot work without: an absent one raises the missing parameter error,
// whereas a direct SFValueGet leaves the caller free to choose a default.
u32 BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    const u32 found = m_api_p->SFValueGet(name, value);
    if (!found) MissingParameter(m_api_p, name, line, file);
    return found;
}

// Reads the settings first, then builds empty lists, and sets m_initialized last. ReportBadBlock
// and NewDevicesNotify refuse to work until that flag is set, because they write through the list
// pointers.
void BadBlockMgr::Initialize() {
    u32 start = 0, size = 0;
    // Both values fall back to 0 when absent. A size of 0 describes an empty area, which no block
    // number can fall into later.
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &start)) start = 0;
    if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &size)) size = 0;
    m_needed_good_blk_start = start;
    m_needed_good_blk_size = size;
    // Added in 64 bits so the sum cannot wrap: start 0xFFFFFFFF with size 2 would become 1 in 32
    // bits and pass the test.
    if (u64{start} + size > m_dev_blocks)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");

    // From here on NumWordsProgPerPageGet counts the spare words as well. The spare area setting
    // read below is only logged and does not change this flag.
    m_prog_spare = 1;

    u32 spare = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare)) {
        const std::string line = std::string("Spare Area settings = ") + SpareAreaOptionName(spare);
        m_api_p->EvtLogWrite(line.c_str());
        port::dbgprintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM has other handling\n");
    }
    port::dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // A second Initialize (or one after a scheme changed m_blk_bad_max)
    // replaces the lists rather than leaking them.
    ListsFree();
    // One entry more than the allowed maximum, so that the first bad block too many can still be
    // stored. BadBlocksReadNotify recognises the overflow by a listed count above m_blk_bad_max.
    m_list_entries = m_blk_bad_max + 1;
    for (auto& list : m_bad_blk_list) list = new BadBlkTable[m_list_entries]();
    m_bad_blk_listed[0] = m_bad_blk_listed[1] = m_bad_blk_listed[2] = m_bad_blk_listed[3] = 0;
    m_bad_blk_found[0] = m_bad_blk_found[1] = m_bad_blk_found[2] = m_bad_blk_found[3] = 0;

    m_post_info_cnt = 0;
    m_initialized = 1;
}

// Empties the lists and counters for the next set of devices but keeps the allocation, so
// Initialize need not run again.
void BadBlockMgr::NewDevicesNotify() {
    if (!m_initialized) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "not intialized");
        return;
    }
    for (int i = 0; i < 4; ++i) {
        // Sized by the count really allocated, since a scheme may have changed m_blk_bad_max after
        // the lists were made.
        std::memset(m_bad_blk_list[i], 0, sizeof(BadBlkTable) * m_list_entries);
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
}

// Records blk for each DUT index whose bit is set in dutMask; bits above 3 are ignored. Blocks are
// appended in the order reported, without sorting or a search for an earlier entry.
u32 BadBlockMgr::ReportBadBlock(u16 dutMask, u32 blk) {
    if (!m_initialized) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "not intialized");
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (!(dutMask & (1u << i))) continue;
        u32& listed = m_bad_blk_listed[i];
        // The first test lets the list grow to one past the maximum, the second keeps it inside
        // the allocation if m_blk_bad_max was raised later. With a maximum of 2, three reports are
        // stored and a fourth only raises the found count, leaving listed at 3 and found at 4.
        if (listed <= m_blk_bad_max && listed < m_list_entries) {
            m_bad_blk_list[i][listed].bad_blk = blk;
            m_bad_blk_list[i][listed].repl_blk = 0;
            ++listed;
        }
        ++m_bad_blk_found[i];
    }
    return 0;
}

// Checks each DUT index for too many bad blocks, a bad block 0 and bad blocks in the required good
// area. The first problem found on a socket is logged and passed to DutFail; the result becomes 1
// when DutFail answers 0 for at least one of them.
u32 BadBlockMgr::BadBlocksReadNotify() {
    u32 result = 0;
    char text[96];
    for (int i = 0; i < 4; ++i) {
        // Socket numbers run against the DUT index: index 0 is socket 4 and index 3 is socket 1.
        const u32 skt = SocketNumChange(i + 1);
        text[0] = '\0';
        if (m_bad_blk_listed[i] > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%d, need:%d blocks", int(skt),
                          int(m_bad_blk_listed[i] + 1));
            // Cuts the list back to the maximum, so translation no longer skips the surplus entry.
            // The found count is left alone, which lets PostBadBlockInfo still show that more were
            // seen.
            m_bad_blk_listed[i] = m_blk_bad_max;
        } else {
            // End of the area, exclusive and in 64 bits: start 10 with size 5 covers blocks 10 to
            // 14.
            const u64 area_end = u64{m_needed_good_blk_start} + m_needed_good_blk_size;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_list[i][k].bad_blk;
                if (b == 0) {
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%d", int(skt));
                    break;
                }
                if (b >= m_needed_good_blk_start && b < area_end) {
                    std::snprintf(text, sizeof text, "Bad block in Required good block area on Skt%d", int(skt));
                    break;
                }
            }
        }
        // Empty text means that no check fired, so this socket is neither logged nor failed.
        if (!text[0]) continue;
        m_api_p->EvtLogWrite(text);
        if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
    }
    return result;
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) { return m_prog_spare ? m_page_size + m_spare_sz : m_page_size; }
// Asks through the virtual call, so a scheme that overrides the program count reads back the same
// number of words unless it overrides this too.
u32 BadBlockMgr::NumWordsReadPerPageGet(u32 blk, u32 page) { return NumWordsProgPerPageGet(blk, page); }

u32 BadBlockMgr::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    return ImagePageDataGet(blk, page, mode, data, info, kFile);
}

// Finds a page by its byte offset in the whole image, then turns that into an address in the
// window that info describes. It returns 0 on refusal as well, so the result does not tell success
// from failure; errors go through ErrorThrow.
u32 BadBlockMgr::ImagePageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info,
                                  const char* file) {
    mode = DATA_MODE_IMAGE;
    const u64 stride = m_page_sz_bytes;
    // Spare bytes count in the stride. With 64 pages per block and 2112 bytes per page, block 2
    // page 3 starts at (128 + 3) * 2112 = 276672. The 64-bit arithmetic keeps large images from
    // wrapping.
    const u64 offset = (u64{blk} * m_pages_per_blk + page) * stride;
    const u64 image_end = u64{m_img_blocks} * m_pages_per_blk * stride;
    if (offset >= image_end || (blk > NumBlocksProgGet() && blk > NumBlocksReadGet()) || page > m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, file, nullptr);
        return 0;
    }
    // The page must lie wholly inside the window; a page before its start is
    // refused too rather than read from outside the host's buffer.
    const uintptr_t first = reinterpret_cast<uintptr_t>(info.pBuf);
    const uintptr_t last = reinterpret_cast<uintptr_t>(info.pLast);
    // The order matters: the two comparisons ahead of the subtractions keep the unsigned
    // differences from wrapping. pLast is the address of the last byte, hence the - 1: a window of
    // one 2112-byte page spans 2111, and its own page needs exactly 2111.
    if (info.pBuf == nullptr || offset < info.imgOffset || last < first ||
        offset - info.imgOffset + stride - 1 > u64{last - first}) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, file, nullptr);
        return 0;
    }
    u8* p = info.pBuf + (offset - info.imgOffset);
    // All four DUT indexes share one pointer into the window, so a change made through one entry
    // shows in the others.
    data[0] = data[1] = data[2] = data[3] = p;
    return 0;
}

u32 BadBlockMgr::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    // The base answer on purpose: schemes that build their own program pages
    // still read back into the window.
    DATA_MODE_E mode;
    // Starts as null so that dst becomes null, not an undefined pointer, if the page is refused
    // and ErrorThrow returns.
    u8* data[4] = {};
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    dst = data[0];
    return 0;
}

// Moves p forward by the number of bad blocks in the range just covered, then looks only at the
// newly covered blocks until a range holds none. With blocks 2 and 5 bad, log 4 and start 0: range
// 0 to 4 holds one, so p is 5; range 5 to 5 holds one, so p is 6; block 6 is good and is returned.
// The list may be in any order, but its entries must be distinct, as a repeated block counts
// twice. Bad blocks below start are ignored.
u64 BadBlockMgr::SkipTranslate(int dut, u32 log, u32 start) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    // Without a list, as before Initialize, nothing is skipped and the result is log itself.
    const u32 listed = list ? m_bad_blk_listed[dut] : 0;
    u64 p = log;
    u64 lo = start;
    for (;;) {
        u32 n = 0;
        for (u32 k = 0; k < listed; ++k) {
            const u32 b = list[k].bad_blk;
            if (b >= lo && b <= p) ++n;
        }
        if (n == 0) return p;
        // Must be set before p moves: the next range begins just after the old one, so no entry is
        // counted in two rounds and the loop ends.
        lo = p + 1;
        p += n;
    }
}

void BadBlockMgr::SkipTranslateAll(u32 log, u32 phys[4], u32 start, u16 line, const char* file) {
    bool beyond = false;
    for (int i = 0; i < 4; ++i) {
        const u64 p = SkipTranslate(i, log, start);
        phys[i] = u32(p);
        // Compared in 64 bits, because phys[i] keeps only the low 32 bits of the result.
        beyond |= p >= m_dev_blocks;
    }
    if (beyond) m_api_p->ErrorThrow(ERR_PAGE_RANGE, line, file, nullptr);
}

// A device of 1024 blocks with a reserve of 20 leaves 1004: an image of 1010 blocks is cut to
// 1004, one of 500 stays at 500. The comparison ahead of the subtraction prevents an unsigned wrap
// when the reserve exceeds the device.
u32 BadBlockMgr::SkipBlocksProgGet() const {
    const u32 usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

void BadBlockMgr::MarkerOffsetSettingApply(u32 offset, u16 line, const char* file) {
    constexpr u32 kMainWords = 2048;
    u32 setting = 0;
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &setting) || setting != 1) return;
    // The page size is in bus words, so a 2048-byte main area on a 16-bit bus counts 1024 here and
    // is rejected.
    if (m_page_size != kMainWords)
        m_api_p->ErrorThrow(ERR_RUNTIME, line, file, "Invalid setting for \"BB Marker Offset\"");
    else
        m_bb_mark_offset = offset;
}

void* BadBlockMgr::MemAllocOrStop(u32 bytes, const char* what, u16 line, const char* file) {
    void* p = m_api_p->MemAlloc(bytes);
    if (!p) {
        const std::string msg = std::string("Not enough memory for ") + what;
        m_api_p->ErrorThrow(ERR_RUNTIME, line, file, msg.c_str());
    }
    return p;
}

// Differs from SkipTranslateAll in that a result past the device is an error only for a socket in
// use; an inactive one just receives the number. The error is raised inside the loop, so higher
// indexes are filled only if ErrorThrow returns.
void BadBlockMgr::BlockNumTranslate_Skip(u32 log, u32 phys[4], u32 start) {
    u8 active = 0;
    bool active_known = false;
    for (int i = 0; i < 4; ++i) {
        const u64 p = SkipTranslate(i, log, start);
        phys[i] = u32(p);
        if (p < m_dev_blocks) continue;
        // The socket mask costs a register read: only asked when needed.
        if (!active_known) {
            active = u8(theLM_Phapi.ActiveDUTMaskGet());
            active_known = true;
        }
        if (active & (1u << i)) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
    }
}

// Default answers of the remaining operations.
u32 BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }
void BadBlockMgr::NewImageDataNotify() {}
u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bb_mark_offset; }
// Leaves all its outputs untouched and allocates nothing, which is why the matching clean-up below
// has nothing to release.
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
u32 BadBlockMgr::FillBadBlocksWithZeros() { return 0; }
u32 BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return 0; }
u32 BadBlockMgr::HasSpecialBBmark() { return 0; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
u32 BadBlockMgr::GetNumBlocksPreProg() { return 0; }
// Leaves blk unset; there is no block to name, as GetNumBlocksPreProg answers 0.
int BadBlockMgr::GetPreProgBlock(u32, u32*) { return -1; }
u32 BadBlockMgr::BBMDisturbBlankCheck() { return 0; }
u32 BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
u32 BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
u32 BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u32 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
u32 BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
u32 BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
u32 BadBlockMgr::BB_TableAnalyzeResult(int, u16**) { return 0; }
u32 BadBlockMgr::BB_TableGetNumPages() { return 0; }
u32 BadBlockMgr::BB_GetBadBlockInfo(u8*) { return 0; }
u32 BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
u8 BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }

// The noexcept is essential: it makes the new expression test for null and skip the constructor
// when no slot is available. Without it the constructor would run on a null pointer.
void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept { return LM_Phapi::AlignedBufGet(u32(size)); }
// Called only when a scheme's constructor raises: the arena slot goes back.
void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) { LM_Phapi::AlignedBufFree(p); }

// The way to end an object placed in the arena. A plain delete would run the destructor, but the
// matching operator delete is empty and the slot would stay taken. The destructor call is virtual,
// so the derived part goes first; no member may be touched afterwards.
void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}
