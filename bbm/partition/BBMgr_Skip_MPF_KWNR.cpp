// Scheme "Skip MPF KWNR": up to 16 partitions skip-mapped each on its own,
// and the first four pages of logical block 0 replaced per socket by three
// copies of a bad block list page and one status page, each with a CRC-16
// in the main area and the BCH checks of its first four sectors in the spare.
#include <cstring>

#include "base/QmpPartitionScheme.h"
#include "byte_order.h"
#include "codes/CalcCRC.h"
#include "codes/bch_compute_checks.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip MPF KWNR", 0xed, "..\\BBMgr_Skip_MPF_KWNR.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MPF_KWNR";

constexpr u32 kPagesPerSocket = 2;  // list page, status page
constexpr u32 kListPages = 3;       // pages 0 to 2 of logical block 0; page 3 the status page
constexpr u32 kCodedSectors = 4;
constexpr u32 kCheckSlotBytes = 14;  // 13 check bytes, one left 0xFF
constexpr u32 kCheckSlotOffset = 4;  // spare bytes 0-3 stay 0xFF

constexpr u8 kListMagic[] = {0xBA, 0xDD, 0xB1, 0x0C};
constexpr u8 kStatusMagic[] = {'S', 'T', 'A', 'T'};
constexpr u8 kStatusFlags[] = {0x00, 0x01, 0x00, 0x01};
constexpr u32 kListHeaderBytes = 6;  // magic, count
constexpr u32 kStatusZeros1 = 10, kStatusZeros1Bytes = 6;
constexpr u32 kStatusZeros2 = 1266, kStatusZeros2Bytes = 4;
constexpr u32 kStatusCrcOffset = 2020;

// What the pages need of the device: the status page's CRC and the four
// coded sectors in the main area, their checks in the spare area.
constexpr u32 kMinMainBytes = kCodedSectors * kBchChecksDataBytes;
constexpr u32 kMinSpareBytes = kCheckSlotOffset + kCodedSectors * kCheckSlotBytes + 4;

const PartitionSettingNames& KwnrPartitionNames() {
    static const PartitionSettingNames names("QMP Partition ", 1, kQmpSlots, {"Start", "End", "Length", "Attribute"});
    return names;
}
}  // namespace

class BBMgr_MPF_KWWR : public QmpPartitionScheme {
public:
    BBMgr_MPF_KWWR(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                   FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                   u32 dev_user_max, u32 bb_mark_offset)
        : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}
    ~BBMgr_MPF_KWWR() override { port::dbgprintf("BBMgr_MPF_KWWR: dtor\n"); }

    void Initialize() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    // No mark table: the engine scans in the default style.
    u32 HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }

private:
    void GeometryCheck();
    void WorkSpaceTake();
    void SetWorkSpace_FF() { std::memset(m_work_space, 0xFF, m_work_size); }
    u8* ListPage(int dut) { return m_work_space + size_t(2 * dut) * m_page_bytes; }
    u8* StatusPage(int dut) { return m_work_space + size_t(2 * dut + 1) * m_page_bytes; }
    void ListPageWrite(int dut);
    void StatusPageWrite(int dut);
    void SectorChecksWrite(u8* page);

    u32 m_part_attr[kQmpSlots] = {};  // read, not used
    const char* m_part_attr_name[kQmpSlots] = {};
    u32 m_work_size = 0;
    u8* m_work_space = nullptr;  // the host's
};

BB_REGISTER_SCHEME(BBMgr_MPF_KWWR, kSchemeInfo)

