#include "base/TessmarinLayout.h"

#include <cstring>

#include "base/MpfPartitionMap.h"
#include "byte_order.h"
#include "codes/tools_calculate_ecc.h"

namespace {
constexpr char kTag[] = "Tessmarin4";
constexpr u32 kTagBytes = sizeof(kTag) - 1;
constexpr u32 kEmptyEntry = 0xFFFFFFFF;
constexpr u32 kHalfBytes = 128;
constexpr u32 kChecksumAt = kHalfBytes - 4;  // in each half
constexpr u32 kListSlot = 200;
constexpr u32 kListSlots = 200;
// Group offsets of the table blocks and of the blocks holding their checksums.
constexpr u32 kGroupTables[3][2] = {{0, 2}, {1, 3}, {68, 69}};
}  // namespace

void TessmarinLayout::Layout::PairSlots(u32 firstSlot, u32 firstPiece, u32 pairs) {
    for (u32 m = 0; m < pairs; ++m) {
        pieceSlots.push_back({firstSlot + 2 * m, firstPiece + m, 0});
        pieceSlots.push_back({firstSlot + 2 * m + 1, firstPiece + m, 2});
    }
}

void TessmarinLayout::Layout::HeldGroups(u32 firstWs) {
    for (u32 m = 0; m < groups; ++m) {
        u32 ws = firstWs + 30 * m;
        for (u32 offset : {0u, 1u, 2u, 3u, 68u, 69u}) held.push_back({groupBase + m * kGroupBlocks + offset, ws++, 6});
    }
}

TessmarinLayout::~TessmarinLayout() { m_pages.Release(m_api_p); }

u32 TessmarinLayout::NumBlocksProgGet() { return m_dev_blocks; }
u32 TessmarinLayout::NumBlocksReadGet() { return m_dev_blocks; }

void TessmarinLayout::LayoutInitialize(Layout layout, u32 minBlocks) {
    m_layout = std::move(layout);
    if (m_dev_blocks < minBlocks)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), "Device too small for the Tessmarin4 regions");
    void* space = nullptr;
    const u32 bytes = m_api_p->WorkSpaceGet(&space);
    if (!space || u64{bytes} < u64{m_layout.workSpaceBlocks} * BlockImageBytes())
        m_api_p->ErrorThrow(ERR_WORKSPACE, __LINE__, Unit(), "Work Space not large enough, check Database !!!");
    m_pages.Allocate(m_api_p, m_page_sz_bytes, "Not enough memory for the Tessmarin4 management pages", __LINE__,
                     Unit());
    m_workspace = static_cast<u8*>(space);
    const u32 blockBytes = BlockImageBytes();
    for (const HeldBlock& h : m_layout.held) {
        u8* dst = WorkSpaceBlock(h.ws);
        const u64 offset = u64{h.log} * blockBytes;
        u32 got = 0;
        if (offset <= 0xFFFFFFFFu) {
            ImagePageInfo info;
            info.pBuf = dst;
            got = m_api_p->ImageBufGet(u32(offset), info, blockBytes);
        }
        // Past the image's end the block reads as erased.
        if (got < blockBytes) std::memset(dst + got, 0xFF, blockBytes - got);
    }
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, kManagementBlock, 1);
    m_api_p->SectorSelectionUpdate();
    BBMgr_Skip::Initialize();
}

// ---- Searches and placement ----

bool TessmarinLayout::Listed(int dut, u32 blk) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    if (!list) return false;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
        if (list[k].bad_blk == blk) return true;
    return false;
}

u32 TessmarinLayout::Search_Valid_Block(int dut, u32 blk) const {
    while (Listed(dut, blk)) ++blk;
    return blk;
}

u32 TessmarinLayout::Assign_Dynamic_Region(int dut, u32 blk, u32 n) const {
    for (;;) {
        u32 past = 0;  // one past the highest listed index
        for (u32 i = 0; i < n; ++i)
            if (Listed(dut, blk + i)) past = i + 1;
        if (past == 0) return blk;
        blk += past;
    }
}

