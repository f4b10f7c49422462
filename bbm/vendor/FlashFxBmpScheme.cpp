#include "vendor/FlashFxBmpScheme.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "reserved_area/ListedReplacement.h"

namespace {
// Spare words of the mark test on a 16-bit bus, in read order.
constexpr u32 kMarkTableWords = 9;
constexpr u32 kMarkEndWord = 6;
}  // namespace

FlashFxBmpScheme::FlashFxBmpScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                   u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                   u32 bb_mark_offset, const char* file)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_file(file),
      m_LastBlk(dev_blocks - 1) {}

FlashFxBmpScheme::~FlashFxBmpScheme() {
    if (m_SpecialBBMarkTab) m_api_p->MemFree(m_SpecialBBMarkTab);
    m_SpecialBBMarkTab = nullptr;
}

void FlashFxBmpScheme::Initialize() {
    m_blk_bad_max = m_dev_blocks * 24 >> 10;
    BadBlockMgr::Initialize();
    for (u32& listed : m_bad_blk_listed) listed = 0;
    BmpBuffersAllocate();
    AreasSetAndBmpBlocksSelect();
    if (!m_SpecialBBMarkTab && m_dev_word_size == 2) SpecialMarkTableBuild();

    const u64 words = m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size;
    const u64 max = words * m_dev_word_size * m_BMPLogBlk * m_pages_per_blk;
    char line[64];
    std::snprintf(line, sizeof line, "Max user data size = %" PRIu64 " bytes", max);
    m_api_p->EvtLogWrite(line);
}

void FlashFxBmpScheme::BmpBuffersAllocate() {
    m_BMPPageBytes = (m_page_size + m_spare_sz) * m_dev_word_size;
    for (auto& socket : m_BMPBuf)
        for (auto& buf : socket) buf = std::make_unique<u8[]>(m_BMPPageBytes);
    m_BlankPage = std::make_unique<u8[]>(m_BMPPageBytes);
    std::memset(m_BlankPage.get(), 0xFF, m_BMPPageBytes);
}

u32 FlashFxBmpScheme::BmpLogBlkOf() const {
    return m_UBAStartBlk < m_RBAStartBlk ? m_img_blocks - (m_RBABlkCount + m_UBAStartBlk) : m_img_blocks - m_UBAStartBlk;
}

void FlashFxBmpScheme::AreasSetAndBmpBlocksSelect() {
    m_RBAStartBlk = m_dev_blocks - m_blk_bad_max;
    m_RBABlkCount = m_blk_bad_max;
    m_UBAStartBlk = 0;

    // In 64 bits: a reserve above the device must not wrap past a check.
    const u64 N = m_dev_blocks, I = m_img_blocks, R = m_blk_bad_max, U = m_UBAStartBlk;
    const u64 start = R > N ? 0 : N - R;
    const struct {
        bool fails;
        const char* message;
    } checks[] = {
        {I > N, "Image blks exceed device blks"},
        {U >= N, "UBA area exceeds device size."},
        {R > N, "RBA area exceeds device size."},
        {start <= U && U <= start + R, "UBA start block is in RBA area."},
        // The BMP blocks follow the user blocks inside the image: the image
        // must reach over the reserve, and the reserve hold the pair.
        {I < U + R, "Image blks below UBA start plus RBA blocks"},
        {R < 2, "RBA area too small for the BMP blocks."},
    };
    for (const auto& c : checks)
        if (c.fails) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, c.message);
            return;
        }

    m_BMPLogBlk = BmpLogBlkOf();
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_BMPLogBlk, 1);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_BMPLogBlk + 1, 1);
    m_api_p->SectorSelectionUpdate();
}