void BBMgr_MPF_KWWR::Initialize() {
    BadBlockMgr::Initialize();
    GeometryCheck();
    const PartitionContext ctx = Context();
    const PartitionSettingNames& names = KwnrPartitionNames();
    NameSlots(names);
    for (u32 k = 0; k < kQmpSlots; ++k) m_part_attr_name[k] = names.Name(3, k);
    QmpPartitionTable table = Table();
    table.attribute = m_part_attr;
    ReadPartitionTable(ctx, table, names);
    // Every refusal comes before the list is touched.
    for (u32 k = 0; k < kQmpSlots; ++k)
        if (table.IsUsed(k)) CheckPartitionData(ctx, table, names, k);
    CheckPartitionOrder(ctx, table, names, true);
    WorkSpaceTake();

    for (u32 b = 0; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    // Block 0 carries the scheme's pages whether a partition holds it or not.
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, 0, 1);
    for (u32 k = 0; k < kQmpSlots; ++k)
        if (table.IsUsed(k)) SelectSlotData(ctx, table, k);
    m_api_p->SectorSelectionUpdate();
    AllocatePartitionMaps(ctx, m_blk_map);
}

void BBMgr_MPF_KWWR::GeometryCheck() {
    if (m_mainarea_sz_bytes < kMinMainBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Main area below 2048 bytes cannot hold the bad block list and status pages.");
    if (m_spare_sz_bytes < kMinSpareBytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Spare area below 64 bytes cannot hold the BCH checks of the bad block list pages.");
    if (kListHeaderBytes + 2 + 2 * u64{m_blk_bad_max} > m_mainarea_sz_bytes)
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Maximum bad blocks too large for the bad block list page.");
}

void BBMgr_MPF_KWWR::WorkSpaceTake() {
    void* space = nullptr;
    const u32 size = m_api_p->WorkSpaceGet(&space);
    // Two pages per socket of the device's own page size.
    if (!space || size < u64{4} * kPagesPerSocket * m_page_bytes)
        m_api_p->ErrorThrow(ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
    m_work_size = size;
    m_work_space = static_cast<u8*>(space);
}

u32 BBMgr_MPF_KWWR::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    // Every socket gets its pages, also when no partition holds block 0: the
    // engine then writes them to physical block 0.
    if (blk == 0 && page <= kListPages && m_work_space) {
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) data[i] = page < kListPages ? ListPage(i) : StatusPage(i);
        return 0;
    }
    return QmpPartitionScheme::PageDataGet(blk, page, mode, data, info);
}

u32 BBMgr_MPF_KWWR::BadBlocksReadNotify() {
    const u32 result = QmpPartitionScheme::BadBlocksReadNotify();
    if (!m_work_space) return result;
    SetWorkSpace_FF();
    for (int i = 0; i < 4; ++i) {
        ListPageWrite(i);
        StatusPageWrite(i);
    }
    return result;
}

void BBMgr_MPF_KWWR::ListPageWrite(int dut) {
    u8* page = ListPage(dut);
    const u32 n = m_bad_blk_listed[dut];
    std::memcpy(page, kListMagic, sizeof kListMagic);
    store_be16(page + 4, u16(n));
    for (u32 j = 0; j < n; ++j) store_be16(page + kListHeaderBytes + 2 * j, u16(m_bad_blk_list[dut][j].bad_blk));
    const u32 covered = kListHeaderBytes + 2 * n;
    store_le16(page + covered, CalcCRC(page, covered));
    SectorChecksWrite(page);
}

void BBMgr_MPF_KWWR::StatusPageWrite(int dut) {
    u8* page = StatusPage(dut);
    std::memcpy(page, kStatusMagic, sizeof kStatusMagic);
    store_be16(page + 4, u16(m_bad_blk_listed[dut]));
    std::memcpy(page + kListHeaderBytes, kStatusFlags, sizeof kStatusFlags);
    std::memset(page + kStatusZeros1, 0x00, kStatusZeros1Bytes);
    std::memset(page + kStatusZeros2, 0x00, kStatusZeros2Bytes);
    store_le16(page + kStatusCrcOffset, CalcCRC(page, kStatusCrcOffset));
    SectorChecksWrite(page);
}

void BBMgr_MPF_KWWR::SectorChecksWrite(u8* page) {
    u8* spare = page + m_mainarea_sz_bytes;
    for (u32 k = 0; k < kCodedSectors; ++k)
        bch_compute_checks(page + k * kBchChecksDataBytes, spare + kCheckSlotOffset + k * kCheckSlotBytes);
}
