// Scheme "Stavrel NAND": the image at its own block numbers, each bad block
// of the data area replaced from a reserved area at the device end, and per
// socket five table blocks on the last good blocks: an NFI block, two copies
// of a two-bit bad block table (BBT0, BBT1) and two copies of a bad block
// map (BBM0, BBM1) giving each replaced block its replacement. Each table
// page carries a 3-byte code per 512 bytes, and page 0 of each table block
// a four-byte marker.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "BadBlockMgr.h"
#include "base/SpecialBBMarkBuilder.h"
#include "byte_order.h"
#include "codes/BbtPage.h"
#include "codes/MtkPageEcc.h"
#include "codes/SwapEndianBuff.h"
#include "console.h"
#include "reserved_area/ListedReplacement.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Stavrel NAND", 0xae, "..\\BBMgr_Stavrel_NAND.cpp"};
constexpr const char* kFile = "BBMgr_Stavrel_NAND";

constexpr u32 kTableBlocks = 5;  // NFI, BBT0, BBT1, BBM0, BBM1
constexpr u32 kMaxDeviceBlocks = 8192;
constexpr u32 kMarkEntries = 64;
constexpr u32 kSectorBytes = 512;
constexpr u32 kCodeBytes = 3;
constexpr u32 kCodesAt = 40;  // spare byte of the first sector's code
constexpr u32 kMaxSectors = 32;
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kMarkerLen = 4;
// In table block order (logical I-X-5 .. I-X-1), each stored as it stands.
constexpr char kMarkers[kTableBlocks][kMarkerLen + 1] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
}  // namespace

class BBMgr_Stavrel_NAND : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Stavrel_NAND() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, UsableBlocks()); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_bb_mark_table; }

    virtual void MapTableGenerate();
    virtual u32 FindReplacement(u32 blk, u32 index, int dut);
    virtual void UPDATE_BBT(u32 blk, u8* bbt);
    virtual void UPDATE_BBM(u32 blk, u8* bbm, u32 repl);
    virtual void InsertTableMarker(u32 blk, u8* page);

    // The 3-byte code of a 512-byte sector, its bytes taken pair-exchanged
    // when bytesPerWord is 2.
    static void ECC_Hamming_3BYTE(const u8* data, u8* ecc, u32 bytesPerWord);

private:
    u32 UsableBlocks() const { return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0; }
    // First logical table block (NFI), I - X - 5; the data area lies below it.
    u32 TableStart() const { return m_img_blocks - m_blk_bad_max - kTableBlocks; }
    // First block of the reserved area, D - X - 5.
    u32 ReserveStart() const { return m_dev_blocks - m_blk_bad_max - kTableBlocks; }
    // The table block index 0..4 of a logical block, -1 for another block.
    int TableIndex(u32 log) const;
    bool Listed(int dut, u32 blk) const;
    void PutSectorCodes(u8* page) const;

    u8* m_blank_page = nullptr;
    u32 m_bbt_page_cnt = 0;
    u16 m_marker_len = kMarkerLen;
    u32 m_last_user_blk = 0;
    u32 m_bbm_page_cnt = 0;
    std::unique_ptr<u8[]> m_bbt_table[4];
    std::unique_ptr<u8[]> m_bbm_table[4];
    u16* m_bb_mark_table = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_Stavrel_NAND, kSchemeInfo)

BBMgr_Stavrel_NAND::~BBMgr_Stavrel_NAND() {
    port::dbgprintf("BBMgr_Stavrel_NAND: dtor\n");
    delete[] m_blank_page;
    m_blank_page = nullptr;
    for (int i = 0; i < 4; ++i) {
        m_bbt_table[i].reset();
        m_bbm_table[i].reset();
    }
    // The mark table came from the host heap: it goes back there.
    if (m_bb_mark_table) m_api_p->MemFree(m_bb_mark_table);
    m_bb_mark_table = nullptr;
}

