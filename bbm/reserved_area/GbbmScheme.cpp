#include "reserved_area/GbbmScheme.h"

#include <cstdio>
#include <cstring>

#include "reserved_area/FourSectorPage.h"
#include "reserved_area/GbbmErrors.h"
#include "reserved_area/ListedReplacement.h"

using gbbm::ControlBlockSet;

const char* const GbbmScheme::m_unlocked_start_str = "Unlocked area: Start block";

GbbmScheme::GbbmScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, ControlBlockSet set, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_control_set(set),
      m_file(file) {}

GbbmScheme::~GbbmScheme() {
    if (m_pages) m_api_p->MemFree(m_pages);
    m_pages = m_kind_pages = nullptr;
}

void GbbmScheme::PagesAllocate(u32 kinds_per_socket, u32 extra_pages, u8* kind_pages) {
    if (m_pages) m_api_p->MemFree(m_pages);
    m_pages = m_kind_pages = nullptr;
    const u32 own = kBlankIndex + 1 + extra_pages;
    const u32 pages = own + (kind_pages ? 0 : 4 * kinds_per_socket);
    m_pages = static_cast<u8*>(MemAllocOrStop(pages * m_page_sz_bytes, "GBBM page buffers", __LINE__, m_file));
    if (!m_pages) return;
    std::memset(m_pages, 0xFF, size_t(pages) * m_page_sz_bytes);
    m_kinds_per_socket = kinds_per_socket;
    m_kind_pages = kind_pages ? kind_pages : PageAt(own);
    if (kind_pages) std::memset(kind_pages, 0xFF, size_t(4) * kinds_per_socket * m_page_sz_bytes);
}

void GbbmScheme::ServeShared(u8* page, DATA_MODE_E as, DATA_MODE_E& mode, u8* data[4]) {
    mode = as;
    data[0] = data[1] = data[2] = data[3] = page;
}

void GbbmScheme::ServeKind(u8 kind, DATA_MODE_E& mode, u8* data[4]) {
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) data[i] = Kind(i, kind);
}

GbbmScheme::PageStyle GbbmScheme::StyleOfPages() {
    switch (m_page_size) {
        case 512: return PageStyle::kSmall;
        case 1024:
        case 2048:
            if (!ServesLargePages(m_page_size)) break;
            gbbm::RequireFourSectorPage(m_api_p, m_file, m_page_size, Layout());
            return PageStyle::kLarge;
        case 256: break;
        default: gbbm::RaiseNotDefinedSpareArea(m_api_p, m_file, m_page_size); return PageStyle::kSmall;
    }
    gbbm::RaiseUnderDevelopment(m_api_p, m_file);
    return PageStyle::kSmall;
}

gbbm::RbaLayout GbbmScheme::Areas() const {
    return {m_dev_blocks, m_pages_per_blk, m_usRBAStartNo, m_UnlockedAreaStartBlk, m_locked_first};
}

void GbbmScheme::ReadBadBlockRoom() {
    SFValueGetPrivate(m_unlocked_start_str, &m_UnlockedAreaStartBlk, __LINE__, m_file);
    u32 rba_blocks = 0;
    SFValueGetPrivate(m_spec_func_RBA_size, &rba_blocks, __LINE__, m_file);
    // The control blocks come out of the RBA; a smaller one would leave a
    // room of some four thousand million bad blocks.
    if (rba_blocks < ControlBlockCount()) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "%s = %u is below %u", m_spec_func_RBA_size, unsigned(rba_blocks),
                      unsigned(ControlBlockCount()));
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, msg);
        return;
    }
    m_blk_bad_max = rba_blocks - ControlBlockCount();
}

void GbbmScheme::ReadRbaAndUbaSettings() {
    char line[96];
    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_file);
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo),
                  int(m_usRBABlkAmount));
    m_api_p->EvtLogWrite(line);
    SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, m_file);
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", int(m_usUBAStartNo));
    m_api_p->EvtLogWrite(line);
}

void GbbmScheme::LogUnlockedStart() {
    char line[64];
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", int(m_UnlockedAreaStartBlk));
    m_api_p->EvtLogWrite(line);
}

void GbbmScheme::CheckAreasAndCountDataBlocks() {
    // Sums in 64 bits: settings near 2^32 must not wrap past a check.
    const u64 N = m_dev_blocks, I = m_img_blocks, R = m_usRBAStartNo, S = m_usRBABlkAmount, U = m_usUBAStartNo,
              L = m_UnlockedAreaStartBlk;
    if (RaiseFirstFailing({
        {I > N, "Image blks exceed device blks"},
        {U >= N, "UBA area exceeds device size."},
        {R + S > N, "RBA area exceeds device size."},
        {R + S != N, "RBA area is not at the end of the device"},
        {U >= R && U <= R + S, "UBA start block is in RBA area."},
        {L < U, "Start of second partition is below UBA start"},
        {L >= R, "Start of second partition overlaps with RBA area"},
        // D = I - U - S below would wrap.
        {I < U + S, "Image blks below UBA start plus RBA blocks"},
    }))
        return;
    m_DataBlkAmount = R > U ? u32(I - (S + U)) : u32(I - U);
}

bool GbbmScheme::RaiseFirstFailing(std::initializer_list<AreaCheck> checks) {
    for (const AreaCheck& c : checks)
        if (c.fails) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, c.message);
            return true;
        }
    return false;
}

u32 GbbmScheme::RejectSocket(const char* format, u32 n, int dut) {
    char line[96];
    std::snprintf(line, sizeof line, format, int(n), dut + 1);
    m_api_p->EvtLogWrite(line);
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0 ? 1 : 0;
}

u32 GbbmScheme::CalculateReplacementBlks() {
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        const u32 n = m_bad_blk_listed[i];
        if (n > m_blk_bad_max) {
            result |= RejectSocket("Reserved block array too small, need:%d blocks on DUT%d \n", n, i);
            continue;
        }
        m_control[i] = gbbm::AllocateControlBlocks(m_bad_blk_list[i], n, Areas(), m_control_set, m_api_p, m_file);
        ControlBlocksChosen(i);
    }
    return result;
}

void GbbmScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log > NumBlocksProgGet()) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return;
    }
    if (log >= m_DataBlkAmount) {
        const u32 d = log - m_DataBlkAmount;
        if (d >= ControlBlockCount()) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
            return;
        }
        for (int i = 0; i < 4; ++i) phys[i] = m_control[i].Block(m_control_set, d);
        return;
    }
    u64 p = u64{log} + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p) p += m_usRBABlkAmount;
    if (p >= m_dev_blocks) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "effective block number exceeds device size");
        return;
    }
    for (int i = 0; i < 4; ++i) phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], u32(p), u32(p));
}

u32 GbbmScheme::NumWordsProgPerPageGet(u32 blk, u32) {
    return m_prog_spare || blk >= m_DataBlkAmount ? m_page_size + m_spare_sz : m_page_size;
}

u32 GbbmScheme::NumWordsReadPerPageGet(u32, u32) {
    return m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size;
}

u32 GbbmScheme::ControlBlockOfRequest(u32 blk, u32 page) {
    if (blk > NumBlocksProgGet() || page > m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return kDataBlock;
    }
    if (blk < m_DataBlkAmount) return kDataBlock;
    const u32 d = blk - m_DataBlkAmount;
    if (d >= ControlBlockCount()) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return kDataBlock;
    }
    return d;
}