void TessmarinLayout::PlacesUpdate() {
    for (int dut = 0; dut < 4; ++dut) {
        u32 next = kManagementBlock;
        for (size_t i = 0; i < m_layout.pieceLengths.size(); ++i) {
            m_piece[dut][i] = Assign_Dynamic_Region(dut, next, m_layout.pieceLengths[i]);
            next = m_piece[dut][i] + m_layout.pieceLengths[i];
        }
        for (u32 m = 0; m < m_layout.groups; ++m) {
            m_group_a[dut][m] = Assign_Dynamic_Region(dut, GroupBase(m), 2);
            m_group_b[dut][m] = Assign_Dynamic_Region(dut, m_group_a[dut][m] + 2, 2);
        }
    }
}

void TessmarinLayout::PastDevice(u16 line) { m_api_p->ErrorThrow(ERR_PAGE_RANGE, line, Unit(), nullptr); }

void TessmarinLayout::PlaceRegion(u32 log, const Region& r, u32 phys[4], bool withheld[4]) {
    SkipTranslateAll(log, phys, r.first, __LINE__, Unit());
    for (int k = 0; k < 4; ++k)
        if (phys[k] > r.last) {
            phys[k] = r.last;
            withheld[k] = true;
        }
}

void TessmarinLayout::PlaceGroup(u32 m, u32 o, u32 phys[4], bool withheld[4]) {
    const u32 g = GroupBase(m);
    if (o >= 68) {
        PlaceRegion(g + o, Region{g + 68, g + kGroupBlocks - 1}, phys, withheld);
        return;
    }
    bool beyond = false;
    for (int k = 0; k < 4; ++k) {
        const u32 b = m_group_b[k][m];
        if (o < 2) {
            phys[k] = m_group_a[k][m] + o;
        } else if (o < 4) {
            phys[k] = b + o - 2;
        } else {
            const u64 p = SkipTranslate(k, b + 2 + (o - 4), b + 2);
            beyond |= p >= m_dev_blocks;
            phys[k] = u32(p);
            if (p >= g + 68) {
                phys[k] = g + 67;
                withheld[k] = true;
            }
        }
    }
    if (beyond) PastDevice(__LINE__);
}

void TessmarinLayout::Place(u32 log, u32 phys[4], bool withheld[4]) {
    for (int k = 0; k < 4; ++k) withheld[k] = false;
    if (log == 0) {
        SkipTranslateAll(0, phys, 0, __LINE__, Unit());
        return;
    }
    for (const Region& r : m_layout.regions)
        if (log >= r.first && log <= r.last) {
            PlaceRegion(log, r, phys, withheld);
            return;
        }
    u32 first = kManagementBlock;
    for (size_t i = 0; i < m_layout.pieceLengths.size(); ++i) {
        const u32 len = m_layout.pieceLengths[i];
        if (log >= first && log < first + len) {
            for (int k = 0; k < 4; ++k) phys[k] = m_piece[k][i] + (log - first);
            return;
        }
        first += len;
    }
    if (log >= first && log <= m_layout.collapsedLast) {
        // Only the last block of the rest is written, where it is good.
        for (int k = 0; k < 4; ++k) {
            phys[k] = m_layout.collapsedLast;
            withheld[k] = log != m_layout.collapsedLast || Listed(k, m_layout.collapsedLast);
        }
        return;
    }
    if (log >= m_layout.groupBase && log < m_layout.groupBase + m_layout.groups * kGroupBlocks) {
        const u32 rel = log - m_layout.groupBase;
        PlaceGroup(rel / kGroupBlocks, rel % kGroupBlocks, phys, withheld);
        return;
    }
    for (int k = 0; k < 4; ++k) phys[k] = log;
    PastDevice(__LINE__);
}

