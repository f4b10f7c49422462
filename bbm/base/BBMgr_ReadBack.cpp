#include "BBMgr_ReadBack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"BBM_ReadBack", 0x8c, "..\\BBMgr_ReadBack.cpp"};
constexpr const char* kFile = "BBMgr_ReadBack";
constexpr size_t kEventLine = 85;

constexpr const char* kReadBad = "BBM RB: Read Bad Blocks";
constexpr const char* kMove = "BBM RB: Move Read Blocks";
constexpr const char* kFrom = "BBM RB: Read Chip Blocks From";
constexpr const char* kTotal = "BBM RB: Total Read Blocks";
constexpr const char* kMarkStyle = "BBM RB: BB Mark Style";
constexpr const char* kMarkLocation = "BBM RB: BB Mark Location";
constexpr u32 kMarkTableSlack = 10;  // entries past the spare words

const std::string kBang(58, '!');
}  // namespace

BB_REGISTER_SCHEME(BBMgr_ReadBack, kSchemeInfo)

BBMgr_ReadBack::~BBMgr_ReadBack() {
    port::dbgprintf("BBMgr_ReadBack: dtor\n");
    if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    if (m_bad_masks) m_api_p->MemFree(m_bad_masks);
    m_special_bbmark = nullptr;
    m_bad_masks = nullptr;
}

void BBMgr_ReadBack::Notice(const char* text) {
    const size_t n = std::strlen(text);
    if (n <= kEventLine)
        m_api_p->EvtLogWrite(text);
    else
        MgrLogMsg(text, int(n));
}

void BBMgr_ReadBack::Initialize() {
    Notice("BBMgr_ReadBack::Initialize()\n");
    Notice(("\n" + kBang + "\n").c_str());
    Notice("This BBM can only be used for 'Load Master' or 'Read Job'\n");
    Notice("If you machine get dead while read or verify, Please ask Velmora Algo Engineer\n");
    Notice("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() properly\n");
    Notice("\nAnd, it's prefered to close the 'partial download' feature\n");
    Notice((kBang + "\n\n").c_str());
    BadBlockMgr::Initialize();

    if (!m_bad_masks) m_bad_masks = static_cast<u8*>(MemAllocOrStop(m_dev_blocks, "the bad block masks", __LINE__, kFile));
    std::memset(m_bad_masks, 0, m_dev_blocks);

    SettingsRead();
    MarkTableBuild();

    Notice("\nAccording the default settings and/or the special feature settings, \n");
    Notice("This BBM will work as below information: \n");
    if (m_read_bad) {
        Notice("As enabled to read the bad block, Please pay attention to the below settings:\n");
        Notice("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
        Notice("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    WindowNotices();
}

void BBMgr_ReadBack::SettingsRead() {
    const u32 whole = std::min(m_dev_blocks, m_img_blocks);
    m_read_bad = 0;
    m_move_blocks = 0;
    m_read_from = 0;
    m_read_total = whole;
    m_default_mark = 1;
    u32 v = 0;
    if (m_api_p->SFValueGet(kReadBad, &v)) m_read_bad = v != 0;
    if (m_api_p->SFValueGet(kMove, &v)) m_move_blocks = v != 0;
    if (m_api_p->SFValueGet(kFrom, &v)) m_read_from = v < (m_move_blocks ? m_dev_blocks : m_read_total) ? v : 0;
    // Without the setting the window runs from From to the end, as a total
    // of 0 does: a window moved up keeps to the device.
    u32 total = 0;
    if (!m_api_p->SFValueGet(kTotal, &total)) total = 0;
    const u64 end = u64{total} + m_read_from;
    if (m_move_blocks) {
        m_read_total = total != 0 && total <= m_img_blocks && end <= m_dev_blocks ? total : m_dev_blocks - m_read_from;
        m_read_total = std::min(m_read_total, m_img_blocks);
    } else {
        m_read_total = total != 0 && end <= m_read_total ? total : m_read_total - m_read_from;
    }
}

void BBMgr_ReadBack::MarkTableBuild() {
    u32 style = 0;
    if (!m_api_p->SFValueGet(kMarkStyle, &style)) style = 0;
    m_default_mark = style == 0;
    if (style == 0) return;
    u32 location = 0;
    if (!m_api_p->SFValueGet(kMarkLocation, &location)) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
        return;
    }
    if (location >= m_spare_sz) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
        return;
    }
    const u32 entries = m_spare_sz + kMarkTableSlack;
    if (!m_special_bbmark)
        m_special_bbmark =
            static_cast<u16*>(MemAllocOrStop(entries * sizeof(u16), "the bad block mark table", __LINE__, kFile));
    std::fill(m_special_bbmark, m_special_bbmark + location, u16(BBMK_SKIP));
    m_special_bbmark[location] = u16(style);
    std::fill(m_special_bbmark + location + 1, m_special_bbmark + entries, u16(BBMK_END));
    char text[96];
    std::snprintf(text, sizeof text, "BB mark located at #%dth of spare area, style is 0x%X\n", int(location),
                  unsigned(style));
    Notice(text);
}

void BBMgr_ReadBack::WindowNotices() {
    const int from = int(m_read_from), last = int(m_read_from + m_read_total - 1);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
                  "meaningless\n",
                  from, last);
    Notice(text);
    if (m_move_blocks)
        std::snprintf(text, sizeof text,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n", from,
                      last, int(m_read_total - 1));
    else
        std::snprintf(text, sizeof text,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n", from,
                      last);
    Notice(text);
    Notice("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been over "
           "range!\n");
}

