#include "vendor/BBMgr_Monahans_FX41_MIX.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Monahans_FX41_MIX", 0xec, "..\\BBMgr_Monahans_FX41_MIX.cpp"};
constexpr const char* kFile = "BBMgr_Monahans_FX41_MIX";
constexpr u32 kMonahansId = 0x6c, kFlashFx41Id = 0xd2;
constexpr u32 kMainBytes = 2048;
constexpr u8 kOnChipEccOn = 15;
constexpr u8 kMapSpare[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
constexpr const char* kNotConstructed = "Error, BBM not contructed";
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Monahans_FX41_MIX, kSchemeInfo)

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(BB_SCHEME_PARAMS* params, u32 id) {
    FlashProgAPI* api = params->api_p;
    BBSchemeQueryFn fn = nullptr;
    if (!GetBBSchemeCallBack(int(id), &fn)) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", "Unsupported ", id);
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg);
        return nullptr;
    }
    const char* name = nullptr;
    if (!BBSchemeGetName(fn, &name)) {
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kNotConstructed);
        return nullptr;
    }
    const std::string line = std::string("Bad blocking scheme = ") + name;
    api->EvtLogWrite(line.c_str());
    BadBlockMgr* part = nullptr;
    // A full arena makes no object.
    if (!BBSchemeContruct(fn, params, &part) || !part) {
        api->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kNotConstructed);
        return nullptr;
    }
    return part;
}

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX() {
    port::dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    for (BadBlockMgr** part : {&m_mon_part, &m_fx41_part}) {
        if (*part) (*part)->DeleteObj();
        *part = nullptr;
    }
}

BB_SCHEME_PARAMS BBMgr_Monahans_FX41_MIX::PartParams(u32 dev_blocks, u32 img_blocks) const {
    return {dev_blocks,   img_blocks,  m_pages_per_blk, m_blk_bad_max, m_page_size,  m_spare_sz,    m_api_p,
            u8(m_dev_width), m_die_start, m_die_img_start, m_die_end,     m_die_img_end, m_dev_user_max};
}

void BBMgr_Monahans_FX41_MIX::Initialize() {
    port::dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", int(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Only 2048 page devices supportted by this BBM now");
    u32 front = 6;
    m_api_p->SFValueGet("MONFX41_MIX: Monahans blocks", &front);
    u32 reserved = front - 1;
    m_api_p->SFValueGet("MON: Number of Reserved blocks", &reserved);
    // The FlashFX part gets the image and the device less both Monahans
    // areas: counts that do not leave it a block would wrap.
    if (u64{front} + reserved >= m_dev_blocks || u64{front} + reserved >= m_img_blocks)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "the value of 'MONFX41_MIX: Monahans blocks' is over range!");
    m_mon_blks = front;
    m_mon_reserved = reserved;

    char text[160];
    const int len = std::snprintf(text, sizeof text,
                                  "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d "
                                  "blocks for BB(at the end of the chip)\n",
                                  int(front), int(reserved));
    MgrLogMsg(text, len);

    if (!m_mon_part) {
        BB_SCHEME_PARAMS p = PartParams(m_dev_blocks, m_img_blocks);
        m_mon_part = Construct(&p, kMonahansId);
    }
    if (!m_fx41_part) {
        BB_SCHEME_PARAMS p = PartParams(m_dev_blocks - reserved - front, m_img_blocks - reserved - front);
        m_fx41_part = Construct(&p, kFlashFx41Id);
    }
    if (!m_mon_part) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Monahans not contructed");
    m_mon_part->Initialize();
    m_mon_part->NewImageDataNotify();
    if (!m_fx41_part) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "FX41 not contructed");
    m_fx41_part->Initialize();
    m_fx41_part->NewImageDataNotify();

    const u32 map = MapFirst();
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, map, 1);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, map + 1, 1);
    m_api_p->SectorSelectionUpdate();
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) phys[i] = log;
    if (log < m_mon_blks) {
        m_mon_part->BlockNumTranslate(log, phys);
    } else if (log < FlashFxEnd()) {
        m_fx41_part->BlockNumTranslate(log - m_mon_blks, phys);
        for (int i = 0; i < 4; ++i) phys[i] += m_mon_blks;
        if (log >= MapFirst())
            port::dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", int(log), int(phys[0]));
    } else {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "BlockNumTranslate() blk over range!");
    }
}

u32 BBMgr_Monahans_FX41_MIX::NumBlocksProgGet() {
    u32 n = m_fx41_part ? m_fx41_part->NumBlocksProgGet() + m_mon_blks : 0;
    if (n > m_dev_blocks) n = m_dev_blocks;
    return n < m_img_blocks ? n : m_img_blocks;
}

u32 BBMgr_Monahans_FX41_MIX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    ImagePageDataGet(blk, page, mode, data, info, kFile);
    if (blk < MapFirst() || page != 0) return m_mon_part->PageDataGet(blk, page, mode, data, info);
    if (blk >= FlashFxEnd()) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "PageDataGet() block_num over range!");
        return 0;
    }
    const u32 r = m_fx41_part->PageDataGet(blk - m_mon_blks, page, mode, data, info);
    for (int i = 0; i < 4; ++i)
        if (data[i]) std::memcpy(data[i] + m_mainarea_sz_bytes, kMapSpare, sizeof kMapSpare);
    return r;
}

u8 BBMgr_Monahans_FX41_MIX::QueryExpOnChipECCState(int blk) { return u32(blk) >= m_mon_blks ? kOnChipEccOn : 0; }

u32 BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 dutMask, u32 blk) {
    u32 r = BadBlockMgr::ReportBadBlock(dutMask, blk);
    if (r) return r;
    r = m_mon_part->ReportBadBlock(dutMask, blk);
    if (blk >= m_mon_blks && blk < FlashFxEnd()) r = m_fx41_part->ReportBadBlock(dutMask, blk - m_mon_blks);
    return r;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_mon_part->NewDevicesNotify();
    m_fx41_part->NewDevicesNotify();
}

u32 BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify() {
    u32 r = BadBlockMgr::BadBlocksReadNotify();
    if (r) return r;
    r = m_mon_part->BadBlocksReadNotify();
    if (r) return r;
    return m_fx41_part->BadBlocksReadNotify();
}
