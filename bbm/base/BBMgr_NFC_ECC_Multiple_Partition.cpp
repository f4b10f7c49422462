#include "BBMgr_NFC_ECC_Multiple_Partition.h"

#include <memory>

#include "SpecialBBMarkBuilder.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"NFC MPF", 0x81, "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp"};
constexpr const char* kFile = "BBMgr_NFC_ECC_Multiple_Partition";
constexpr u32 kMarkEntries = 64;
}  // namespace

u16* NfcMpfMarkTable(FlashProgAPI* api, const char* file, u32 devWidth) {
    const u16 code = MarkAndCode(api, file, devWidth);
    auto table = std::make_unique<u16[]>(kMarkEntries);
    if (devWidth == 8)
        LayMarkTable(api, file, table.get(), kMarkEntries, 54, {0, 53}, code);
    else
        LayMarkTable(api, file, table.get(), kMarkEntries, 6, {0, 5}, code);
    return table.release();
}

BB_REGISTER_SCHEME(BBMgr_NFC_ECC_Multiple_Parition, kSchemeInfo)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                                 u32 blk_bad_max, u32 page_size, u32 spare_sz,
                                                                 FlashProgAPI* api, u8 dev_width, u32 die_start,
                                                                 u32 die_img_start, u32 die_end, u32 die_img_end,
                                                                 u32 dev_user_max, u32 bb_mark_offset)
    : BBMgr_GenericMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_nfc_bbmark(NfcMpfMarkTable(api, kFile, dev_width)) {}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() { delete[] m_nfc_bbmark; }

u32 BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() { return 1; }
u32 BBMgr_NFC_ECC_Multiple_Parition::HasSpecialBBmark() { return 1; }
u16* BBMgr_NFC_ECC_Multiple_Parition::GetSpecialBBmark() { return m_nfc_bbmark; }