u32 BBMgr_ReadBack::NumBlocksProgGet() { return m_move_blocks ? m_read_total : std::min(m_dev_blocks, m_img_blocks); }
u32 BBMgr_ReadBack::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_ReadBack::BadOn(int dut, u64 devBlock) const {
    return m_bad_masks && devBlock < m_dev_blocks && (m_bad_masks[devBlock] & (1u << dut));
}

void BBMgr_ReadBack::BlockNumTranslate(u32 log, u32 phys[4]) {
    const u64 dev = DeviceBlock(log);
    for (int i = 0; i < 4; ++i) phys[i] = u32(dev);
    if (m_read_bad) return;
    for (int i = 0; i < 4; ++i) {
        if (!BadOn(i, dev)) continue;
        // That socket reads its block 0 in place of the bad one; the page
        // data is null, so nothing of it is kept.
        phys[i] = 0;
        port::dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", i, int(dev));
    }
}

u32 BBMgr_ReadBack::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_IMAGE;
    u8* p = nullptr;
    PageDataGetRead(blk, page, p, info);
    data[0] = data[1] = data[2] = data[3] = p;
    return 0;
}

u32 BBMgr_ReadBack::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = nullptr;
    const u64 stride = m_page_sz_bytes;
    const u64 offset = (u64{blk} * m_pages_per_blk + page) * stride;
    // The page must lie wholly inside the host's window.
    const uintptr_t first = reinterpret_cast<uintptr_t>(info.pBuf), last = reinterpret_cast<uintptr_t>(info.pLast);
    if (info.pBuf == nullptr || offset < info.imgOffset || last < first ||
        offset - info.imgOffset + stride - 1 > u64{last - first}) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    if (!m_move_blocks && (blk < m_read_from || u64{blk} >= u64{m_read_from} + m_read_total)) {
        if (page == 0) port::dbgprintf("PageDataGetRead Block #%d over range A\n", int(blk));
        return 0;
    }
    if (m_move_blocks && blk >= m_read_total) {
        if (page == 0) port::dbgprintf("PageDataGetRead Block #%d over range B\n", int(blk));
        return 0;
    }
    if (!m_read_bad) {
        const u64 dev = DeviceBlock(blk);
        for (int i = 0; i < 4; ++i) {
            if (!BadOn(i, dev)) continue;
            if (page == 0) port::dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", i, int(dev));
            return 0;
        }
    }
    dst = info.pBuf + (offset - info.imgOffset);
    return 0;
}

u32 BBMgr_ReadBack::ReportBackBadBlock(u8* info) {
    if (info && m_bad_masks) std::memcpy(m_bad_masks, info, m_dev_blocks);
    return 0;
}

void BBMgr_ReadBack::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    if (m_bad_masks) std::memset(m_bad_masks, 0, m_dev_blocks);
}

u32 BBMgr_ReadBack::BadBlocksReadNotify() { return 0; }
u32 BBMgr_ReadBack::HasSpecialBBmark() { return m_default_mark ? 0 : 1; }
u16* BBMgr_ReadBack::GetSpecialBBmark() { return m_special_bbmark; }
