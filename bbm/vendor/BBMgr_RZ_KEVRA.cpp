// Scheme RZ_KEVRA map sectors: the last M + 2 blocks of the device (M = the
// most bad blocks) are a replacement area; its first two good blocks carry,
// in page 0, a 512-byte map sector describing every block of the area, and
// every bad block below it is replaced by a good area block from the top
// down. The target's flash driver reads the sectors at the device end.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "console.h"
#include "reserved_area/ListedReplacement.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK_MTD_MP", 0xd6, "..\\BBMgr_RZ_KEVRA.cpp"};
constexpr const char* kFile = "BBMgr_RZ_KEVRA";

constexpr u32 kSectorBytes = 512;
constexpr u32 kMaxBad = 120;
constexpr u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kKindAt = 4;
constexpr u32 kEntriesAt = 12;
constexpr u32 kEntryCount = 120;
constexpr u32 kTailAt = kEntriesAt + 4 * kEntryCount;  // 492: cleared up to the checksum
constexpr u32 kChecksumAt = 508;
constexpr u8 kMapBlockEntry = 0xFC;
constexpr u8 kBadBlockEntry = 0xF9;
constexpr u32 kNoBlock = 0xFFFFFFFFu;

u32 SectorChecksum(const u8* sector) {
    u32 sum = 0;
    for (u32 k = 0; k < kChecksumAt; k += 4) sum += load_le32(sector + k);
    return sum;
}
}  // namespace

class BBMgr_RZ_KEVRA : public BadBlockMgr {
public:
    BBMgr_RZ_KEVRA(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                   FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                   u32 dev_user_max, u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                      die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgr_RZ_KEVRA: ctor\n");
    }
    ~BBMgr_RZ_KEVRA() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

private:
    // Hands out the replacements of the socket's list and builds its two sectors.
    void BuildSectors(int dut);
    // A logical block of the area (not a map block) whose own block the
    // layout uses on this socket: a bad block, a map block or a replacement.
    bool AreaBlockTaken(int dut, u32 log, u32 phys) const;

    u32 m_map_blk_1 = 0;
    u32 m_map_blk_2 = 0;
    u32 m_area_start = 0;
    u32 m_Map_PhyBlk_1[4] = {};
    u32 m_Map_PhyBlk_2[4] = {};
    std::unique_ptr<u8[]> m_map_sector_1[4];
    std::unique_ptr<u8[]> m_map_sector_2[4];
};

BB_REGISTER_SCHEME(BBMgr_RZ_KEVRA, kSchemeInfo)

BBMgr_RZ_KEVRA::~BBMgr_RZ_KEVRA() {
    port::dbgprintf("BBMgr_RZ_KEVRA: dtor\n");
    for (int i = 0; i < 4; ++i) {
        m_map_sector_1[i].reset();
        m_map_sector_2[i].reset();
    }
}

void BBMgr_RZ_KEVRA::Initialize() {
    BadBlockMgr::Initialize();
    port::dbgprintf("BBMgr_RZ_KEVRA::Initialize()\n");
    // The sector must fit its page buffer.
    if (m_page_sz_bytes < kSectorBytes) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Page too small for the BBM map sector");
        return;
    }
    for (int i = 0; i < 4; ++i) {
        for (auto* buf : {&m_map_sector_1[i], &m_map_sector_2[i]}) {
            if (!*buf) *buf = std::make_unique<u8[]>(m_page_sz_bytes);
            std::memset(buf->get(), 0xFF, m_page_sz_bytes);
        }
    }
    const u32 M = m_blk_bad_max;
    if (M > kMaxBad) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n", int(M));
        m_api_p->EvtLogWrite(line);
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Too many bad block allowed");
        return;
    }
    // The area and both map blocks must exist; fewer blocks would wrap the numbers.
    if (NumBlocksProgGet() < M + 2 || m_dev_blocks < M + 2) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Too few blocks for the BBM map blocks");
        return;
    }
    const u32 A = NumBlocksProgGet() - M;
    m_map_blk_1 = A - 1;
    m_map_blk_2 = A - 2;
    char line[192];
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be "
                  "empty in your data file\n",
                  int(A - 1), int(A - 2));
    MgrLogMsg(line, int(sizeof line));
    m_area_start = m_dev_blocks - M - 2;
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_map_blk_1, 1);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_map_blk_2, 1);
    m_api_p->SectorSelectionUpdate();
}

