// Scheme "Monahans_FX41_MIX": the device split between two schemes made
// through the registry. A Monahans BBM part owns the front M blocks and its
// replacement area of R blocks at the device end, and writes the relocation
// table into block 0; a FlashFX Pro 4.1 part manages the blocks between as a
// device of its own, numbered from M. Engine calls go to the part that owns
// the block, and page 0 of the FlashFX block map blocks gets the spare
// signature the target's loader looks for.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // A part: the scheme of that ID made with params.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, u32 id);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override {
        return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
    }
    u32 ReportBadBlock(u16 dutMask, u32 blk) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    u8 QueryExpOnChipECCState(int blk) override;
    ~BBMgr_Monahans_FX41_MIX() override;

    BadBlockMgr* MonahansPart() const { return m_mon_part; }
    BadBlockMgr* FlashFxPart() const { return m_fx41_part; }
    u32 MonahansBlocks() const { return m_mon_blks; }
    u32 MonahansReserved() const { return m_mon_reserved; }

private:
    BB_SCHEME_PARAMS PartParams(u32 dev_blocks, u32 img_blocks) const;
    u32 FlashFxEnd() const { return m_dev_blocks - m_mon_reserved; }
    // The first of the two block map blocks, in the composite's numbering.
    u32 MapFirst() { return m_fx41_part->NumBlocksProgGet() + m_mon_blks - 2; }

    BadBlockMgr* m_mon_part = nullptr;
    BadBlockMgr* m_fx41_part = nullptr;
    u32 m_mon_blks = 6;
    u32 m_mon_reserved = 5;
};

