#include "partition/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

#include <cstdint>
#include <cstring>

#include "EventLog.h"
#include "LM_Phapi.h"
#include "base/SpecialBBMarkBuilder.h"
#include "byte_order.h"
#include "codes/BbtPage.h"
#include "codes/Mx31SpareEcc.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Generic MPF NFC_IMX_ECC & BBT", 0xad, "..\\BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp"};
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX_ECC_BBT";
constexpr const char* kNotEnough = "Not enough blocks in partition %d on DUT%d \n";
constexpr const char* kTooManyBad = "Too many bad (%d) blocks in partition %d on DUT%d";
constexpr u32 kMarkEntries = 64;
constexpr u32 kMarkEnd = kMarkEntries - 1;
constexpr u32 kTablePages = 4;  // page 0 of the last four blocks
// "Bbt0", the version and 0xFF: how a table page, and the image's template, begin.
constexpr u8 kTableSignature[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
constexpr u32 kDataCodeAt = 6, kSpareCodeAt = 9;  // from the header
constexpr u32 kHeaderBytes = 11;
}  // namespace

BB_REGISTER_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, kSchemeInfo)

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                       u32 blk_bad_max, u32 page_size, u32 spare_sz,
                                                       FlashProgAPI* api, u8 dev_width, u32 die_start,
                                                       u32 die_img_start, u32 die_end, u32 die_img_end,
                                                       u32 dev_user_max, u32 bb_mark_offset)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                 dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                 bb_mark_offset, kFile) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::BBMgr_GMPF_NFC_IMX_ECC_BBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                                       u32 blk_bad_max, u32 page_size, u32 spare_sz,
                                                       FlashProgAPI* api, u8 dev_width, u32 die_start,
                                                       u32 die_img_start, u32 die_end, u32 die_img_end,
                                                       u32 dev_user_max, u32 bb_mark_offset, const char* file)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, file,
                         kNotEnough),
      m_file(file) {}

BBMgr_GMPF_NFC_IMX_ECC_BBT::~BBMgr_GMPF_NFC_IMX_ECC_BBT() {
    for (u8*& buf : m_page_buf) {
        if (buf) m_api_p->MemFree(buf);
        buf = nullptr;
    }
    if (m_bb_info) m_api_p->MemFree(m_bb_info);
    m_bb_info = nullptr;
}

