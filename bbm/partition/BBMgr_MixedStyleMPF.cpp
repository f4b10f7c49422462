// Scheme "Mixed style Multiple Partition": up to 16 partitions from the job
// settings, each with its own bad block style: none, skip upward from its
// Start, skip downward from its End with an on-flash table, or no skip with
// a table. A table partition carries in the first pages of each of its blocks
// a per-socket table of two bits per device block, in 528-byte sectors with
// a Reed-Solomon code over GF(2^10); at power-up the tables can be read back
// in place of the factory marks. A NO PADDING partition occupies only its
// Length in the image, so the partitions above it move down in the file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "BadBlockMgr.h"
#include "base/MpfPartitionMap.h"
#include "base/QmpPartitionTable.h"
#include "codes/RsEcc10.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Mixed style Multiple Partition", 0x9c, "..\\BBMgr_MixedStyleMPF.cpp"};
constexpr const char* kFile = "BBMgr_MixedStyleMPF";

enum PartitionStyle : u32 { kStyleNone = 0, kStyleSkip = 1, kStyleMapSkip = 2, kStyleMapNone = 3 };

constexpr u32 kNotSet = 0xFFFFFFFF;
constexpr u32 kSectorBytes = 528;
constexpr u32 kSectorMainBytes = 512;
constexpr u32 kBlocksPerSector = 4 * kSectorMainBytes;  // two bits per block
constexpr u32 kPatternAt = 514;                          // sector 0, spare bytes 2 to 5
constexpr u32 kEccAt = 518;                              // spare bytes 6 to 15 of a sector
constexpr u32 kMarkerAt = kSectorBytes + kSectorMainBytes;  // sector 1, spare byte 0
constexpr u8 kMarker = 0x01;
constexpr char kMainTable[] = "Bbt0";  // written in the device's last block
constexpr char kMirrorTable[] = "1tbB";
constexpr u32 kPatternBytes = 4;
constexpr u8 kNoPaddingBit = 0x80;
constexpr u8 kAttributeStyleBits = 0x7F;

// "QMP Partition <n> Start" ... "QMP Partition <n> Attribute".
const PartitionSettingNames& SettingNames() {
    static const PartitionSettingNames names("QMP Partition ", 1, kQmpSlots,
                                             {"Start", "End", "Length", "Style", "maxBB", "Attribute"});
    return names;
}
enum SettingField : u32 { kFieldStart, kFieldEnd, kFieldLength, kFieldStyle, kFieldMaxBB, kFieldAttribute };
}  // namespace

