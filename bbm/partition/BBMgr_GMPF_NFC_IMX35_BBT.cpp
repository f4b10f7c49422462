#include "partition/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include <cstring>

#include "EventLog.h"
#include "LM_Phapi.h"
#include "codes/BbtPage.h"
#include "codes/RsEcc9.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Generic MPF NFC BBT ECC", 0xdc, "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp"};
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX35_BBT";

// Two sectors of 512 entry bytes, 7 covered spare bytes and 9 code bytes.
constexpr u32 kSector = kRsEcc9SectorBytes;
constexpr u32 kEntryBytes = 512;
constexpr u32 kSectorBlocks = 4 * kEntryBytes;
constexpr u32 kTableBytes = 2 * kSector;
constexpr u32 kCodeAt = kRsEcc9CoveredBytes;
// The codes of sector 0 of an empty table (all entries 11): with "Bbt0" and with "1tbB".
constexpr u8 kEmptyMainEcc[kRsEcc9Bytes] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
constexpr u8 kEmptyMirrorEcc[kRsEcc9Bytes] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX35_BBT, kSchemeInfo)

BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                   u32 blk_bad_max, u32 page_size, u32 spare_sz, FlashProgAPI* api,
                                                   u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                                                   u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                 dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                 bb_mark_offset, kFile) {}

int BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(unsigned char* buffer, unsigned char* ecc, int offset) {
    unsigned int r[8];
    RsEcc9Parity(buffer + offset, r);
    // The unit's packer stores at sector byte 519 on: pack into a sector of our own.
    u8 sector[kSector];
    calc_spare(4, r, sector);
    std::memcpy(ecc, sector + kCodeAt, kRsEcc9Bytes);
    return 0;
}

void BBMgr_GMPF_NFC_IMX35_BBT::AnnounceBuild() {
    u32 enabled = 0;
    SFValueGetPrivate("BBT Enabled", &enabled, __LINE__, kFile);
    m_bbt_enabled = enabled != 0 ? 1 : 0;
    ReadDebugLevel();
    EventLog(m_api_p, "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__, __TIME__,
             int(enabled), int(m_debug));
}

void BBMgr_GMPF_NFC_IMX35_BBT::SelectPartitions() {
    for (u32 k = 0; k < SkipMappedSlots(); ++k) SelectFromStart(k);
    if (m_bbt_enabled || m_slots_used == 0) return;
    // The last partition's data ends at its End: the table blocks are its top blocks.
    const u32 j = m_slots_used - 1;
    for (u32 n = 0; n < m_part_length[j] && n <= m_part_end[j]; ++n)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_part_end[j] - n, 1);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::ProgrammedFromImage(u32 block) const {
    const u32 j = m_slots_used - 1;
    return block <= m_part_end[j] && u64(block) + m_part_length[j] > m_part_end[j];
}

u32 BBMgr_GMPF_NFC_IMX35_BBT::TableCapacity() const { return 2 * kSectorBlocks; }
u32 BBMgr_GMPF_NFC_IMX35_BBT::TablePageBytes() const { return kTableBytes; }
u32 BBMgr_GMPF_NFC_IMX35_BBT::HeaderAt() const { return kEntryBytes; }
u32 BBMgr_GMPF_NFC_IMX35_BBT::EntryAt(u32 j) const { return j < kEntryBytes ? j : j + (kSector - kEntryBytes); }

bool BBMgr_GMPF_NFC_IMX35_BBT::IsTablePage(u32 blk, u32 page) const {
    return page == 0 && (blk == m_dev_blocks - 1 || blk == m_dev_blocks - 2);
}

