// Scheme "FlashFX Pro 4.1 with OMAP": FlashFX Pro 3.0 with spare byte 3 of
// each BMP page cleared, and the on-chip ECC off for the first logical
// blocks (those the OMAP boot ROM reads with its own code) and on for the
// rest.
#include <cstdint>
#include <cstdio>

#include "console.h"
#include "vendor/BBMgr_Datalight_v3.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"FlashFX Pro 4.1 with OMAP", 0xd4, "..\\BBMgr_Datalight_v41_OMAP.cpp"};
constexpr u32 kMarkSpareByte = 3;
constexpr u8 kOnChipEccOn = 15;
}  // namespace

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    BBMgrDatalight_v41_OMAP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                            u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                            u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgrDatalight_v3(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                            die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { port::dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u8 QueryExpOnChipECCState(int blk) override {
        return blk >= 0 && u32(blk) < m_OMAPECCBlkCnt ? 0 : kOnChipEccOn;
    }

private:
    u16 m_ECCOffset = 2;
    u32 m_OMAPECCBlkCnt = 4;
};

BB_REGISTER_SCHEME(BBMgrDatalight_v41_OMAP, kSchemeInfo)

void BBMgrDatalight_v41_OMAP::Initialize() {
    port::dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_OMAPECCBlkCnt = 4;
    u32 v = 0;
    if (m_api_p->SFValueGet("OMAP ECC Block Cnt", &v)) m_OMAPECCBlkCnt = v;
    m_ECCOffset = 2;
    char line[96];
    if (m_api_p->SFValueGet("ECC store from", &v)) {
        const std::int64_t limit = std::int64_t{m_spare_sz_bytes} - std::int64_t{m_mainarea_sz_bytes / 512} * 3;
        if (std::int64_t{v} < limit) {
            m_ECCOffset = u16(v);
        } else {
            std::snprintf(line, sizeof line, "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                          int(v), int(limit - 1));
            m_api_p->EvtLogWrite(line);
        }
    }
    std::snprintf(line, sizeof line, "OMAP ECC result store from #%d byte of spare area, 0 based.\n", int(m_ECCOffset));
    m_api_p->EvtLogWrite(line);
}

u32 BBMgrDatalight_v41_OMAP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BBMgrDatalight_v3::PageDataGet(blk, page, mode, data, info);
    if (blk < m_BMPLogBlk || page != 0 || m_spare_sz_bytes <= kMarkSpareByte) return result;
    for (int i = 0; i < 4; ++i) {
        // Spare byte 3 in 8-bit order, whatever the bus.
        BBMgr_SwapEndian(data[i], m_BMPPageBytes, nullptr, 0);
        data[i][m_mainarea_sz_bytes + kMarkSpareByte] = 0x00;
        BBMgr_SwapEndian(data[i], m_BMPPageBytes, nullptr, 0);
    }
    return result;
}