class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    BBMgr_MixedStyleMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                        u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                      die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }

    ~BBMgr_MixedStyleMPF() override {
        port::dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
        for (u8*& buf : m_page_buf) Free(buf);
        Free(m_BadBlockInfo_p);
        Free(m_bbmap_page);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // Reads land in the window as they are: no exchange, no table.
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override {
        return BadBlockMgr::PageDataGetRead(blk, page, dst, info);
    }
    u32 BadBlocksReadNotify() override;
    u32 BBMDisturbBlankCheck() override;
    u32 BB_QueryStyle() override { return HasUsedStyle(kStyleMapSkip, kStyleMapNone) ? BBMARK_TABLE : BBMARK_DEFAULT; }
    u32 BB_InitialHandleBBMark() override;
    u32 BB_TableQueryPage(int idx, int& blk, int& page) override;
    u32 BB_TableAnalyzeResult(int idx, u16** pages) override;
    u32 BB_TableGetNumPages() override { return m_BBTablepages; }
    u32 BB_GetBadBlockInfo(u8* info) override;

    // Downward skip for a partition that ends at top: block a goes to the
    // a-th good block counted down from top.
    virtual void Skip_Rev(u32 a, u32 phys[4], u32 top);

    // The used slot that holds image block b, or kQmpSlots.
    u32 FindPartition(u32 b) const;
    bool IsPartitionUsed(u32 k) const {
        return m_start[k] != kUnusedPartition && m_length[k] != 0 && m_length[k] != kNotSet;
    }

private:
    void Free(u8*& p) {
        if (p) m_api_p->MemFree(p);
        p = nullptr;
    }
    void ReadPartitionSettings(u32 k);
    void ApplyNoPadding();
    void LogPartitions();
    void SelectImageBlocks();
    bool HasUsedStyle(u32 a, u32 b) const {
        for (u32 k = 0; k < kQmpSlots; ++k)
            if (IsPartitionUsed(k) && (m_style[k] == a || m_style[k] == b)) return true;
        return false;
    }
    // The first used slot with a table (style 2 or 3), or kQmpSlots.
    u32 TablePartition() const {
        for (u32 k = 0; k < kQmpSlots; ++k)
            if (IsPartitionUsed(k) && (m_style[k] == kStyleMapSkip || m_style[k] == kStyleMapNone)) return k;
        return kQmpSlots;
    }
    // Nominal device block of image block b in slot k.
    u64 Nominal(u32 k, u32 b) const { return u64{b} + u32(m_start[k] - m_datafile_start[k]); }
    bool BBMapExchanged() const {
        if (m_bbmap_block < 0) return false;
        const u32* op = m_api_p->CurOpInfoGet();
        return op && (op[0] == HOST_OP_PROGRAM || op[0] == HOST_OP_VERIFY);
    }
    bool IsTablePage(u32 page) const { return u64{4} * page * m_mainarea_sz_bytes < m_dev_blocks; }
    u64 SectorFirstBlock(u32 page, u32 s) const { return u64{4} * page * m_mainarea_sz_bytes + u64{kBlocksPerSector} * s; }
    u32 Sectors() const { return m_page_sz_bytes / kSectorBytes; }
    void TablePageBuild(int dut, u32 page, u64 nominal, u8* buf);
    void TablePageRead(int dut, u32 page, u8* buf);

    u32 m_datafile_start[kQmpSlots] = {};
    u32 m_start[kQmpSlots] = {};
    u32 m_end[kQmpSlots] = {};
    u32 m_length[kQmpSlots] = {};
    u32 m_style[kQmpSlots] = {};
    u32 m_maxBB[kQmpSlots] = {};
    u8* m_page_buf[4] = {};
    u32 m_BBTablepages = 0;
    u32 m_BBTablepagesPerBlock = 0;
    int m_last_table_page[4] = {-1, -1, -1, -1};
    u8* m_BadBlockInfo_p = nullptr;
    RsEcc10 m_rs;  // code length, data length, t, generator, field
    u32 m_mark_location = 0;
    u16 m_bbmarkmask = 0;
    int m_bbmap_block = -1;
    u8* m_bbmap_page = nullptr;
    u16 m_no_padding = 0;  // bit k: slot k occupies only its Length in the image
    // The blank check answer, worked out once for this object.
    u8 m_disturb_known = 0;
    u8 m_disturb_answer = 0;
};

void BBMgr_MixedStyleMPF::ReadPartitionSettings(u32 k) {
    const PartitionSettingNames& names = SettingNames();
    const auto optional = [&](u32 field, u32 absent) {
        u32 v = absent;
        if (!m_api_p->SFValueGet(names.Name(field, k), &v)) v = absent;
        return v;
    };
    m_start[k] = optional(kFieldStart, kNotSet);
    m_end[k] = optional(kFieldEnd, kNotSet);
    m_length[k] = optional(kFieldLength, 0);
    m_datafile_start[k] = m_start[k];

    u32 attribute = 0;
    const bool hasAttribute = m_api_p->SFValueGet(names.Name(kFieldAttribute, k), &attribute) != 0;
    m_no_padding &= u16(~(1u << k));
    const u32 style = optional(kFieldStyle, kNotSet);
    if (style != kNotSet) {
        m_style[k] = style;
    } else if (hasAttribute && (attribute & 0xFF) != 0xFF) {
        m_style[k] = attribute & kAttributeStyleBits;
        if (attribute & kNoPaddingBit) m_no_padding |= u16(1u << k);
    } else {
        m_style[k] = kStyleSkip;
    }

    const u32 maxBB = optional(kFieldMaxBB, kNotSet);
    if (maxBB != kNotSet) {
        m_maxBB[k] = maxBB;
    } else if (hasAttribute && (attribute >> 16) != 0xFFFF) {
        m_maxBB[k] = attribute >> 16;
    } else if (m_style[k] == kStyleNone) {
        m_maxBB[k] = m_end[k] - m_start[k];
    } else if (m_style[k] == kStyleMapNone) {
        m_maxBB[k] = m_end[k] == m_start[k] ? 0 : m_end[k] - m_start[k] - 1;
    } else {
        m_maxBB[k] = m_end[k] - m_start[k] - m_length[k] + 1;
    }
}

void BBMgr_MixedStyleMPF::ApplyNoPadding() {
    for (u32 j = 0; j < kQmpSlots; ++j) {
        if (!IsPartitionUsed(j) || !(m_no_padding & (1u << j))) continue;
        const u32 unused = m_end[j] - m_start[j] + 1 - m_length[j];
        for (u32 k = 0; k < kQmpSlots; ++k)
            if (IsPartitionUsed(k) && m_start[j] < m_start[k]) m_datafile_start[k] -= unused;
    }
}