void BBMgr_GMPF_NFC_IMX35_BBT::EccLine(const char* label, const u8* e) {
    EventLog(m_api_p, "%s %X %X %X %X %X %X %X %X %X", label, e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
}

void BBMgr_GMPF_NFC_IMX35_BBT::BuildTablePages(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    if (m_debug)
        EventLog(m_api_p, "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", int(blk), int(page), int(m_page_sz_bytes),
                 unsigned(m_bbt_enabled));
    if (m_bbt_enabled) return;
    const u32 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        std::memset(m_page_buf[i], 0xFF, m_page_sz_bytes);
        if ((active & (1u << i)) && !BuildTablePage(i, blk, m_page_buf[i])) return;
        data[i] = m_page_buf[i];
    }
    mode = DATA_MODE_BUFFERS;
    if (m_debug)
        EventLog(m_api_p, "Added BB-TABLE in image.bin %d %d %x %x", int(blk), int(page), data[0][kEntryBytes],
                 data[0][kEntryBytes + 1]);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::BuildTablePage(int i, u32 blk, u8* buf) {
    const bool mirror = blk != m_dev_blocks - 1;
    const u8* stored = mirror ? kEmptyMirrorEcc : kEmptyMainEcc;
    // The empty table's spare, then the encoder proven against its stored code.
    BbtPage::PutPattern(buf + kEntryBytes, mirror, true);
    std::memcpy(buf + kCodeAt, stored, kRsEcc9Bytes);
    u8 ecc[kRsEcc9Bytes];
    ComputeNFC_ECC_IMX35(buf, ecc, 0);
    if (m_debug) EccLine("ecc-SanityChk", ecc);
    for (u32 m = 0; m < kRsEcc9Bytes; ++m) {
        if (ecc[m] == stored[m]) continue;
        EventLog(m_api_p, "BB-TABLE ECC Calculation Error! %X %X %X ", unsigned(m), unsigned(stored[m]),
                 unsigned(ecc[m]));
        m_api_p->ErrorThrow(ERR_CONFIG, __LINE__, kFile, "Bbt0 Signature has wrong ECC value.");
        return false;
    }

    const ListedBadBlocks list = SocketBadBlocks(*this, i);
    for (u32 k = 0; k < list.count; ++k) {
        const u32 b = list[k];
        if (b >= m_dev_blocks) continue;
        const u32 sector = b < kSectorBlocks ? 0 : kSector;
        BbtPage::MarkBad(buf + sector, b % kSectorBlocks);
        const u32 at = sector + (b % kSectorBlocks) / 4;
        if (m_debug > 1)
            EventLog(m_api_p, "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", unsigned(SocketNumChange(i + 1)),
                     unsigned(m_dev_blocks - blk), int(b), unsigned(at), unsigned(buf[at]), unsigned(b % 4));
    }
    if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);

    ComputeNFC_ECC_IMX35(buf, ecc, 0);
    std::memcpy(buf + kCodeAt, ecc, kRsEcc9Bytes);
    if (m_debug > 1) EccLine("ecc-tbl0Check", ecc);
    ComputeNFC_ECC_IMX35(buf, ecc, int(kSector));
    std::memcpy(buf + kSector + kCodeAt, ecc, kRsEcc9Bytes);
    if (m_debug) EccLine("ecc-tbl1Check", ecc);
    return true;
}

void BBMgr_GMPF_NFC_IMX35_BBT::SearchLine(int idx) {
    if ((m_debug != 0 && idx == 0) || (m_debug > 2 && idx < 10))
        EventLog(m_api_p, "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", idx,
                 unsigned(m_dev_blocks - 4 + u32(idx)), unsigned(m_page_size));
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageReadLine(int i, int idx, const u8* page) {
    if (m_debug <= 1) return;
    EventLog(m_api_p, "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", i,
             unsigned(m_dev_blocks - 4 + u32(idx)), idx, unsigned(m_page_size),
             unsigned(theLM_Phapi.ActiveDUTMaskGet()), unsigned(i), unsigned(page[kEntryBytes]),
             unsigned(page[kEntryBytes + 1]));
}

void BBMgr_GMPF_NFC_IMX35_BBT::OwnBlockMarked(int i, u32 block, int idx) {
    if (m_debug == 0) return;
    EventLog(m_api_p, "BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
             int(SocketNumChange(i + 1)), int(block), idx);
    SelectTableBlock(true);
}
