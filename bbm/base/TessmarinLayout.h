// What the two Tessmarin4 schemes share: the device cut into fixed regions
// skipped per socket, a management area of pairs and runs of good blocks,
// language groups, the management page of logical blocks 0 and 65, and the
// image blocks whose address tables are rewritten per socket.
#pragma once
#include <vector>

#include "BBMgr_Skip.h"
#include "base/SocketPageBuffers.h"

class TessmarinLayout : public BBMgr_Skip {
public:
    static constexpr u32 kGroupBlocks = 398;
    static constexpr u32 kManagementBlock = 65;

    struct Region {
        u32 first, last;  // skip from first, clamp last
    };
    // An image block held in the work space at block ws, socket k's copy at
    // ws + copyStride * (k + 1).
    struct HeldBlock {
        u32 log, ws, copyStride;
    };
    // A table block whose entries are moved into the block two past a
    // management piece; its checksums sit in another held block.
    struct PairTable {
        u32 tableLog, checksumLog, piece;
    };
    // Management page slots: a block that no bad block moves, the first good
    // block from one, a piece's start plus an offset.
    struct FixedSlot {
        u32 slot, blk;
    };
    struct GoodSlot {
        u32 slot, from;
    };
    struct PieceSlot {
        u32 slot, piece, plus;
    };
    // What one scheme fixes; the device's block count is known by then.
    struct Layout {
        std::vector<u32> pieceLengths;  // management pieces from 65: 1 = good block, 2 = pair, n = run
        u32 collapsedLast;              // the management rest up to here lands on it
        std::vector<Region> regions;    // block 0 and the groups apart
        u32 groups, groupBase;
        std::vector<HeldBlock> held;
        std::vector<PairTable> pairTables;
        u32 workSpaceBlocks;
        std::vector<FixedSlot> fixedSlots;  // written in NewDevicesNotify
        std::vector<GoodSlot> goodSlots;    // these two after the scan
        std::vector<PieceSlot> pieceSlots;
        // Two slots per pair piece, from firstSlot and firstPiece on: the
        // pair's start, then its start + 2.
        void PairSlots(u32 firstSlot, u32 firstPiece, u32 pairs);
        // Each group's blocks G, +1, +2, +3, +68, +69 held from work space
        // block firstWs + 30m on, their copies six apart.
        void HeldGroups(u32 firstWs);
    };

    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    ~TessmarinLayout() override;

    // Read access for tests: a socket's management page (null before Initialize).
    const u8* ManagementPage(int dut) const { return m_pages[dut]; }
    u32 PieceStart(int dut, u32 piece) const { return m_piece[dut][piece]; }

protected:
    // The checks, the work space, the page buffers and the held image blocks,
    // block 65 selected, then the base Initialize. layout must pass the
    // scheme's own checks first; minBlocks is the least device for its regions.
    void LayoutInitialize(Layout layout, u32 minBlocks);

    // The scheme's source unit, named by its errors.
    virtual const char* Unit() const = 0;

    u32 ByteAddress(u32 blk) const { return blk * m_pages_per_blk * m_mainarea_sz_bytes; }
    void Store_Address_Into_Managment_Block(int dut, u32 slot, u32 blk);
    void Store_ECC_Into_Managment_Block(int dut, u32 half, u32 value);
    u32 Search_Valid_Block(int dut, u32 blk) const;
    u32 Assign_Dynamic_Region(int dut, u32 blk, u32 n) const;
    u32 GroupBase(u32 m) const { return m_layout.groupBase + m * kGroupBlocks; }

private:
    static constexpr u32 kMaxPieces = 16;
    static constexpr u32 kMaxGroups = 5;

    // The translation, and the sockets that get no page data for log: one
    // physical block takes the data of one logical block only, so a block
    // that a clamp or the collapsed management rest puts on a block already
    // holding another's is withheld there.
    void Place(u32 log, u32 phys[4], bool withheld[4]);
    void PlaceGroup(u32 m, u32 o, u32 phys[4], bool withheld[4]);
    void PlaceRegion(u32 log, const Region& r, u32 phys[4], bool withheld[4]);
    void PlacesUpdate();
    void ManagementPagesComplete();
    // Every entry of a held table block (all pages, main and spare) whose
    // block e target(e, into) moves gets into[k]'s address on socket k, with
    // the checksum of the new entry in the held checksum block.
    template <class Target>
    void EntriesMove(const HeldBlock& table, const HeldBlock& sums, Target target);
    void GroupTablesRewrite();
    void PairTablesRewrite();
    bool Listed(int dut, u32 blk) const;
    void PastDevice(u16 line);

    u32 BlockImageBytes() const { return m_pages_per_blk * m_page_sz_bytes; }
    u8* WorkSpaceBlock(u32 ws) const { return m_workspace + size_t(ws) * BlockImageBytes(); }
    u8* SocketCopy(const HeldBlock& h, int dut) const { return WorkSpaceBlock(h.ws + h.copyStride * (dut + 1)); }
    const HeldBlock* HeldFor(u32 log) const;

    Layout m_layout{};
    SocketPageBuffers m_pages;
    u8* m_workspace = nullptr;
    u32 m_piece[4][kMaxPieces] = {};
    u32 m_group_a[4][kMaxGroups] = {};
    u32 m_group_b[4][kMaxGroups] = {};
};
