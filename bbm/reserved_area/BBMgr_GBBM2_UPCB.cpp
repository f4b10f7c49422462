// Scheme "Samsung GBBM2_UPCB": GBBM2 with both unlocked PCB blocks carrying
// a "ULOCKPCH" header on large pages, image data under the headers of large
// pages, the control blocks inside the read range, and the LPCB's image data
// optionally from the last block of a whole-device image file.
#include <cstdio>
#include <utility>

#include "byte_order.h"
#include "console.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/Gbbm2Scheme.h"
#include "reserved_area/PairSwap.h"

using namespace gbbm;

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung GBBM2_UPCB", 0x1c, "..\\BBMgr_GBBM2_UPCB.cpp"};
constexpr const char* kFile = "BBMgr_GBBM2_UPCB";
constexpr const char* kLocationSetting = "LPCB location in image file";
constexpr u32 kPartnerFields[] = {10, kSectorBytes + 10};  // in the header sectors 0 and 1
}  // namespace

class BBMgr_GBBM2_UPCB : public Gbbm2Scheme {
public:
    BBMgr_GBBM2_UPCB(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : Gbbm2Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                      die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile, 1) {}
    ~BBMgr_GBBM2_UPCB() override { port::dbgprintf("BBMgr_GBBM2_UPCB: dtor\n"); }

    u32 NumBlocksReadGet() override { return m_DataBlkAmount + ControlBlockCount(); }
    u32 PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) override;
    // A page of any image block, also outside the window: then fetched from
    // the host into the scheme's own page.
    virtual u32 PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

protected:
    bool ServesLargePages(u32) const override { return true; }
    bool SmallSpareWritten() const override { return true; }
    void ReadOwnSettings() override;
    void LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    bool LpcbFromLastImageBlock(u32 blk) const { return m_LPCB_Location == 1 && blk == m_DataBlkAmount + 2; }
    // UPCB#2's header names UPCB#1, in the byte order of the header around it.
    void PartnerRewrite(u8* page, u32 partner);

    u32 m_LPCB_Location = 0;
};

BB_REGISTER_SCHEME(BBMgr_GBBM2_UPCB, kSchemeInfo)

void BBMgr_GBBM2_UPCB::ReadOwnSettings() {
    u32 location = 0;
    SFValueGetPrivate(kLocationSetting, &location, __LINE__, m_file);
    char line[64];
    switch (location) {
        case 0: std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2"); break;
        case 1: std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image"); break;
        case 2: std::snprintf(line, sizeof line, "m_LPCB_Location=2, Last block of device image (DLL handle)"); break;
        default: std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", int(location)); break;
    }
    m_api_p->EvtLogWrite(line);
    m_LPCB_Location = location == 1 ? 1 : 0;
}

u32 BBMgr_GBBM2_UPCB::PageDataGetRead(u32 blk, u32 page, u8*& out, ImagePageInfo& info) {
    DATA_MODE_E mode = DATA_MODE_IMAGE;
    u8* data[4] = {};
    if (LpcbFromLastImageBlock(blk))
        PageDataGetExtra(m_dev_blocks - 1, page, mode, data, info);
    else
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    out = data[0];
    return 0;
}

u32 BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_IMAGE;
    const u64 bytes = PageBytes();
    const u64 offset = (u64{blk} * m_pages_per_blk + page) * bytes;
    if (offset >= u64{m_img_blocks} * m_pages_per_blk * bytes || page > m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return 0;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(info.pBuf);
    const uintptr_t last = reinterpret_cast<uintptr_t>(info.pLast);
    if (info.pBuf && offset >= info.imgOffset && last >= first &&
        offset - info.imgOffset + bytes - 1 <= u64{last - first}) {
        u8* p = info.pBuf + (offset - info.imgOffset);
        data[0] = data[1] = data[2] = data[3] = p;
        return 0;
    }
    ImagePageInfo record;
    record.pBuf = ExtraPage(0);
    // A short answer would serve the rest of the page from an earlier fetch.
    if (m_api_p->ImageBufGet(u32(offset), record, u32(bytes)) < bytes) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return 0;
    }
    data[0] = data[1] = data[2] = data[3] = ExtraPage(0);
    return 0;
}

void BBMgr_GBBM2_UPCB::PartnerRewrite(u8* page, u32 partner) {
    const bool swapped = SchemeSwapsPairs(m_api_p, m_dev_word_size);
    for (u32 at : kPartnerFields) {
        store_le16(page + at, u16(partner));
        if (swapped) std::swap(page[at], page[at + 1]);
    }
}

void BBMgr_GBBM2_UPCB::LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& info) {
    const PageLayout layout = Layout();
    const bool locked = d == 2;
    if (page >= 2) return ServeShared(Blank(), DATA_MODE_IMAGE, mode, data);
    if (page == 1)
        return ServeComposites(mode, data, [&](u8* out, int i) {
            ComposeMap(out, layout, Kind(i, locked ? kKindLockedMap : kKindUnlockedMap));
        });
    if (LpcbFromLastImageBlock(blk))
        PageDataGetExtra(m_dev_blocks - 1, page, mode, data, info);
    else
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u8* image = data[0];
    ServeComposites(mode, data, [&](u8* out, int i) {
        ComposeHeaderOverImage(out, layout, Kind(i, locked ? kKindLockedHeader : kKindUnlockedHeader), image);
        if (d == 1) PartnerRewrite(out, m_control[i].first_upcb_blk);
    });
}
