#include "BBMgr_Skip_HCC_EFFS.h"

#include <cstring>

#include "HccInfoCodes.h"
#include "byte_order.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip HCC EFFS", 0xa6, "..\\BBMgr_Skip_HCC_EFFS.cpp"};
constexpr const char* kFile = "BBMgr_Skip_HCC_EFFS";

constexpr u8 kSignature[4] = {0x42, 0x23, 0x1A, 0xBB};
constexpr u8 kSpareSignature[4] = {0x53, 0x74, 0x98, 0x78};
constexpr u32 kCrcAt = 4, kCountAt = 8, kListAt = 10;
constexpr u32 kMainEnd = 2048;  // the list area and the check word end here
constexpr u32 kCheckAt = 2052, kSpareSignatureAt = 2056;
constexpr u32 kLayoutEnd = 2060;
constexpr u32 kListFit = (kMainEnd - kListAt) / 2;  // 1019 entries
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip_HCC_EFFS, kSchemeInfo)

BBMgr_Skip_HCC_EFFS::~BBMgr_Skip_HCC_EFFS() {
    port::dbgprintf("BBMgr_Skip_HCC_EFFS: dtor\n");
    for (u8*& p : m_info_page) {
        if (p) m_api_p->MemFree(p);
        p = nullptr;
    }
}

// A page smaller than the layout still gets the whole layout in memory; the
// engine takes the page's own bytes of it.
u32 BBMgr_Skip_HCC_EFFS::InfoBufferBytes() const {
    return m_page_total_bytes > kLayoutEnd ? m_page_total_bytes : kLayoutEnd;
}

void BBMgr_Skip_HCC_EFFS::Initialize() {
    BadBlockMgr::Initialize();
    for (u8*& p : m_info_page) {
        if (p) continue;
        p = static_cast<u8*>(MemAllocOrStop(InfoBufferBytes(), "the information page", __LINE__, kFile));
        std::memset(p, 0xFF, InfoBufferBytes());
    }
}

u32 BBMgr_Skip_HCC_EFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk != 0 || page != m_pages_per_blk - 1) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_BUFFERS;
    for (int i = 0; i < 4; ++i) data[i] = m_info_page[i];
    return 0;
}

u32 BBMgr_Skip_HCC_EFFS::BadBlocksReadNotify() {
    const u32 result = BBMgr_Skip::BadBlocksReadNotify();
    for (int i = 0; i < 4; ++i) InfoPageBuild(i);
    return result;
}

void BBMgr_Skip_HCC_EFFS::InfoPageBuild(int dut) {
    u8* page = m_info_page[dut];
    if (!page) return;
    std::memset(page, 0xFF, InfoBufferBytes());
    std::memcpy(page, kSignature, sizeof kSignature);
    std::memcpy(page + kSpareSignatureAt, kSpareSignature, sizeof kSpareSignature);
    // A list longer than the list area would run into the spare fields: it ends there.
    const u32 listed = m_bad_blk_listed[dut];
    const u32 n = listed < kListFit ? listed : kListFit;
    store_le16(page + kCountAt, u16(n));
    for (u32 k = 0; k < n; ++k) store_le16(page + kListAt + 2 * k, u16(m_bad_blk_list[dut][k].bad_blk));
    store_le32(page + kCrcAt, HccInfoCrc(page + kCountAt, kMainEnd - kCountAt));
    store_le32(page + kCheckAt, HccCheckWord(page, kMainEnd));
}