void BBMgr_Stavrel_NAND::Initialize() {
    BadBlockMgr::Initialize();
    const u32 D = m_dev_blocks, M = m_mainarea_sz_bytes, P = m_page_sz_bytes;
    m_bbt_page_cnt = M ? (D + 4 * M - 1) / (4 * M) : 0;
    m_last_user_blk = D - m_blk_bad_max - 1;
    // Two bytes per block; the extra page of a main area above 512 words
    // only while the quotient is below 1024. Never fewer pages than the map
    // entries need, so no entry lies past the buffer.
    u32 pages = M ? (2 * D) / M : 0;
    if (m_page_size > 512 && pages < 1024) ++pages;
    const u32 needed = M ? (2 * D + M - 1) / M : 0;
    m_bbm_page_cnt = std::max(pages, needed);

    if (!m_blank_page) {
        m_blank_page = new (std::nothrow) u8[P];
        if (!m_blank_page) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate Blank Page memory");
            return;
        }
    }
    std::memset(m_blank_page, 0xFF, P);
    for (int i = 0; i < 4; ++i) {
        m_bbm_table[i].reset(new (std::nothrow) u8[size_t(m_bbm_page_cnt) * P]);
        if (!m_bbm_table[i]) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate BBM table memory");
            return;
        }
        m_bbt_table[i].reset(new (std::nothrow) u8[size_t(m_bbt_page_cnt) * P]);
        if (!m_bbt_table[i]) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Unable to allocate BBT table memory");
            return;
        }
    }
    if (m_img_blocks > D) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
        return;
    }
    // The table blocks stand below the image's last X blocks: a smaller
    // image would wrap their numbers.
    if (u64{m_img_blocks} < u64{m_blk_bad_max} + kTableBlocks) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Image blks too few for the table blocks");
        return;
    }
    if (!m_bb_mark_table)
        m_bb_mark_table = BuildSettingsMarkTable(m_api_p, kFile, kMarkEntries, m_dev_width, m_page_size);
}

u32 BBMgr_Stavrel_NAND::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result == 0) {
        const u32 first = TableStart();
        for (u32 b = first; b < first + kTableBlocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
        for (u32 b = UsableBlocks(); b < m_dev_blocks; ++b) {
            m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, b, 1);
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
        }
        MapTableGenerate();
    }
    m_api_p->SectorSelectionUpdate();
    return result;
}

void BBMgr_Stavrel_NAND::MapTableGenerate() {
    if (m_dev_blocks > kMaxDeviceBlocks) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "BBM table is larger than one block");
        return;
    }
    const u32 P = m_page_sz_bytes;
    for (int i = 0; i < 4; ++i) {
        u8* bbt = m_bbt_table[i].get();
        u8* bbm = m_bbm_table[i].get();
        std::memset(bbm, 0xFF, size_t(m_bbm_page_cnt) * P);
        std::memset(bbt, 0xFF, size_t(m_bbt_page_cnt) * P);
        BadBlkTable* list = m_bad_blk_list[i];
        for (u32 j = 0; j < m_bad_blk_listed[i]; ++j) {
            const u32 b = list[j].bad_blk;
            UPDATE_BBT(b, bbt);
            if (u64{b} + kTableBlocks + 1 + m_blk_bad_max <= m_dev_blocks) {  // b <= D-X-6
                const u32 r = FindReplacement(b, j, i);
                list[j].repl_blk = r;
                UPDATE_BBM(b, bbm, r);
            }
        }
    }
}

bool BBMgr_Stavrel_NAND::Listed(int dut, u32 blk) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j)
        if (list[j].bad_blk == blk) return true;
    return false;
}

u32 BBMgr_Stavrel_NAND::FindReplacement(u32, u32 index, int dut) {
    u32 good = 0;
    for (u32 c = ReserveStart(); c < m_dev_blocks; ++c)
        if (!Listed(dut, c) && good++ == index) return c;
    return kNoBlock;
}

void BBMgr_Stavrel_NAND::UPDATE_BBT(u32 blk, u8* bbt) {
    const u32 M = m_mainarea_sz_bytes;
    const u32 page = blk / (4 * M);
    if (page >= m_bbt_page_cnt) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Bad BBT table");
        return;
    }
    u32 index, value;
    ParseBlockNum(blk, index, value);
    index %= M;
    // Built in 16-bit words on a 16-bit bus: the byte pair is exchanged.
    if (m_dev_word_size == 2) index ^= 1;
    bbt[size_t(page) * m_page_sz_bytes + index] &= u8(value);
}

