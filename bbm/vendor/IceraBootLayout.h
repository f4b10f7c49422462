// What both ICERA boot layout schemes share: header copy blocks at the
// device start (page 0 a boot header pointing at the boot code copies, page
// 1 a bad block bitmap), the boot code copies behind them with skip mapping,
// up to five file-system partitions with skip mapping inside each, the
// socket checks of those areas, and the read-back of the bitmap pages as
// the scheme's own bad block mark reading. The code of the generated pages
// and its check on read-back are each scheme's own.
#pragma once
#include "BadBlockMgr.h"
#include "base/SocketPageBuffers.h"

class IceraBootLayout : public BadBlockMgr {
public:
    static constexpr u32 kPartitions = 5;
    static constexpr u32 kBootCopyEntries = 4;  // the header always points at four copies
    static const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[kPartitions];
    static const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[kPartitions];

    // The trace prefix (the class name) and the file named in errors.
    struct Names {
        const char* className;
        const char* file;
    };

    IceraBootLayout(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset, Names names);
    ~IceraBootLayout() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    // Blank check then tests only the pages that get data: a header block
    // may be bad on a socket.
    u32 BBMDisturbBlankCheck() override { return m_dwMaxBBallowedWithinHeaderArea != 0; }
    u32 BB_QueryStyle() override { return BBMARK_TABLE; }
    u32 BB_InitialHandleBBMark() override;
    u32 BB_TableQueryPage(int n, int& blk, int& page) override;
    u32 BB_TableAnalyzeResult(int n, u16** data) override;
    u32 BB_TableGetNumPages() override { return m_dwNumHeaderCpy; }
    u32 BB_GetBadBlockInfo(u8* info) override;

    // The used partition holding blk, -1 when none.
    int FindFSPartition(u32 blk) const;

protected:
    // Writes the page code into a generated page (host byte order in, host
    // byte order out).
    virtual void CodePage(u8* page) = 0;
    // Whether a bitmap page read back from socket dut (host byte order, in
    // the socket's output buffer) carries a matching code; may change it.
    virtual bool PageCodeMatches(int dut, int n, u8* page) = 0;

    // Fragments of 528 bytes in a page; the code of fragment s lies at main
    // bytes + 16 s + 8.
    static constexpr u32 kFragmentBytes = 528;
    u32 Fragments() const { return m_page_sz_bytes / kFragmentBytes; }
    u32 CodeAt(u32 fragment) const { return m_mainarea_sz_bytes + 16 * fragment + 8; }
    // Exchanges the bytes of each pair on a 16-bit bus (host and device order).
    void DeviceOrder(u8* page);
    const Names& Name() const { return m_names; }
    u32 HeaderCopies() const { return m_dwNumHeaderCpy; }

private:
    void ReadSettings();
    void PartitionsSet();
    void SelectionsSet();
    void AreaChecks();
    void Trace() const;
    // Rejects socket dut with line in the event log; false when no socket is left.
    bool Reject(int dut, const char* line);
    bool Listed(int dut, u32 blk) const;
    void BuildHeaderPage(int dut, u32 blk, const u8* image);
    void BuildBitmapPage(int dut);

    Names m_names;
    u32 m_dwNumHeaderCpy = 4;
    u32 m_dwMaxBBallowedWithinHeaderArea = 0;
    u32 m_dwBootCodeBlocks = 1;
    u32 m_dwBootCodeCopies = 4;
    u32 m_dwImageFSStartBlock = 16;
    u32 m_start[kPartitions] = {};
    u32 m_blocks[kPartitions] = {};
    u32 m_bbMax[kPartitions] = {};
    u32 m_boot_spare = 0;
    int m_last_table_page = -1;
    u8* m_BadBlockInfo_p = nullptr;
    SocketPageBuffers m_header_page;
    SocketPageBuffers m_bitmap_page;
    SocketPageBuffers m_output_page;
};