void FlashFxBmpScheme::SpecialMarkTableBuild() {
    m_SpecialBBMarkTab = static_cast<u16*>(m_api_p->MemAlloc(kMarkTableWords * 2));
    if (!m_SpecialBBMarkTab) return;
    switch (m_dev_word_size) {
        case 1:
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file,
                                "should not be calculating special BBMark if device has 8 bit words!?");
            return;
        case 2:
            // Words 3-5 lie before the end code: skipped rather than left to
            // whatever the host's memory held.
            for (u32 k = 0; k < kMarkTableWords; ++k) m_SpecialBBMarkTab[k] = BBMK_SKIP;
            m_SpecialBBMarkTab[0] = m_SpecialBBMarkTab[2] = BBMK_AND_LOW;
            m_SpecialBBMarkTab[kMarkEndWord] = BBMK_END;
            return;
        default:
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "device data width specified niether 16 nor 8!?");
            return;
    }
}

u32 FlashFxBmpScheme::HasSpecialBBmark() {
    // Without the table (no host memory) the engine's default mark test
    // applies rather than a scan through no table.
    return m_dev_word_size == 2 && m_SpecialBBMarkTab != nullptr;
}

void FlashFxBmpScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u32 bmp = BmpLogBlkOf();
    if (log == bmp || log == bmp + 1) {
        for (int i = 0; i < 4; ++i) phys[i] = m_BMPPhyBlk[i] + (log - bmp);
        return;
    }
    u32 p = log + m_UBAStartBlk;
    if (m_UBAStartBlk <= m_RBAStartBlk && m_RBAStartBlk <= p) p += m_RBABlkCount;
    for (int i = 0; i < 4; ++i) phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], p, p);
}

u32 FlashFxBmpScheme::NumWordsProgPerPageGet(u32 blk, u32) {
    return m_prog_spare || blk >= m_BMPLogBlk ? m_page_size + m_spare_sz : m_page_size;
}

u32 FlashFxBmpScheme::NumWordsReadPerPageGet(u32, u32) {
    return m_prog_spare ? m_page_size + m_spare_sz : m_page_size;
}

u32 FlashFxBmpScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk < m_BMPLogBlk) return ImagePageDataGet(blk, page, mode, data, info, m_file);
    if (page != 0) {
        mode = DATA_MODE_IMAGE;
        data[0] = data[1] = data[2] = data[3] = m_BlankPage.get();
        return 0;
    }
    const u32 copy = blk - m_BMPLogBlk;
    if (copy >= 2) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, m_file, "assert failed: bmp_copy<2 && bmp_copy>=0");
        return 0;
    }
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) data[i] = BmpBuf(i, copy);
    return 0;
}

u32 FlashFxBmpScheme::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    return result ? result : BMPBufferGenerate();
}

void FlashFxBmpScheme::Reject(int dut, const char* line, u32& result) {
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0) result = 1;
}

bool FlashFxBmpScheme::SocketFits(int dut, u32& result) {
    const u32 n = m_bad_blk_listed[dut];
    const u32 r = m_blk_bad_max;
    // Map entries less the BMP pair, for the main sizes the target knows.
    u32 room = 0xFFFFFFFFu;
    if (m_mainarea_sz_bytes == 512 || m_mainarea_sz_bytes == 2048 || m_mainarea_sz_bytes == 4096)
        room = MapEntries() - 2;
    char line[96];
    if (n > r || u64{n} + 2 > r) {
        std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n", int(n), dut + 1);
    } else if (n > room) {
        std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n", int(n), dut + 1);
    } else {
        return true;
    }
    Reject(dut, line, result);
    return false;
}

flashfx::BmpFields FlashFxBmpScheme::StandardFields() const {
    return flashfx::StandardFields(m_dev_blocks, m_blk_bad_max, m_mainarea_sz_bytes, m_pages_per_blk);
}

void FlashFxBmpScheme::BmpPagesBuild(int dut, const u32* map, const flashfx::BmpFields& fields) {
    const flashfx::BmpGeometry geometry{m_mainarea_sz_bytes, m_spare_sz_bytes, m_dev_word_size};
    for (u32 copy = 0; copy < 2; ++copy) flashfx::BuildBmpPage(BmpBuf(dut, copy), geometry, fields, map, copy);
}