u32 BBMgr_RZ_KEVRA::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    const u32 S = m_area_start;
    BlockNumTranslate_Skip(S + 1, m_Map_PhyBlk_1, S);
    BlockNumTranslate_Skip(S, m_Map_PhyBlk_2, S);
    port::dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
                    m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    port::dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
                    m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    for (int i = 0; i < 4; ++i) BuildSectors(i);
    return 0;
}

void BBMgr_RZ_KEVRA::BuildSectors(int dut) {
    const u32 S = m_area_start, M = m_blk_bad_max, N = m_dev_blocks;
    BadBlkTable* list = m_bad_blk_list[dut];
    const u32 n = m_bad_blk_listed[dut];
    // In ascending order every bad block gets a block of its own; the
    // engine reports that way, and a list built otherwise is put so.
    std::sort(list, list + n, [](const BadBlkTable& a, const BadBlkTable& b) { return a.bad_blk < b.bad_blk; });

    u8* s = m_map_sector_2[dut].get();
    std::memcpy(s, kMagic, sizeof kMagic);
    s[kKindAt] = 1;
    std::memset(s + kKindAt + 1, 0, kEntriesAt - kKindAt - 1);
    std::memset(s + kEntriesAt, 0xFF, kTailAt - kEntriesAt);
    // Entries 120 and 121 (M = 119 or 120) fall on the cleared tail.
    for (u32 k = 0; k <= M + 1; ++k) s[kEntriesAt + 4 * k + 3] = 0;
    s[kEntriesAt + 4 * (m_Map_PhyBlk_1[dut] - S)] = kMapBlockEntry;
    s[kEntriesAt + 4 * (m_Map_PhyBlk_2[dut] - S)] = kMapBlockEntry;

    for (u32 j = 0; j < n; ++j) {
        const u32 b = list[j].bad_blk;
        if (b >= S) {
            list[j].repl_blk = b;
            s[kEntriesAt + 4 * (b - S)] = kBadBlockEntry;
            continue;
        }
        u32 x = j == 0 ? N - 1 : list[j - 1].repl_blk - 1;
        for (u32 e = n; e-- > 0;)
            if (list[e].bad_blk == x) --x;
        list[j].repl_blk = x;
        u8* entry = s + kEntriesAt + 4 * (x - S);
        entry[0] = u8(b);
        entry[1] = u8(b >> 8);
        entry[2] = u8(b >> 16);
    }
    std::memset(s + kTailAt, 0, kChecksumAt - kTailAt);
    store_le32(s + kChecksumAt, SectorChecksum(s));

    u8* s1 = m_map_sector_1[dut].get();
    std::memcpy(s1, s, kSectorBytes);
    s1[kKindAt] = 0;
    store_le32(s1 + kChecksumAt, load_le32(s + kChecksumAt) - 1);
}

bool BBMgr_RZ_KEVRA::AreaBlockTaken(int dut, u32 log, u32 phys) const {
    if (log < m_area_start || phys != log) return false;
    if (phys == m_Map_PhyBlk_1[dut] || phys == m_Map_PhyBlk_2[dut]) return true;
    const BadBlkTable* list = m_bad_blk_list[dut];
    for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j)
        if (list[j].bad_blk == phys || list[j].repl_blk == phys) return true;
    return false;
}

void BBMgr_RZ_KEVRA::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) {
        if (log == m_map_blk_1) {
            phys[i] = m_Map_PhyBlk_1[i];
        } else if (log == m_map_blk_2) {
            phys[i] = m_Map_PhyBlk_2[i];
        } else {
            phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], log, log);
            // An image block over the area would overwrite a map block or a
            // replacement, or land on a bad block: that socket skips it.
            if (AreaBlockTaken(i, log, phys[i])) phys[i] = kNoBlock;
        }
    }
}

u32 BBMgr_RZ_KEVRA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    ImagePageDataGet(blk, page, mode, data, info, kFile);
    if (page == 0 && (blk == m_map_blk_1 || blk == m_map_blk_2)) {
        for (int i = 0; i < 4; ++i) data[i] = (blk == m_map_blk_1 ? m_map_sector_1[i] : m_map_sector_2[i]).get();
        mode = DATA_MODE_BUFFERS;
        return 0;
    }
    if (blk < m_area_start || blk == m_map_blk_1 || blk == m_map_blk_2) return 0;
    bool skipped = false;
    for (int i = 0; i < 4; ++i)
        if (AreaBlockTaken(i, blk, ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], blk, blk))) {
            data[i] = nullptr;
            skipped = true;
        }
    if (skipped) mode = DATA_MODE_BUFFERS;
    return 0;
}