void* BBMgr_GMPF_NFC_IMX_ECC_BBT::AllocOrStop(u32 bytes) {
    void* p = m_api_p->MemAlloc(bytes);
    if (!p) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "Malloc is not successful.");
    return p;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::ReadDebugLevel() {
    if (!m_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug)) m_debug = DebugDefault();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::AnnounceBuild() {
    EventLog(m_api_p, "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::TablePageBytes() const {
    // The 24-bit code covers bytes 0 to 511.
    return HeaderAt() + kHeaderBytes > kMx31DataBytes ? HeaderAt() + kHeaderBytes : kMx31DataBytes;
}

const char* BBMgr_GMPF_NFC_IMX_ECC_BBT::PreProgFormat() const {
    return "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ";
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize() {
    AnnounceBuild();
    BadBlockMgr::Initialize();
    // Entries of blocks past the table's room would overwrite its header and codes.
    if (m_dev_blocks > TableCapacity() || m_page_sz_bytes < TablePageBytes()) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad block table does not fit: %u blocks on %u-byte pages", m_dev_blocks,
                      m_page_sz_bytes);
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, msg);
        return;
    }
    for (u8*& buf : m_page_buf)
        if (!buf) buf = static_cast<u8*>(AllocOrStop(m_page_sz_bytes));
    if (!m_bb_info) {
        m_bb_info = static_cast<u8*>(AllocOrStop(m_dev_blocks));
        if (m_bb_info) std::memset(m_bb_info, 0, m_dev_blocks);
    }

    const PartitionSettingNames& names = QmpPartitionNames();
    NameSlots(names);
    m_slots_used = 0;
    for (u32 k = 0; k < kQmpSlots; ++k) {
        SFValueGetPrivate(names.Start(k), &m_part_start[k], __LINE__, m_file);
        SFValueGetPrivate(names.End(k), &m_part_end[k], __LINE__, m_file);
        SFValueGetPrivate(names.Length(k), &m_part_length[k], __LINE__, m_file);
        m_part_size[k] = m_part_end[k] - m_part_start[k] + 1;
        if (SlotChecked(k)) CheckSlot(k);
    }
    for (u32 k = 0; k < kQmpSlots; ++k)
        if (IsPartitionUsed(k)) m_slots_used = k + 1;

    for (u32 b = 0; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    SelectPartitions();
    m_api_p->SectorSelectionUpdate();

    for (u32*& map : m_blk_map)
        if (!map) {
            map = static_cast<u32*>(AllocOrStop(4 * m_dev_blocks));
            if (map) std::memset(map, 0xFF, size_t(4) * m_dev_blocks);
        }
    MarkTableOnce();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckSlot(u32 k) {
    const u32 start = m_part_start[k], end = m_part_end[k];
    const char* error = nullptr;
    // An End at the device's size would put the relocated table past the device.
    if (end >= m_dev_blocks && end != kUnusedPartition) error = "Partition End Address exceeds device size.";
    else if (end < start) error = "Partition Start address exceeds end address.";
    else if (start != kUnusedPartition && m_part_length[k] > m_part_size[k])
        error = "Partition length exceeds partition size.";
    else if (k > 0 && m_part_end[k - 1] >= start && start != kUnusedPartition) error = "Partition overlap.";
    if (error) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, error);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SelectFromStart(u32 k) {
    for (u32 b = m_part_start[k]; b - m_part_start[k] < m_part_length[k] && b < m_dev_blocks; ++b)
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SelectPartitions() {
    for (u32 k = 0; k < m_slots_used; ++k) SelectFromStart(k);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MarkTableOnce() {
    if (m_special_bbmark) return;
    u32 valid = 0, offset = 0, masks = 0;
    m_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    MarkEntries marks{};
    u16 code;
    if (m_dev_width == 8) {
        code = BBMK_AND_LOW;
        marks.Add(m_page_size == 512 ? 5 : 0);
    } else if (m_dev_width == 16) {
        code = BBMK_AND_WORD;
        marks.Add(0);
        if (m_page_size == 256) marks.Add(5);
    } else {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "device data width specified nither 16 nor 8!?");
        return;
    }
    if (valid) {
        marks.Add(offset);
        if (m_dev_width == 16 && masks == 1) code = BBMK_AND_LOW;
        if (m_dev_width == 16 && masks == 2) code = BBMK_AND_HIGH;
    }
    CheckMarkRoom(m_api_p, m_file, kMarkEntries, kMarkEnd, marks);
    m_special_bbmark = static_cast<u16*>(AllocOrStop(2 * kMarkEntries));
    if (m_special_bbmark) LayMarkTable(m_api_p, m_file, m_special_bbmark, kMarkEntries, kMarkEnd, marks, code);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log > m_dev_blocks - 1) {
        m_api_p->ErrorThrow(ERR_CONFIG, __LINE__, m_file, "Wrong Block # Passed In");
        return;
    }
    TranslateByMaps(m_blk_map, m_dev_blocks, log, phys);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::IsListed(int dut, u32 block) const {
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    for (u32 k = 0; k < list.count; ++k)
        if (list[k] == block) return true;
    return false;
}

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::ProgrammedFromImage(u32 block) const {
    const u32 j = m_slots_used - 1;
    return block >= m_part_start[j] && block - m_part_start[j] < m_part_length[j];
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks() {
    ReadDebugLevel();
    const PartitionContext ctx = Context();
    const QmpPartitionTable t = Table();
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        u32* map = m_blk_map[i];
        if (!map) continue;
        const ListedBadBlocks list = SocketBadBlocks(*this, i);
        for (u32 b = 0; b < m_dev_blocks; ++b) map[b] = b;
        std::memset(m_part_bad[i], 0, sizeof m_part_bad[i]);
        bool rejected = false;
        for (u32 j = 0; j < m_slots_used; ++j) {
            if (!t.IsUsed(j)) continue;
            result |= CountPartitionBad(ctx, t, j, i, list, m_part_bad[i], kNotEnough);
            rejected |= m_part_bad[i][j] > t.size[j] - t.length[j];
            if (j < SkipMappedSlots()) {
                if (!WalkPartitionSlot(ctx, t, j, list, map)) return result;
            } else if (RelocatesLastSlot()) {
                result |= RelocateTableBlock(i, j, rejected);
            }
        }
    }
    return result;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::RelocateTableBlock(int i, u32 j, bool rejected) {
    const u32 start = m_part_start[j], end = m_part_end[j], last = m_dev_blocks - 1;
    u32* map = m_blk_map[i];
    if (end <= start) {
        EventLog(m_api_p, kTooManyBad, int(m_part_bad[i][j]), int(j), int(SocketNumChange(i + 1)));
        return m_api_p->DutFail(READ, u8(1u << i), m_part_bad[i][j], 0x4444) == 0 ? 1 : 0;
    }
    if (end >= m_dev_blocks) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, m_file, "assert failed: endPart<m_dev_blocks");
        return 0;
    }
    // The other blocks stay on themselves; a bad one there gets no data.
    const ListedBadBlocks list = SocketBadBlocks(*this, i);
    for (u32 k = 0; k < list.count; ++k)
        if (list[k] >= start && list[k] <= end) map[list[k]] = kNoBlock;
    // Down from End past every listed block, wherever the list holds it.
    std::int64_t candidate = end;
    while (candidate >= std::int64_t(start) && IsListed(i, u32(candidate))) --candidate;
    if (candidate < std::int64_t(start)) return rejected ? 0 : RejectWithoutRoom(i, j);
    map[last] = u32(candidate);
    if (candidate != last)
        EventLog(m_api_p, "Mapped socket: %d  BB/PP-table blocks to: %d ", int(SocketNumChange(i + 1)),
                 int(candidate));
    // The table must not land on a block the image programs too.
    if (candidate != last && ProgrammedFromImage(u32(candidate))) return rejected ? 0 : RejectWithoutRoom(i, j);
    return 0;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::RejectWithoutRoom(int i, u32 j) {
    m_blk_map[i][m_dev_blocks - 1] = kNoBlock;
    EventLog(m_api_p, kTooManyBad, int(m_part_bad[i][j]), int(j), int(SocketNumChange(i + 1)));
    return m_api_p->DutFail(READ, u8(1u << i), m_part_bad[i][j], 0x4444) == 0 ? 1 : 0;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BadBlocksReadNotify() {
    if (const u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    const u32 result = MapBlocks();
    if (PrintsAfterMapping()) {
        const u32 active = theLM_Phapi.ActiveDUTMaskGet();
        for (int n = 3; n >= 0; --n)
            if (active & (1u << n))
                for (u32 k = 0; k < m_slots_used; ++k) PrintPartitionTable(n, k);
        for (int n = 3; n >= 0; --n)
            if (active & (1u << n)) PrintMappedBlocks(n);
    }
    return result;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintPartitionTable(int n, u32 k) {
    if (k == 0) m_api_p->EvtLogWrite("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(k)) return;
    EventLog(m_api_p, "%3X %1X %4d %4d %4d %4d", unsigned(SocketNumChange(n + 1)), unsigned(k),
             int(m_part_start[k]), int(m_part_end[k]), int(m_part_length[k]), int(m_part_bad[n][k]));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PrintMappedBlocks(int n) {
    if (!m_blk_map[n]) return;
    const ListedBadBlocks list = SocketBadBlocks(*this, n);
    for (u32 k = 0; k < list.count; ++k) {
        const u32 b = list[k];
        EventLog(m_api_p, "SKT:%d, Blocks mapped %d --> %d", int(SocketNumChange(n + 1)), int(b),
                 int(b < m_dev_blocks ? m_blk_map[n][b] : kNoBlock));
    }
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                            ImagePageInfo& info) {
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_IMAGE;
    if (IsTablePage(blk, page)) BuildTablePages(blk, page, mode, data);
    WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
    return 0;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildTablePages(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    const u8* image = data[0];
    if (!image || std::memcmp(image, kTableSignature, sizeof kTableSignature) != 0) {
        EventLog(m_api_p, "BB-TABLE not found in image.bin - %d", int(page));
        m_api_p->ErrorThrow(ERR_CONFIG, __LINE__, m_file, "Bbt0 Signature not found in image.bin");
        return;
    }
    const u32 h = HeaderAt();
    for (int i = 0; i < 4; ++i) {
        u8* buf = m_page_buf[i];
        std::memcpy(buf, image, m_page_sz_bytes);
        std::memset(buf, 0xFF, h);
        std::memcpy(buf + h, kTableSignature, sizeof kTableSignature);
        const ListedBadBlocks list = SocketBadBlocks(*this, i);
        for (u32 k = 0; k < list.count; ++k)
            if (list[k] < m_dev_blocks) BbtPage::MarkBad(buf, list[k]);
        if (m_dev_word_size == 2) SwapEndianBuff(buf, m_page_sz_bytes);
        const u32 code = make_ecc_512byte(buf);
        buf[h + kDataCodeAt] = u8(code);
        buf[h + kDataCodeAt + 1] = u8(code >> 8);
        buf[h + kDataCodeAt + 2] = u8(code >> 16);
        store_le16(buf + h + kSpareCodeAt, make_ecc_3byte(buf + h));
        data[i] = buf;
    }
    mode = DATA_MODE_BUFFERS;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::GetNumBlocksPreProg() { return 1; }

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(u32, u32* blk) {
    const u32 last = m_dev_blocks - 1;
    BlockNumTranslate(last, blk);
    EventLog(m_api_p, PreProgFormat(), int(last));
    return int(last);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_QueryStyle() { return BBMARK_TABLE; }
u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableGetNumPages() { return kTablePages; }

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_InitialHandleBBMark() {
    m_last_table_index = -1;
    if (m_bb_info) std::memset(m_bb_info, 0, m_dev_blocks);
    // Every scan judges the devices now in the sockets.
    for (u32& b : m_table_block) b = 0;
    return 1;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableQueryPage(int n, int& blk, int& page) {
    if (n < 0 || u32(n) >= kTablePages) return 0;
    blk = int(m_dev_blocks - kTablePages + u32(n));
    page = 0;
    return 1;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SearchLine(int idx) {
    if (idx == 0)
        EventLog(m_api_p, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", idx, unsigned(m_page_size));
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::SelectTableBlock(bool selected) {
    const u32 last = m_dev_blocks - 1;
    m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, last, selected ? 1 : 0);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, last, selected ? 1 : 0);
    m_api_p->SectorSelectionUpdate();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OwnBlockMarked(int i, u32 block, int idx) {
    if (m_debug == 0) return;
    const bool enable = m_debug >= 2;
    EventLog(m_api_p, "BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
             int(SocketNumChange(i + 1)), int(block), idx, enable ? "Enabling" : "Disabling");
    SelectTableBlock(enable);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Flexmemcpy(u8* dst, const u8* src, u32 n, u8 width) {
    if (width != 8 && width != 16) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, m_file, "Flexmemcpy Error\n");
        return;
    }
    BBTable_Flexmemcpy(dst, src, n, width);
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_TableAnalyzeResult(int idx, u16** pages) {
    ReadDebugLevel();
    SearchLine(idx);
    if (idx < 0 || u32(idx) >= kTablePages) return 0;
    const u32 block = m_dev_blocks - kTablePages + u32(idx);
    const u32 h = HeaderAt();
    const u32 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        u8* buf = m_page_buf[i];
        if (!(active & (1u << i)) || !buf || !pages[i]) continue;
        // The engine's buffer holds the words read as big-endian bytes.
        Flexmemcpy(buf, reinterpret_cast<const u8*>(pages[i]), m_page_size + m_spare_sz, u8(m_dev_width));
        BBMgr_SwapEndian(buf, 0, nullptr, 0);
        PageReadLine(i, idx, buf);
        if (std::memcmp(buf + h, kTableSignature, sizeof kTableSignature) != 0) continue;
        if (SignatureLineWanted())
            EventLog(m_api_p, "BB-Signature found in device: %d  block: %d  index: %d", int(SocketNumChange(i + 1)),
                     int(block), idx);
        for (u32 j = 0; j < m_mainarea_sz_bytes && j < m_dev_blocks / 4; ++j) {
            const u8 entries = buf[EntryAt(j)];
            if (entries == 0xFF) continue;
            for (u32 k = 0; k < 4; ++k) {
                if ((entries >> (2 * k)) & 3) continue;  // only 00 names a bad block
                const u32 b = 4 * j + k;
                if (b != block) m_bb_info[b] |= u8(1u << i);
                else OwnBlockMarked(i, b, idx);
            }
        }
        m_table_block[i] = block;
        m_last_table_index = idx;
    }
    return 1;
}

u32 BBMgr_GMPF_NFC_IMX_ECC_BBT::BB_GetBadBlockInfo(u8* info) {
    if (!info || m_last_table_index < 0 || !m_bb_info) return 0;
    const u32 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || m_table_block[i] != 0) continue;
        EventLog(m_api_p, "Fresh and Reprogram devices are mixed %x", unsigned(m_last_table_index));
        m_api_p->DutFail(READ, u8(1u << i), 0x4242, 1);
    }
    std::memcpy(info, m_bb_info, m_dev_blocks);
    return 1;
}