void BBMgr_MixedStyleMPF::LogPartitions() {
    char line[256];
    for (u32 j = 0; j < kQmpSlots; ++j) {
        if (!IsPartitionUsed(j)) continue;
        if (m_end[j] > m_dev_blocks && m_end[j] != kNotSet)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Partition End Address exceeds device size.");
        const int len = std::snprintf(
            line, sizeof line,
            "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %sstyle = 0x%X, "
            "maxBB = #%d [IN BLOCK]\n",
            int(j), unsigned(m_start[j]), unsigned(m_end[j]), unsigned(m_length[j]), int(m_datafile_start[j]),
            (m_no_padding & (1u << j)) ? "NO PADDING " : "", unsigned(m_style[j]), int(m_maxBB[j]));
        MgrLogMsg(line, len);
    }
    static const char kLegend[] =
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n";
    MgrLogMsg(kLegend, int(sizeof kLegend - 1));
}

void BBMgr_MixedStyleMPF::SelectImageBlocks() {
    if (NumBlocksProgGet() == 0) return;
    for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
        const u32 k = FindPartition(b);
        if (k == kQmpSlots) {
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
            m_api_p->SectorSelectionUpdate();
        } else if (m_style[k] == kStyleMapSkip || m_style[k] == kStyleMapNone) {
            m_bbmap_block = int(b);
            port::dbgprintf("Found BBMAP block, setting program flag for block #%d\n", int(b));
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
            m_api_p->SectorSelectionUpdate();
        }
    }
}

void BBMgr_MixedStyleMPF::Initialize() {
    port::dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    BadBlockMgr::Initialize();
    m_bbmap_block = -1;
    for (u8*& buf : m_page_buf)
        if (!buf) buf = static_cast<u8*>(MemAllocOrStop(m_page_sz_bytes, "the table page buffers", __LINE__, kFile));
    if (!m_bbmap_page) m_bbmap_page = static_cast<u8*>(MemAllocOrStop(m_page_sz_bytes, "the BB map page", __LINE__, kFile));

    for (u32 k = 0; k < kQmpSlots; ++k) ReadPartitionSettings(k);
    ApplyNoPadding();
    LogPartitions();
    SelectImageBlocks();

    if (!m_BadBlockInfo_p) {
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->MemAlloc(m_dev_blocks));
        if (!m_BadBlockInfo_p) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: m_BadBlockInfo_p");
            return;
        }
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    }

    m_bbmarkmask = 0xFF00;
    m_mark_location = Sectors() * kSectorBytes - 15;
    if (m_dev_word_size == 2) {
        static const char kWarning[] = "Warning: Mixed style for 16bit device has not been implemented yet. Only "
                                       "support remapping function under 16bit mode.\n";
        MgrLogMsg(kWarning, int(sizeof kWarning - 1));
    }

    const u32 blocksPerPage = 4 * m_mainarea_sz_bytes;
    m_BBTablepagesPerBlock = (m_dev_blocks + blocksPerPage - 1) / blocksPerPage;
    if (const u32 k = TablePartition(); k != kQmpSlots) m_BBTablepages = m_BBTablepagesPerBlock * m_length[k];

    port::dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", int(m_BBTablepagesPerBlock),
                    int(m_BBTablepages));
    char line[96];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  int((m_mark_location - m_mainarea_sz) / m_dev_word_size), unsigned(m_bbmarkmask));
    m_api_p->EvtLogWrite(line);
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 b) const {
    // Tested on the nominal block, so that the image blocks of a partition
    // moved down by NO PADDING below its own Start are still found.
    for (u32 k = 0; k < kQmpSlots; ++k) {
        if (!IsPartitionUsed(k)) continue;
        const u64 e = Nominal(k, b);
        if (e < m_start[k] || e > m_end[k]) continue;
        const bool inData = m_style[k] == kStyleMapSkip ? e + m_length[k] > m_end[k] : e < u64{m_start[k]} + m_length[k];
        if (inData) return k;
    }
    return kQmpSlots;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 log, u32 phys[4]) {
    // The table block goes first: block 0 and the BB map block trade places.
    if (BBMapExchanged()) {
        if (log == 0) log = u32(m_bbmap_block);
        else if (log == u32(m_bbmap_block)) log = 0;
    }
    const u32 k = FindPartition(log);
    if (k == kQmpSlots) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    const u32 e = u32(Nominal(k, log));
    phys[0] = phys[1] = phys[2] = phys[3] = e;
    switch (m_style[k]) {
        case kStyleNone:
        case kStyleMapNone: return;
        case kStyleSkip: BlockNumTranslate_Skip(e, phys, m_start[k]); return;
        case kStyleMapSkip: Skip_Rev(e, phys, m_end[k]); return;
        default: m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
    }
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 a, u32 phys[4], u32 top) {
    u16 active = 0;
    bool activeKnown = false;
    for (int i = 0; i < 4; ++i) {
        const ListedBadBlocks list = SocketBadBlocks(*this, i);
        std::int64_t hi = top, pos = a;
        while (pos >= 0) {
            const u32 n = hi < pos ? 0 : CountListed(list, list.count, u32(pos), u32(hi));
            if (n == 0) break;
            hi = pos - 1;
            pos -= n;
        }
        phys[i] = u32(pos);
        if (pos >= 0 && pos < std::int64_t{m_dev_blocks}) continue;
        if (!activeKnown) {
            active = theLM_Phapi.ActiveDUTMaskGet();
            activeKnown = true;
        }
        if (active & (1u << i)) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
    }
}

