// Scheme "NFC MPF": Generic Multiple Partition with a mark table of its own
// for the engine's scan, and the initial bad blocks filled with zeros.
#pragma once
#include "BBMgr_GenericMPF.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                    u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                    u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                    u32 bb_mark_offset);

    u32 FillBadBlocksWithZeros() override;
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_NFC_ECC_Multiple_Parition() override;

protected:
    u16* m_nfc_bbmark;  // module heap, 64 entries
};

// The scheme's 64-entry mark table (module heap, release with delete[]):
// spare bytes 0 and 53 on an 8-bit bus, spare words 0 and 5 on a 16-bit bus;
// another width stops with 553 raised in file.
u16* NfcMpfMarkTable(FlashProgAPI* api, const char* file, u32 devWidth);
