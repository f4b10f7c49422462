// Scheme "Boot Rom": a reserved area of R blocks at the top of the device
// from which every listed bad block of a socket gets a good replacement. A
// good logical block goes to the physical block of its own number, a bad one
// to its replacement. Each socket's relocations go into the relocation table
// in the last page of block 0, protected by the boot ROM's BCH parity at
// spare bytes 32 to 61. Made for 2048 + 64-byte pages.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_BootRom : public BadBlockMgr {
public:
    BBMgr_BootRom(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                  FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                  u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    ~BBMgr_BootRom() override;
    // The flag is not used.
    void BlockNumTranslate(u32 log, u32 phys[4], u32 flag);

    u32 ReservedBlocks() const { return m_rba_size; }
    u32 AreaStart() const { return m_rba_start; }
    u32 AreaEnd() const { return m_rba_end; }
    bool FromTop() const { return m_rsv_from_top != 0; }
    const u8* TablePage(int dut) const { return m_table_page[dut]; }

private:
    u32 Replacement(int dut, u32 bad) const;
    void BuffersFree();

    u32 m_rba_size;
    u32 m_rba_end;
    u32 m_rba_start;
    u8 m_ecc_on;
    u8 m_rsv_from_top;
    u32* m_repl_blk[4] = {};
    u8* m_table_page[4] = {};
    // Sockets whose replacements stand for their current list; the others
    // (rejected, or not rebuilt since the scan) translate one to one.
    bool m_relocated[4] = {};
};