void TessmarinLayout::BlockNumTranslate(u32 log, u32 phys[4]) {
    bool withheld[4];
    Place(log, phys, withheld);
}

// ---- Page data ----

const TessmarinLayout::HeldBlock* TessmarinLayout::HeldFor(u32 log) const {
    for (const HeldBlock& h : m_layout.held)
        if (h.log == log) return &h;
    return nullptr;
}

u32 TessmarinLayout::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    u32 phys[4];
    bool withheld[4];
    Place(blk, phys, withheld);
    const HeldBlock* held = m_workspace ? HeldFor(blk) : nullptr;
    if (held && page < m_pages_per_blk) {
        mode = DATA_MODE_BUFFERS;
        for (int k = 0; k < 4; ++k) data[k] = SocketCopy(*held, k) + size_t(page) * m_page_sz_bytes;
    } else if (page == 0 && (blk == 0 || blk == kManagementBlock) && m_pages[0]) {
        mode = DATA_MODE_BUFFERS;
        for (int k = 0; k < 4; ++k) data[k] = m_pages[k];
    } else {
        ImagePageDataGet(blk, page, mode, data, info, Unit());
    }
    for (int k = 0; k < 4; ++k)
        if (withheld[k]) phys[k] = kNoBlock;
    WithholdSocketsWithoutBlock(phys, mode, data);
    return 0;
}

// ---- Management page ----

void TessmarinLayout::Store_Address_Into_Managment_Block(int dut, u32 slot, u32 blk) {
    u8* page = m_pages[dut];
    const u32 at = slot < 100 ? 10 + 4 * slot : slot < 200 ? kHalfBytes + 4 * (slot - 100) : 2 * kHalfBytes + 4 * (slot - 200);
    if (page && at + 4 <= m_page_sz_bytes) store_be32(page + at, ByteAddress(blk));
}

void TessmarinLayout::Store_ECC_Into_Managment_Block(int dut, u32 half, u32 value) {
    u8* page = m_pages[dut];
    if (page && (half + 1) * kHalfBytes <= m_page_sz_bytes) store_be32(page + half * kHalfBytes + kChecksumAt, value);
}

void TessmarinLayout::NewDevicesNotify() {
    BBMgr_Skip::NewDevicesNotify();
    if (!m_workspace) return;
    for (int dut = 0; dut < 4; ++dut) {
        u8* page = m_pages[dut];
        if (!page) continue;
        std::memset(page, 0xFF, m_page_sz_bytes);
        std::memcpy(page, kTag, kTagBytes);
        for (const FixedSlot& f : m_layout.fixedSlots) Store_Address_Into_Managment_Block(dut, f.slot, f.blk);
        for (u32 m = 0; m < m_layout.groups; ++m) {
            Store_Address_Into_Managment_Block(dut, 102 + 6 * m, GroupBase(m) + 68);
            Store_Address_Into_Managment_Block(dut, 105 + 6 * m, GroupBase(m) + kGroupBlocks);
        }
    }
    const u32 blockBytes = BlockImageBytes();
    for (const HeldBlock& h : m_layout.held)
        for (int dut = 0; dut < 4; ++dut) std::memcpy(SocketCopy(h, dut), WorkSpaceBlock(h.ws), blockBytes);
}

