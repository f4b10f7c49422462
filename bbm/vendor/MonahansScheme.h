// The Monahans boot layout shared by its schemes: R reserved blocks below
// the top block T, every listed bad block of a socket replaced by the
// rank-th unlisted block down from T - 1, the replacements written as the
// relocation table in the last page of block 0, and each logical block
// translated to its replacement. The schemes differ only in the spare field
// of the table page and their on-chip ECC answer. Made for 64-byte spare
// areas.
#pragma once
#include "BadBlockMgr.h"

class MonahansScheme : public BadBlockMgr {
public:
    // name: the class, printed in Initialize and the destructor, and the unit
    // named in errors.
    MonahansScheme(const char* name, u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                   u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    ~MonahansScheme() override;
    // The third value is not used.
    void BlockNumTranslate(u32 log, u32 phys[4], u32 ignored);

    u32 ReservedBlocks() const { return m_reserved_blks; }
    u32 ReservedNext() const { return m_reserved_next; }
    bool UpdateEcc() const { return m_update_ecc != 0; }
    bool ForceFF() const { return m_force_ff != 0; }

protected:
    using SectorCodeFn = void (*)(const u8* sector, u8* code, u32 word_size);
    // Settings of a variant, read after "Spare area".
    virtual void VariantSettingsRead() {}
    // The spare field of the table page when "Spare area" is on: the 6-byte
    // code of each sector.
    virtual void TableSpareWrite(u8* page) { SectorCodesWrite(page, &MonahansCode, m_dev_word_size == 2); }
    // The code of each 512-byte sector k of the main area at spare bytes
    // 40 + 6k, each byte pair exchanged when exchange; only the fields that
    // end inside the spare area, nothing for a word size other than 1 or 2.
    void SectorCodesWrite(u8* page, SectorCodeFn code, bool exchange) const;
    // Spare bytes 16k + 8 .. 16k + 15 of each sector k set to 0xFF (only those
    // inside the spare area, nothing for another word size).
    void SectorSparesFill(u8* page) const;
    const char* Unit() const { return m_name; }

private:
    static void MonahansCode(const u8* sector, u8* code, u32 word_size);
    u32 Replacement(int dut, u32 bad) const;
    void BuffersFree();

    const char* m_name;
    u32 m_reserved_blks;
    u32 m_reserved_next;
    u8 m_update_ecc = 0;
    u8 m_force_ff;
    u32* m_repl_blk[4] = {};
    u8* m_table_page[4] = {};
    // Sockets whose replacements stand for their current list; the others
    // (rejected, or not rebuilt since the scan) translate one to one.
    bool m_relocated[4] = {};
};
