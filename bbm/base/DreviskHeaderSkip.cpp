#include "DreviskHeaderSkip.h"

#include <cstring>
#include <new>
#include <string>

#include "byte_order.h"

namespace {
constexpr u32 kNameBytes = 13;
constexpr u32 kCountAt = 16;
constexpr u32 kCountGap = 2;  // zero bytes between the count and the list
}  // namespace

void DreviskHeaderSkip::Initialize() {
    BadBlockMgr::Initialize();
    for (auto& page : m_hdr_page) {
        if (page) continue;
        page.reset(new (std::nothrow) u8[m_page_sz_bytes]);
        if (!page) {
            const std::string msg = std::string("Not enough memory for ") + Layout().unit + " header page";
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Layout().unit, msg.c_str());
            return;
        }
        std::memset(page.get(), 0xFF, m_page_sz_bytes);
    }
    u32 offset = 0;
    if (m_api_p->SFValueGet("device blocks offset", &offset)) m_dev_blk_offset = offset;
}

u32 DreviskHeaderSkip::NumBlocksReadGet() {
    // The header block and the offset's extra block come out of the device
    // before the bad block reserve, so a socket with the most bad blocks
    // allowed still holds every logical block.
    const u64 reserved = u64{m_dev_blk_offset} + m_blk_bad_max + 1;
    const u64 usable = m_dev_blocks > reserved ? m_dev_blocks - reserved : 0;
    return u32(m_img_blocks < usable ? m_img_blocks : usable);
}

u32 DreviskHeaderSkip::NumBlocksProgGet() { return NumBlocksReadGet() + (HasHeader() ? 1 : 0); }

void DreviskHeaderSkip::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (HasHeader() && log == HeaderBlock()) {
        BlockNumTranslate(0, phys, 0);
        return;
    }
    const u64 target = u64{log} + m_dev_blk_offset + 1;
    if (target >= m_dev_blocks) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, Layout().unit, nullptr);
        return;
    }
    BlockNumTranslate(u32(target), phys, 0);
}

u32 DreviskHeaderSkip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk > NumBlocksProgGet() || page > m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, Layout().unit, nullptr);
        return 0;
    }
    if (HasHeader() && blk == HeaderBlock()) {
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) data[i] = m_hdr_page[i].get();
        return 0;
    }
    return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
}

u32 DreviskHeaderSkip::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0)
        for (int i = 0; i < 4; ++i) HeaderBuild(i);
    return result;
}

void DreviskHeaderSkip::HeaderBuild(int dut) {
    u8* page = m_hdr_page[dut].get();
    if (!page) return;
    const DreviskHeaderLayout& layout = Layout();
    std::memset(page, 0xFF, m_page_sz_bytes);
    std::memcpy(page, layout.name, kNameBytes);
    page[kNameBytes] = 0x00;
    // Counts and block numbers keep their low bits only.
    const u32 listed = m_bad_blk_listed[dut];
    if (layout.countBytes == 1)
        page[kCountAt] = u8(listed + 1);
    else
        store_le16(page + kCountAt, u16(listed + 1));
    const u32 listAt = kCountAt + layout.countBytes + kCountGap;
    std::memset(page + kCountAt + layout.countBytes, 0x00, kCountGap);
    // A list longer than the page ends with the page.
    const u32 fits = m_page_sz_bytes > listAt ? (m_page_sz_bytes - listAt) / 2 : 0;
    const u32 entries = listed < fits ? listed : fits;
    for (u32 k = 0; k < entries; ++k) store_le16(page + listAt + 2 * k, u16(m_bad_blk_list[dut][k].bad_blk));
}