void TessmarinLayout::ManagementPagesComplete() {
    for (int dut = 0; dut < 4; ++dut) {
        u8* page = m_pages[dut];
        if (!page || m_page_sz_bytes < 2 * kHalfBytes) continue;
        for (const GoodSlot& g : m_layout.goodSlots)
            Store_Address_Into_Managment_Block(dut, g.slot, Search_Valid_Block(dut, g.from));
        for (const PieceSlot& p : m_layout.pieceSlots)
            Store_Address_Into_Managment_Block(dut, p.slot, m_piece[dut][p.piece] + p.plus);
        // Each checksum covers its own word as erased.
        store_be32(page + kChecksumAt, 0xFFFFFFFF);
        Store_ECC_Into_Managment_Block(dut, 0, tools_calculate_ecc(page, kHalfBytes));
        for (u32 m = 0; m < m_layout.groups; ++m) {
            const u32 h = Search_Valid_Block(dut, GroupBase(m) + 68);
            Store_Address_Into_Managment_Block(dut, 100 + 6 * m, m_group_a[dut][m]);
            Store_Address_Into_Managment_Block(dut, 101 + 6 * m, m_group_b[dut][m]);
            Store_Address_Into_Managment_Block(dut, 103 + 6 * m, h);
            Store_Address_Into_Managment_Block(dut, 104 + 6 * m, Search_Valid_Block(dut, h + 1));
        }
        store_be32(page + kHalfBytes + kChecksumAt, 0xFFFFFFFF);
        Store_ECC_Into_Managment_Block(dut, 1, tools_calculate_ecc(page + kHalfBytes, kHalfBytes));
        // The list ends where its slots end rather than overwriting its start.
        const u32 listed = m_bad_blk_list[dut] ? m_bad_blk_listed[dut] : 0;
        for (u32 i = 0; i < listed && i < kListSlots; ++i)
            Store_Address_Into_Managment_Block(dut, kListSlot + i, m_bad_blk_list[dut][i].bad_blk);
    }
}

// ---- Address tables ----

template <class Target>
void TessmarinLayout::EntriesMove(const HeldBlock& table, const HeldBlock& sums, Target target) {
    const u32 blockBytes = BlockImageBytes();
    const u32 perBlock = ByteAddress(1);
    const u8* src = WorkSpaceBlock(table.ws);
    for (u32 pos = 0; pos + 4 <= blockBytes; pos += 4) {
        const u32 entry = load_be32(src + pos);
        if (entry == kEmptyEntry) continue;
        const u32 e = entry / perBlock;
        u32 into[4];
        if (!target(e, into)) continue;
        for (int k = 0; k < 4; ++k) {
            // Sockets where the block stays keep the image's entry and checksum.
            if (into[k] == e) continue;
            u8* moved = SocketCopy(table, k) + pos;
            store_be32(moved, entry + (into[k] - e) * perBlock);
            store_be32(SocketCopy(sums, k) + pos, tools_calculate_ecc(moved, 4));
        }
    }
}

void TessmarinLayout::GroupTablesRewrite() {
    for (u32 m = 0; m < m_layout.groups; ++m)
        for (const auto& [tableOffset, checksumOffset] : kGroupTables) {
            const HeldBlock* table = HeldFor(GroupBase(m) + tableOffset);
            const HeldBlock* sums = HeldFor(GroupBase(m) + checksumOffset);
            if (!table || !sums) continue;
            EntriesMove(*table, *sums, [this](u32 e, u32 into[4]) {
                // A block past the device has no translation: the entry stays.
                if (e >= m_dev_blocks) return false;
                BlockNumTranslate(e, into);
                return true;
            });
        }
}

void TessmarinLayout::PairTablesRewrite() {
    for (const PairTable& pt : m_layout.pairTables) {
        const HeldBlock* table = HeldFor(pt.tableLog);
        const HeldBlock* sums = HeldFor(pt.checksumLog);
        if (!table || !sums) continue;
        EntriesMove(*table, *sums, [this, &pt](u32, u32 into[4]) {
            for (int k = 0; k < 4; ++k) into[k] = m_piece[k][pt.piece] + 2;
            return true;
        });
    }
}

u32 TessmarinLayout::BadBlocksReadNotify() {
    const u32 result = BBMgr_Skip::BadBlocksReadNotify();
    if (result) return result;
    if (!m_workspace) return 0;
    PlacesUpdate();
    ManagementPagesComplete();
    GroupTablesRewrite();
    PairTablesRewrite();
    return 0;
}
