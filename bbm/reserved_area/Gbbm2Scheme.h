// The GBBM2 schemes with three control blocks per socket: UPCB#1 (the
// "ULOCKPCH" header and the UBMP map), UPCB#2 and the LPCB (the "LOCKPCHD"
// header, image data and the LBMP map), addressed as logical blocks D, D + 1
// and D + 2. The page kinds 0-4 are built per socket at power-up; small
// pages are served from them, large pages as four-sector composites by each
// scheme.
#pragma once
#include "reserved_area/GbbmScheme.h"

class Gbbm2Scheme : public GbbmScheme {
public:
    static const char* const m_OS_startblk_str;  // "OS: Start block"
    static const char* const m_OS_numblks_str;   // "OS: Number of blocks"
    static constexpr u32 kKinds = 5;

    Gbbm2Scheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 dev_user_max, u32 bb_mark_offset, const char* file, u32 extra_pages);
    ~Gbbm2Scheme() override;

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Control blocks, replacements and the page kinds of every socket; 1
    // when no socket is left.
    virtual u32 PCBBufferGenerate();

    // Socket dut's page of a kind, the shared blank page (null before
    // Initialize).
    const u8* KindPage(int dut, u8 kind) const { return m_pages ? PageAt(dut * kKinds + kind) : nullptr; }
    const u8* BlankPage() const { return m_pages ? PageAt(kBlankIndex) : nullptr; }
    gbbm::PageLayout Layout() const { return {m_mainarea_sz_bytes, m_spare_sz_bytes}; }

protected:
    enum class PageStyle { kSmall, kLarge };
    // The page style of the control pages; page sizes the scheme refuses
    // stop with 552 here (at power-up and when a page is served).
    PageStyle StyleOfPages();
    // Whether the scheme serves large pages of this many main words.
    virtual bool ServesLargePages(u32 main_words) const = 0;
    // Whether small pages get the small-page spare (else all 0xFF).
    virtual bool SmallSpareWritten() const = 0;
    // Settings of the scheme's own, read after the OS settings.
    virtual void ReadOwnSettings() {}
    // Control block d's page on large pages.
    virtual void LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& info) = 0;

    u8* Kind(int dut, u8 kind) { return PageAt(dut * kKinds + kind); }
    u8* Composite(int dut) { return PageAt(kCompositeIndex + dut); }
    u8* Blank() { return PageAt(kBlankIndex); }
    u8* ExtraPage(u32 n) { return PageAt(kBlankIndex + 1 + n); }
    u32 PageBytes() const { return m_page_sz_bytes; }

    // Every socket the same page (mode 1: one buffer each; mode 0: the image way).
    static void ServeShared(u8* page, DATA_MODE_E as, DATA_MODE_E& mode, u8* data[4]);
    void ServeKind(u8 kind, DATA_MODE_E& mode, u8* data[4]);
    // compose(out, dut) fills each socket's composite buffer, which it is served.
    template <class Compose>
    void ServeComposites(DATA_MODE_E& mode, u8* data[4], Compose&& compose) {
        for (int i = 0; i < 4; ++i) {
            compose(Composite(i), i);
            data[i] = Composite(i);
        }
        mode = DATA_MODE_BUFFERS;
    }

private:
    static constexpr u32 kCompositeIndex = 4 * kKinds;
    static constexpr u32 kBlankIndex = kCompositeIndex + 4;

    u8* PageAt(u32 n) const { return m_pages + size_t(n) * m_page_sz_bytes; }
    void PagesAllocate();
    void SelectControlBlocks();
    void BuildSocketPages(int dut, PageStyle style);
    void SmallControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info);

    u8* m_pages = nullptr;  // kinds 0-4 per socket, composites, blank, the scheme's extra pages
    const u32 m_extra_pages;
};