void BBMgr_Stavrel_NAND::UPDATE_BBM(u32 blk, u8* bbm, u32 repl) {
    const u32 M = m_mainarea_sz_bytes;
    const u16 entry = u16(repl - ReserveStart());
    u8* at = bbm + size_t(blk / (M / 2)) * m_page_sz_bytes + (2 * blk) % M;
    // One 16-bit word on a 16-bit bus (high byte first in the buffer).
    if (m_dev_word_size == 2)
        store_be16(at, entry);
    else
        store_le16(at, entry);
}

void BBMgr_Stavrel_NAND::InsertTableMarker(u32 blk, u8* page) {
    const int k = TableIndex(blk);
    if (k < 0) return;
    std::memcpy(page + m_page_sz_bytes - m_marker_len, kMarkers[k], m_marker_len);
    page[m_mainarea_sz_bytes + 1] = 0x00;
}

void BBMgr_Stavrel_NAND::ECC_Hamming_3BYTE(const u8* data, u8* ecc, u32 bytesPerWord) {
    const u8* sector = data;
    u8 swapped[kSectorBytes];
    if (bytesPerWord == 2) {
        std::memcpy(swapped, data, kSectorBytes);
        SwapEndianBuff(swapped, kSectorBytes);
        sector = swapped;
    }
    const MtkParities p = MtkBlockParities(sector, kSectorBytes);
    ecc[0] = u8(p.even);
    ecc[1] = u8(p.odd);
    ecc[2] = u8((p.odd >> 8 & 0xF) << 4 | (p.even >> 8 & 0xF));
}

void BBMgr_Stavrel_NAND::PutSectorCodes(u8* page) const {
    const u32 sectors = std::min(m_mainarea_sz_bytes / kSectorBytes, kMaxSectors);
    u8 codes[kMaxSectors * kCodeBytes];
    for (u32 s = 0; s < sectors; ++s)
        ECC_Hamming_3BYTE(page + s * kSectorBytes, codes + s * kCodeBytes, m_dev_word_size);
    u32 bytes = sectors * kCodeBytes;
    // On a 16-bit bus the codes go out with each byte pair exchanged; an odd
    // last byte pairs with the spare byte after it.
    if (m_dev_word_size == 2) {
        if (bytes & 1) {
            const u32 at = kCodesAt + bytes;
            codes[bytes] = at < m_spare_sz_bytes ? page[m_mainarea_sz_bytes + at] : 0xFF;
            ++bytes;
        }
        SwapEndianBuff(codes, bytes);
    }
    // Only the codes the spare holds are written.
    const u32 room = m_spare_sz_bytes > kCodesAt ? m_spare_sz_bytes - kCodesAt : 0;
    std::memcpy(page + m_mainarea_sz_bytes + kCodesAt, codes, std::min(bytes, room));
}

int BBMgr_Stavrel_NAND::TableIndex(u32 log) const {
    const u32 first = TableStart();
    return log >= first && log < first + kTableBlocks ? int(log - first) : -1;
}

void BBMgr_Stavrel_NAND::BlockNumTranslate(u32 log, u32 phys[4]) {
    const int k = TableIndex(log);
    for (int i = 0; i < 4; ++i) {
        if (log < TableStart()) {
            phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], log, log);
            continue;
        }
        // Blocks of the image above the tables have no place in the layout.
        phys[i] = kNoBlock;
        if (k < 0) continue;
        // The (k+1)-th good block counting down from the last.
        int left = k;
        for (u32 b = m_dev_blocks; b-- > 0;)
            if (!Listed(i, b) && left-- == 0) {
                phys[i] = b;
                break;
            }
    }
}

u32 BBMgr_Stavrel_NAND::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const int k = TableIndex(blk);
    if (k < 0) {
        ImagePageDataGet(blk, page, mode, data, info, kFile);
        if (blk >= TableStart()) {
            for (int i = 0; i < 4; ++i) data[i] = nullptr;
            mode = DATA_MODE_BUFFERS;
        }
        return 0;
    }
    const bool bbt = k < 3;
    const u32 pages = bbt ? m_bbt_page_cnt : m_bbm_page_cnt;
    for (int i = 0; i < 4; ++i) {
        if (page >= pages) {
            data[i] = m_blank_page;
            continue;
        }
        u8* p = (bbt ? m_bbt_table[i] : m_bbm_table[i]).get() + size_t(page) * m_page_sz_bytes;
        PutSectorCodes(p);
        if (page == 0) InsertTableMarker(blk, p);
        data[i] = p;
    }
    mode = DATA_MODE_BUFFERS;
    return 0;
}
