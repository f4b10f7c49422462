// Scheme "Generic MPF NFC BBT ECC": the partitions, maps, relocated last
// block and table reading of "Generic MPF NFC_IMX_ECC & BBT", with tables of
// its own: a main table ("Bbt0") in page 0 of block N-1 and a mirror ("1tbB")
// in page 0 of block N-2, each two 528-byte sectors with Reed-Solomon codes,
// built from constants rather than from the image. "BBT Enabled" 0 writes
// them; otherwise every partition is skip-mapped and the image stays.
#pragma once
#include "partition/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public BBMgr_GMPF_NFC_IMX_ECC_BBT {
public:
    BBMgr_GMPF_NFC_IMX35_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                             u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                             u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    // The code of bytes offset to offset + 518 of buffer into ecc[0..8].
    int ComputeNFC_ECC_IMX35(unsigned char* buffer, unsigned char* ecc, int offset);
    bool TablesWritten() const { return m_bbt_enabled == 0; }

protected:
    void AnnounceBuild() override;
    u32 DebugDefault() const override { return 1; }
    bool SlotChecked(u32 k) const override { return m_part_end[k] != kUnusedPartition; }
    void SelectPartitions() override;
    u32 SkipMappedSlots() const override { return m_slots_used ? m_slots_used - 1 + m_bbt_enabled : 0; }
    bool RelocatesLastSlot() const override { return m_bbt_enabled == 0; }
    bool ProgrammedFromImage(u32 block) const override;
    u32 TableCapacity() const override;
    u32 TablePageBytes() const override;
    bool IsTablePage(u32 blk, u32 page) const override;
    void BuildTablePages(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]) override;
    const char* PreProgFormat() const override { return "PreProgram (BB-table) Block # %d "; }
    bool PrintsAfterMapping() const override { return true; }
    u32 HeaderAt() const override;
    u32 EntryAt(u32 j) const override;
    void SearchLine(int idx) override;
    void PageReadLine(int i, int idx, const u8* page) override;
    bool SignatureLineWanted() const override { return m_debug != 0; }
    void OwnBlockMarked(int i, u32 block, int idx) override;

private:
    // One socket's table page of blk; false when the encoder failed its self-check.
    bool BuildTablePage(int i, u32 blk, u8* buf);
    void EccLine(const char* label, const u8* ecc);

    u32 m_bbt_enabled = 0;  // "BBT Enabled" given as non-zero
};
