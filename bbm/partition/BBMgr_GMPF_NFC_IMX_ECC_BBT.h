// Scheme "Generic MPF NFC_IMX_ECC & BBT": up to 16 partitions, each but the
// last skip-mapped on its own; the last device block (logical N-1) holds a
// per-socket flash bad block table built on a template page of the image and
// protected by the MX31 controller's spare codes. That block moves down to
// the highest good block of the last partition and is programmed before the
// image. At power-up the tables in page 0 of the last four blocks give the
// bad blocks. The steps a derived table scheme changes are virtual.
#pragma once
#include "base/QmpPartitionScheme.h"
#include "codes/SwapEndianBuff.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public QmpPartitionScheme {
public:
    BBMgr_GMPF_NFC_IMX_ECC_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                               u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    using QmpPartitionScheme::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 GetNumBlocksPreProg() override;
    int GetPreProgBlock(u32 n, u32* blk) override;
    u32 BB_QueryStyle() override;
    u32 BB_InitialHandleBBMark() override;
    u32 BB_TableQueryPage(int n, int& blk, int& page) override;
    u32 BB_TableAnalyzeResult(int n, u16** data) override;
    u32 BB_TableGetNumPages() override;
    u32 BB_GetBadBlockInfo(u8* info) override;
    // Frees the page buffers and the info array; prints nothing of its own.
    ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

    void PrintPartitionTable(int n, u32 k);
    void PrintMappedBlocks(int n);
    void SwapEndianBuff(u8* buffer, unsigned long length) { ::SwapEndianBuff(buffer, length); }
    // BBTable_Flexmemcpy for 8- and 16-bit buses only.
    void Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width);

    // For inspection: socket i's page buffer, the block its table was read from (0 = none).
    const u8* PageBuffer(int i) const { return m_page_buf[i]; }
    u32 TableBlock(int i) const { return m_table_block[i]; }
    u32 SlotsUsed() const { return m_slots_used; }

    // The maps of every socket; answers 1 when the host answered that no socket is left.
    u32 MapBlocks();

protected:
    BBMgr_GMPF_NFC_IMX_ECC_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                               u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file);

    // What a derived table scheme changes.
    // Settings read before everything else, and the build line.
    virtual void AnnounceBuild();
    virtual u32 DebugDefault() const { return 0; }
    // Whether slot k's rules are checked (see CheckSlot).
    virtual bool SlotChecked(u32 k) const { return true; }
    // List 1 after every block was deselected.
    virtual void SelectPartitions();
    // Slots below this are skip-mapped; the last slot is relocated only when
    // RelocatesLastSlot.
    virtual u32 SkipMappedSlots() const { return m_slots_used ? m_slots_used - 1 : 0; }
    virtual bool RelocatesLastSlot() const { return true; }
    // A block of the last slot that the image programs as its own.
    virtual bool ProgrammedFromImage(u32 block) const;
    // Blocks the table's entries hold, and the least page size it needs.
    virtual u32 TableCapacity() const { return 4 * HeaderAt(); }
    virtual u32 TablePageBytes() const;
    virtual bool IsTablePage(u32 blk, u32 page) const { return blk >= m_dev_blocks - 1 && page == 0; }
    // The table pages of every socket into data (mode 1) from the image page.
    virtual void BuildTablePages(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]);
    virtual const char* PreProgFormat() const;
    virtual bool PrintsAfterMapping() const { return m_debug != 0; }
    // The reader: where the header and entry byte j lie, its trace lines and
    // what a table marking its own block does.
    virtual u32 HeaderAt() const { return m_page_size / 4; }
    virtual u32 EntryAt(u32 j) const { return j; }
    virtual void SearchLine(int idx);
    virtual void PageReadLine(int i, int idx, const u8* page) {}
    virtual bool SignatureLineWanted() const { return m_debug > 1; }
    virtual void OwnBlockMarked(int i, u32 block, int idx);

    // Slot k's rules: End within the device, End not below Start, Length
    // within Size (a used slot), no overlap with the slot before.
    void CheckSlot(u32 k);
    void SelectFromStart(u32 k);
    // "Debug Messages in Eventlog", the scheme's default when absent.
    void ReadDebugLevel();
    void* AllocOrStop(u32 bytes);
    void SelectTableBlock(bool selected);
    bool IsListed(int dut, u32 block) const;
    const char* File() const { return m_file; }

    u8* m_page_buf[4] = {};    // host heap, m_page_sz_bytes each
    int m_last_table_index = -1;
    u8* m_bb_info = nullptr;   // host heap, one byte per device block
    u32 m_table_block[4] = {};
    u32 m_slots_used = 0;      // P
    u32 m_debug = 0;           // D

private:
    // The last slot of socket i: N-1 on its highest good block, the other
    // blocks on themselves (none where listed bad). Answers 1 when no socket is left.
    u32 RelocateTableBlock(int i, u32 j, bool rejected);
    u32 RejectWithoutRoom(int i, u32 j);
    void MarkTableOnce();

    const char* m_file;
};
