// What every GBBM scheme shares: the device areas from the job's settings
// and their checks, the data block count D, the translation of logical
// blocks onto the data blocks and the control blocks after them, and the
// control blocks and replacements of each socket, and the page buffers the
// control pages are built and composed in.
#pragma once
#include <initializer_list>

#include "BadBlockMgr.h"
#include "reserved_area/ControlBlockAllocator.h"
#include "reserved_area/GbbmLayout.h"

class GbbmScheme : public BadBlockMgr {
public:
    static constexpr u32 kDataBlock = 0xFFFFFFFFu;  // ControlBlockOfRequest: not a control block
    static const char* const m_unlocked_start_str;  // "Unlocked area: Start block"

    GbbmScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
               FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
               u32 dev_user_max, u32 bb_mark_offset, gbbm::ControlBlockSet set, const char* file);
    ~GbbmScheme() override;

    // Data block log goes to UBA start + log (past the RBA when it would
    // reach it), or to the socket's replacement where that block is listed;
    // log = D + d goes to each socket's control block d.
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_DataBlkAmount + ControlBlockCount(); }
    // Control blocks are programmed with their spare areas in any case.
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;

    // The control blocks and replacement blocks of every socket; a socket
    // listing more than the room is rejected. 1 when no socket is left.
    virtual u32 CalculateReplacementBlks();

    u32 DataBlocks() const { return m_DataBlkAmount; }
    const gbbm::ControlBlocks& Control(int dut) const { return m_control[dut]; }
    gbbm::RbaLayout Areas() const;

    // Socket dut's page of a kind, the shared blank page (null before
    // Initialize).
    const u8* KindPage(int dut, u8 kind) const { return m_kind_pages ? KindAt(dut, kind) : nullptr; }
    const u8* BlankPage() const { return m_pages ? PageAt(kBlankIndex) : nullptr; }
    gbbm::PageLayout Layout() const { return {m_mainarea_sz_bytes, m_spare_sz_bytes}; }

protected:
    enum class PageStyle { kSmall, kLarge };
    // The page style of the control pages by main words: 512 small, 1024
    // and 2048 large (four sectors) where the scheme serves them; page sizes
    // the scheme refuses stop with 552 here (at power-up and when a page is
    // served).
    PageStyle StyleOfPages();
    virtual bool ServesLargePages(u32 /*main_words*/) const { return true; }

    // One host block of pages, all 0xFF: the kind pages (unless kind_pages
    // names where they live), a composite page per socket, the blank page and
    // extra_pages of the scheme's own. A second call replaces the block.
    void PagesAllocate(u32 kinds_per_socket, u32 extra_pages, u8* kind_pages = nullptr);
    u8* Kind(int dut, u8 kind) { return KindAt(dut, kind); }
    u8* Composite(int dut) { return PageAt(kCompositeIndex + u32(dut)); }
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

    // Called for each socket whose control blocks were just chosen.
    virtual void ControlBlocksChosen(int /*dut*/) {}

    u32 ControlBlockCount() const { return u32(m_control_set); }
    // "Unlocked area: Start block", then "RBA area: Number of blocks": the
    // bad block room is the RBA less the control blocks. An RBA smaller than
    // the control blocks stops with 553 naming the setting.
    void ReadBadBlockRoom();
    // "RBA area: Start block" and "RBA area: Number of blocks", then
    // "UBA area: Start block", each followed by its event-log line.
    void ReadRbaAndUbaSettings();
    void LogUnlockedStart();
    // The area checks in order (553 with the first failing one's message),
    // then D.
    void CheckAreasAndCountDataBlocks();
    struct AreaCheck {
        bool fails;
        const char* message;
    };
    // 553 with the message of the first check that fails; answers whether one did.
    bool RaiseFirstFailing(std::initializer_list<AreaCheck> checks);

    // Logs the line (format with n and DUT index + 1) and fails the socket;
    // answers 1 when no socket is left.
    u32 RejectSocket(const char* format, u32 n, int dut);
    // A page request's control block d = blk - D, or kDataBlock below D;
    // 40 for a block or page out of range.
    u32 ControlBlockOfRequest(u32 blk, u32 page);

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_DataBlkAmount = 0;
    u32 m_UnlockedAreaStartBlk = 0;
    u32 m_locked_first = 0;  // blocks below it (a boot area) get no replacement
    gbbm::ControlBlocks m_control[4];
    const gbbm::ControlBlockSet m_control_set;
    const char* const m_file;  // the unit named in errors

private:
    static constexpr u32 kCompositeIndex = 0;
    static constexpr u32 kBlankIndex = 4;

    u8* PageAt(u32 n) const { return m_pages + size_t(n) * m_page_sz_bytes; }
    u8* KindAt(int dut, u8 kind) const {
        return m_kind_pages + (size_t(dut) * m_kinds_per_socket + kind) * m_page_sz_bytes;
    }

    u8* m_pages = nullptr;       // composites, blank, extra pages, then the kind pages when they live here
    u8* m_kind_pages = nullptr;  // kind k of socket i at page i x kinds + k
    u32 m_kinds_per_socket = 0;
};
