#include "vendor/BBMgr_Datalight_v41.h"

#include <cstdio>

#include "codes/DclEccGenerate.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Datalight FlashFX Pro 4.1", 0xd2, "..\\BBMgr_Datalight_v41.cpp"};
constexpr u32 kChunkBytes = 512;
constexpr u32 kCodeBytes = 3;
constexpr u8 kBlockStatusGood = 0x0F;
}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v41, kSchemeInfo)

BBMgrDatalight_v41::BBMgrDatalight_v41(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset)
    : BBMgrDatalight_v3(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                        die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
    port::dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { port::dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
    port::dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();

    const u32 s = m_spare_sz_bytes;
    m_ECC1Offset = 12;
    m_ECC2Offset = 8;
    u32 v = 0;
    if (m_api_p->SFValueGet("ECC1 store from", &v) && u64{v} + kCodeBytes <= s) m_ECC1Offset = u16(v);
    if (m_api_p->SFValueGet("ECC2 store from", &v) && u64{v} + kCodeBytes <= s) m_ECC2Offset = u16(v);
    m_BlockStatusPos = u16(m_ECC2Offset - 1);
    if (m_api_p->SFValueGet("Block Status Position", &v)) m_BlockStatusPos = u16(v);

    char line[96];
    std::snprintf(line, sizeof line, "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.\n",
                  int(m_ECC1Offset), int(m_ECC2Offset));
    m_api_p->EvtLogWrite(line);
    if (m_BlockStatusPos < s) {
        std::snprintf(line, sizeof line,
                      "Block Status is stored at #%dth byte of spare area, 0 based. will be updated\n",
                      int(m_BlockStatusPos));
        m_api_p->EvtLogWrite(line);
    }
    if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) m_HardwareECC = 1;
    if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0) m_HeaderECC = 0;
}

u32 BBMgrDatalight_v41::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_BMPLogBlk || page != 0 || m_HardwareECC == 1 || m_HeaderECC == 0) return result;
    for (int i = 0; i < 4; ++i) SpareCodesWrite(data[i]);
    return result;
}

void BBMgrDatalight_v41::SpareCodesWrite(u8* page) {
    const u32 m = m_mainarea_sz_bytes, s = m_spare_sz_bytes;
    // The status byte in the buffer's own order, the codes in 8-bit order.
    if (m_BlockStatusPos < s) page[m + m_BlockStatusPos] = kBlockStatusGood;
    BBMgr_SwapEndian(page, m_BMPPageBytes, nullptr, 0);
    const u32 gap = m_ECC1Offset > m_ECC2Offset ? m_ECC1Offset - m_ECC2Offset : m_ECC2Offset - m_ECC1Offset;
    u8* spare = page + m;
    for (u32 k = 0; (k + 1) * kChunkBytes <= m; ++k) {
        const u32 p = kCodeBytes * k;
        if (p + kCodeBytes > gap) break;  // the two copies would overlap
        const u32 e = DclEccGenerate(page + k * kChunkBytes, kChunkBytes);
        const u8 code[kCodeBytes] = {u8(e >> 14), u8(e >> 6), u8(((e & 0x3F) << 2) | 0x03)};
        for (const u32 at : {u32(m_ECC1Offset) + p, u32(m_ECC2Offset) + p})
            if (u64{at} + kCodeBytes <= s)
                for (u32 b = 0; b < kCodeBytes; ++b) spare[at + b] = code[b];
    }
    BBMgr_SwapEndian(page, m_BMPPageBytes, nullptr, 0);
}