u32 BBMgr_MixedStyleMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (BBMapExchanged() && (blk == 0 || blk == u32(m_bbmap_block))) {
        mode = DATA_MODE_IMAGE;
        u64 offset = u64{page} * m_page_sz_bytes;
        if (blk == 0) {
            blk = u32(m_bbmap_block);
            offset += u64{blk} * m_pages_per_blk * m_page_sz_bytes;
        } else {
            blk = 0;
        }
        ImagePageInfo fetch{};
        fetch.pBuf = m_bbmap_page;
        // A short answer would leave an earlier page's bytes in the buffer.
        if (m_api_p->ImageBufGet(u32(offset), fetch, m_page_sz_bytes) < m_page_sz_bytes) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return 0;
        }
        data[0] = data[1] = data[2] = data[3] = m_bbmap_page;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    }

    const u32 k = FindPartition(blk);
    if (k == kQmpSlots) return 0;
    const u64 e = Nominal(k, blk);
    const u32 style = m_style[k];
    if (style == kStyleNone || style == kStyleMapNone) {
        for (int i = 0; i < 4; ++i) {
            const ListedBadBlocks list = SocketBadBlocks(*this, i);
            if (e > kNotSet || CountListed(list, list.count, u32(e), u32(e)) == 0) continue;
            mode = DATA_MODE_BUFFERS;
            data[i] = nullptr;
        }
    }
    if ((style == kStyleMapSkip || style == kStyleMapNone) && IsTablePage(page)) {
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) {
            if (!data[i]) continue;
            std::memcpy(m_page_buf[i], data[i], m_page_sz_bytes);
            TablePageBuild(i, page, e, m_page_buf[i]);
            data[i] = m_page_buf[i];
        }
    }
    return 0;
}

void BBMgr_MixedStyleMPF::TablePageBuild(int dut, u32 page, u64 nominal, u8* buf) {
    // Laid out in the device's byte order, then turned back into memory order.
    BBMgr_SwapEndian(buf, m_page_sz_bytes, buf, 0);
    std::memcpy(buf + kPatternAt, nominal == u64{m_dev_blocks} - 1 ? kMainTable : kMirrorTable, kPatternBytes);
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    for (u32 s = 0; s < Sectors(); ++s) {
        u8* sector = buf + size_t(s) * kSectorBytes;
        std::memset(sector, 0xFF, kSectorMainBytes);
        if (s == 1) sector[kSectorMainBytes] = kMarker;
        const u64 q = SectorFirstBlock(page, s);
        if (q <= m_dev_blocks) {
            for (u32 n = 0; n < list.count; ++n) {
                const u32 b = list[n];
                if (b < q || b >= q + kBlocksPerSector) continue;
                const u32 entry = u32(b - q);
                sector[entry / 4] &= u8(~(3u << (2 * (entry % 4))));
            }
        }
        m_rs.Encode(sector, sector + kEccAt);
    }
    BBMgr_SwapEndian(buf, m_page_sz_bytes, buf, 0);
}

