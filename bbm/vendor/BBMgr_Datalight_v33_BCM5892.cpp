// Scheme "FlashFX Pro 3.3 with BCM5892": FlashFX Pro 3.3 with the signature
// and the software ECC that the BCM5892 boot code reads in the spare area of
// each header page: one 3-byte code per 512-byte chunk of the main area and
// a code of the spare bytes before it.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "codes/NANDCalcSwEcc.h"
#include "console.h"
#include "vendor/BBMgr_Datalight_v33.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"FlashFX Pro 3.3 with BCM5892", 0xd0, "..\\BBMgr_Datalight_v33_BCM5892.cpp"};
constexpr const char* kFile = "BBMgr_Datalight_v33";
constexpr u32 kChunkBytes = 512;
constexpr u8 kBootSignature[4] = {0x42, 0x64, 0xD9, 0x12};
constexpr u8 kBlockStatusGood = 0x0F;
}  // namespace

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    BBMgrDatalight_v33_BCM5892(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                               u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgrDatalight_v33(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset) {
        port::dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { port::dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    void SpareCodesWrite(u8* page);

    u16 m_ECCOffset = 32;
};

BB_REGISTER_SCHEME(BBMgrDatalight_v33_BCM5892, kSchemeInfo)

void BBMgrDatalight_v33_BCM5892::Initialize() {
    port::dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    m_ECCOffset = m_mainarea_sz_bytes == 512 ? 8 : 32;
    u32 v = 0;
    char line[96];
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        const std::int64_t limit = std::int64_t{m_spare_sz_bytes} - std::int64_t{m_mainarea_sz_bytes / kChunkBytes} * 3;
        if (std::int64_t{v} < limit) {
            m_ECCOffset = u16(v);
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          int(v), int(limit - 1));
            m_api_p->EvtLogWrite(line);
        }
    }
    std::snprintf(line, sizeof line, "ECC result store from #%d byte of spare area, 0 based.\n", int(m_ECCOffset));
    m_api_p->EvtLogWrite(line);
}

u32 BBMgrDatalight_v33_BCM5892::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& info) {
    const u32 result = BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, info);
    if (!IsHeaderPage(blk, page)) return result;
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Page size note supported yet!\n");
        return result;
    }
    for (int i = 0; i < 4; ++i) SpareCodesWrite(data[i]);
    return result;
}

void BBMgrDatalight_v33_BCM5892::SpareCodesWrite(u8* page) {
    const u32 m = m_mainarea_sz_bytes, s = m_spare_sz_bytes;
    u8* spare = page + m;
    // Spare bytes past the spare area (an offset near its end) are left out.
    auto put = [&](u32 at, u8 v) {
        if (at < s) spare[at] = v;
    };
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
    u32 covered;
    if (m == 512) {
        for (u32 k = 0; k < 4; ++k) put(k, kBootSignature[k]);
        put(4, kBlockStatusGood);
        covered = 8;
    } else {
        put(1, kBlockStatusGood);
        for (u32 k = 0; k < 4; ++k) put(2 + k, kBootSignature[k]);
        covered = 32;
    }
    const u32 chunks = m / kChunkBytes;
    for (u32 k = 0; k < chunks; ++k) {
        const u32 e = NANDCalcSwEcc(page + k * kChunkBytes, kChunkBytes);
        for (u32 b = 0; b < 3; ++b) put(m_ECCOffset + 3 * k + b, u8(~(e >> (8 * b))));
    }
    u8 block[kChunkBytes + 16];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare, covered < s ? covered : s);
    const u32 e = ~NANDCalcSwEcc(block, kChunkBytes);
    const u8 t0 = u8(e), t1 = u8(e >> 8), t2 = u8(e >> 16);
    put(m_ECCOffset + 3 * chunks, t0);
    put(m_ECCOffset + 3 * chunks + 1, u8((t2 & 0x0F) * 16 + (t1 >> 4)));
    BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
}
