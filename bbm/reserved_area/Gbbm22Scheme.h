// The GBBM v2.2 schemes: six control blocks per socket (two blank blocks,
// the UPCB and its partner, the LPCB and its partner) addressed as logical
// blocks D .. D + 5, and the page kinds 0-4 (the "ULOCKPCH" and "LOCKPCHD"
// headers, the "XSRPARTI" partition table, the two maps) plus any of the
// scheme's own, built per socket at power-up. Small pages are served alike
// by every v2.2 scheme; large pages by each scheme.
#pragma once
#include "reserved_area/GbbmScheme.h"
#include "reserved_area/XsrPartitionPage.h"
#include "reserved_area/XsrPartitionSettings.h"

class Gbbm22Scheme : public GbbmScheme {
public:
    // Where the kind pages live: the host's work space, or the host's heap.
    enum class KindStore { kWorkSpace, kHeap };

    Gbbm22Scheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                 FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                 u32 dev_user_max, u32 bb_mark_offset, const char* file, u32 kinds, KindStore store);

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}

    // The partition table, then the control blocks, replacements and page
    // kinds of every socket; 1 when no socket is left.
    virtual u32 PCBBufferGenerate();

    const gbbm::XsrPartitionSettings& Partitions() const { return m_partitions; }
    u32 PartitionEntries() const { return m_partition_entries; }
    // The bytes of the kind pages of all four sockets.
    u32 KindPagesBytes() const { return 4 * m_kinds * m_page_sz_bytes; }

protected:
    // The partition settings, first thing in Initialize; sets
    // m_partition_entries.
    virtual void InitializePartInfo() = 0;
    // Settings of the scheme's own, read after the area lines.
    virtual void ReadOwnSettings() {}
    virtual void FillPartitionTable() { m_partitions.FillTable(m_partition_entries); }
    virtual u32 PartitionTableVersion() const { return gbbm::kXsrPartitionVersion; }
    virtual u32 LockedHeaderPartner(const gbbm::ControlBlocks& c) const = 0;
    // Most bad blocks a socket may list for its maps.
    virtual u32 MapTableLimit() const = 0;
    // Sectors of a map page as built, 127 entries each.
    virtual u32 MapSectors() const = 0;
    // Kinds above the map kinds; those cleared with the maps before a
    // socket's check.
    virtual void BuildOwnKind(int /*dut*/, u8 /*kind*/, u8* /*page*/) {}
    virtual void ClearOwnKinds(int /*dut*/) {}
    virtual void LargeSpareWrite(u8* page, u8* spare, u8 kind) = 0;
    // Control block d (2 to 5) on large pages.
    virtual void LargeControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) = 0;

    // " m_first_UPCB_blk[i] = ... m_first_LPCB_blk[i] = ..." on the console.
    void ControlBlocksChosen(int dut) override;

    // The partition sets as a guarded list: the entries are the sets read,
    // or 1 + those with a non-zero Start and Length (never more than read);
    // "m_partition_num = <entries>" on the console.
    enum class GuardedCount { kSetsRead, kFromOne };
    void ReadGuardedPartitions(GuardedCount count);
    // The table with "Partition Table Format start size" read per entry:
    // non-0 gives Start and Length in bytes of the main areas of a block.
    void FillPartitionTableInBlocks();

    // Large pages of the schemes with one-sector maps: the UPCB (d = 2) page 0
    // [K0 K0 blank blank] and the LPCB (d = 4) page 0 [K2 K2 K1 K1]; page 1
    // the map twice, then twice map_tail (null: blank opening with the map's
    // signature, with the map's group); every other page blank. The spare
    // groups are the source pages' own.
    void ServeOneSectorLargePage(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4], const u8* map_tail);

    // A built kind page's spare by the page style, then the pair swap of a
    // 16-bit bus.
    void FinishKindPage(u8* page, u8 kind, PageStyle style);

    gbbm::XsrPartitionSettings m_partitions;
    u32 m_partition_entries = 0;

private:
    u8* KindPagesFromWorkSpace();
    void SelectControlBlocks();
    // Whether either map of the socket holds more entries than the served
    // pages carry (one sector on small pages, two on large ones).
    bool MapOutgrowsServedPages(int dut, PageStyle style) const;
    void BuildSocketPages(int dut, PageStyle style);
    void SmallControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]);

    const u32 m_kinds;
    const KindStore m_store;
};