u32 BBMgr_MixedStyleMPF::BadBlocksReadNotify() {
    if (const u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    char line[128];
    for (int i = 0; i < 4; ++i) {
        u32 count[kQmpSlots] = {};
        const ListedBadBlocks list = SocketBadBlocks(*this, i);
        for (u32 n = 0; n < list.count; ++n) {
            for (u32 k = 0; k < kQmpSlots; ++k) {
                if (!IsPartitionUsed(k) || list[n] < m_start[k] || list[n] > m_end[k]) continue;
                ++count[k];
                break;
            }
        }
        for (u32 j = 0; j < kQmpSlots; ++j) {
            if (!IsPartitionUsed(j) || count[j] <= m_maxBB[j]) continue;
            const int len = std::snprintf(line, sizeof line,
                                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB "
                                          "allowed\n",
                                          int(count[j]), int(j), i, int(m_maxBB[j]));
            MgrLogMsg(line, len);
            if (m_api_p->DutFail(BB_CHECK, u8(1u << i), 0, 1) == 0) return 1;
        }
    }
    return 0;
}

u32 BBMgr_MixedStyleMPF::BBMDisturbBlankCheck() {
    if (!m_disturb_known) {
        m_disturb_answer = HasUsedStyle(kStyleNone, kStyleMapNone) ? 1 : 0;
        m_disturb_known = 1;
    }
    return m_disturb_answer;
}

u32 BBMgr_MixedStyleMPF::BB_InitialHandleBBMark() {
    for (int& last : m_last_table_page) last = -1;
    if (m_BadBlockInfo_p) std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

u32 BBMgr_MixedStyleMPF::BB_TableQueryPage(int idx, int& blk, int& page) {
    const u32 k = TablePartition();
    if (idx < 0 || u32(idx) >= m_BBTablepages || k == kQmpSlots) return 0;
    page = int(u32(idx) % m_BBTablepagesPerBlock);
    const u32 a = u32(idx) / m_BBTablepagesPerBlock;
    if (m_style[k] == kStyleMapNone)
        blk = int(m_start[k] + a);
    else
        blk = int(m_end[k] - m_BBTablepages / m_BBTablepagesPerBlock + a + 1);
    port::dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
    return 1;
}

u32 BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int idx, u16** pages) {
    if (idx < 0 || u32(idx) >= m_BBTablepages) return 0;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    const u32 p = u32(idx) % m_BBTablepagesPerBlock;
    for (int i = 0; i < 4; ++i) {
        if (!(active & (1u << i)) || !pages[i]) continue;
        u8* buf = m_page_buf[i];
        std::memset(buf, 0xFF, m_page_sz_bytes);
        BBTable_Flexmemcpy(buf, reinterpret_cast<const u8*>(pages[i]), 0, 0);
        BBMgr_SwapEndian(buf, m_page_sz_bytes, buf, 0);
        TablePageRead(i, p, buf);
    }
    return 1;
}

void BBMgr_MixedStyleMPF::TablePageRead(int dut, u32 page, u8* buf) {
    for (u32 s = 0; s < Sectors(); ++s) {
        const u64 q = SectorFirstBlock(page, s);
        if (m_dev_blocks < q) return;
        const u8* sector = buf + size_t(s) * kSectorBytes;
        if (std::memcmp(sector + kPatternAt, kMainTable, kPatternBytes) != 0 &&
            std::memcmp(sector + kPatternAt, kMirrorTable, kPatternBytes) != 0) {
            port::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            return;
        }
        u8 ecc[kRsEcc10Bytes];
        m_rs.Encode(sector, ecc);
        if (std::memcmp(ecc, sector + kEccAt, kRsEcc10Bytes) != 0) {
            port::dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            return;
        }
        for (u32 byte = 0; byte < kSectorMainBytes; ++byte) {
            if (sector[byte] == 0xFF) continue;
            for (u32 entry = 0; entry < 4; ++entry) {
                const u64 b = q + 4 * byte + entry;
                if (((sector[byte] >> (2 * entry)) & 3) != 3 && b < m_dev_blocks) m_BadBlockInfo_p[b] |= u8(1u << dut);
            }
        }
        if (int(page) > m_last_table_page[dut]) m_last_table_page[dut] = int(page);
    }
}

u32 BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info) {
    if (!info || !m_BadBlockInfo_p) return 0;
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int i = 0; i < 4; ++i)
        if ((active & (1u << i)) && m_last_table_page[i] < int(m_BBTablepagesPerBlock) - 1) return 0;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return 1;
}

static_assert(sizeof(BBMgr_MixedStyleMPF) + 1024 <= LM_Phapi::kArenaBytes,
              "the scheme and the engine with its bus driver must fit the arena together");

BB_REGISTER_SCHEME(BBMgr_MixedStyleMPF, kSchemeInfo)
