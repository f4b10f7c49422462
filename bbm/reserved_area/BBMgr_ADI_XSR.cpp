// Scheme "XSR with ADI solution": boot code in blocks 0-7, placed by
// skipping bad blocks; from block 8 on every block keeps its number and a
// bad one is replaced from the reserved block area (RBA), whose six control
// blocks carry the GBBM headers, one-sector maps and the "XSRPARTI" table
// of version 0x00010000. Large pages carry the bus-dependent 3-byte code.
#include <cstdio>
#include <cstring>

#include "codes/XsrSectorEcc.h"
#include "console.h"
#include "reserved_area/BadBlockMapPage.h"
#include "reserved_area/GbbmSpare.h"
#include "reserved_area/ListedReplacement.h"
#include "reserved_area/XsrGuardedScheme.h"

using namespace gbbm;

namespace {
constexpr SchemeInfo kSchemeInfo{"XSR with ADI solution", 0xac, "..\\BBMgr_ADI_XSR.cpp"};
constexpr const char* kFile = "BBMgr_ADI_XSR";
constexpr u8 kKindEmptyMap = 5;
constexpr u32 kBootBlocks = 8;  // the boot area, ahead of the XSR area
constexpr u32 kControlBlocks = 6;
}  // namespace

class BBMgr_ADI_XSR : public XsrGuardedScheme {
public:
    static constexpr const char* m_bootloader_blks_str = "BootCode SizeBlock";

    BBMgr_ADI_XSR(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                  FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                  u32 dev_user_max, u32 bb_mark_offset)
        : XsrGuardedScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                           dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                           kFile, GuardedCount::kSetsRead) {
        m_locked_first = kBootBlocks;
    }
    ~BBMgr_ADI_XSR() override { port::dbgprintf("BBMgr_ADI_XSR: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    u32 PCBBufferGenerate() override;

    // Three bytes over the first 512 bytes of data, laid out by the bus.
    void GetECC(const u8* data, u8* ecc) const { GetEccForBus(data, ecc, m_dev_word_size); }

protected:
    u32 PartitionTableVersion() const override { return kXsrPartitionVersionAdi; }
    u32 LockedHeaderPartner(const ControlBlocks& c) const override { return c.second_lpcb_blk; }

    void LargeSpareWrite(u8* page, u8* spare, u8 kind) override {
        SetSpareAreaValuesLargeDW(spare, kind, kKindEmptyMap, m_api_p, m_file);
        GetECC(page, spare + 8);
        std::memset(spare + 11, 0xFF, 4);
    }
    const u8* MapTail() override { return EmptyMap(); }

private:
    u8* EmptyMap() { return ExtraPage(0); }  // K5, shared by the sockets
    // Boot block log of socket dut: the log-th good block counted from 0.
    u32 BootBlock(int dut, u32 log) const;
    void SelectBootAndControlBlocks();

    u32 m_dwBootLoaderBlks = 0;
};

void BBMgr_ADI_XSR::Initialize() {
    port::dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    InitializePartInfo();
    ReadBadBlockRoom();
    BadBlockMgr::Initialize();
    PagesAllocate(kKinds, 1);

    SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, m_file);
    SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, m_file);
    SFValueGetPrivate(m_bootloader_blks_str, &m_dwBootLoaderBlks, __LINE__, m_file);
    char line[128];
    const int len = std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                                  int(m_usRBAStartNo), int(m_usRBABlkAmount), int(m_dwBootLoaderBlks));
    MgrLogMsg(line, len);
    LogUnlockedStart();
    m_DataBlkAmount = m_img_blocks - m_usRBABlkAmount;

    // Sums in 64 bits: settings near 2^32 must not wrap past a check.
    const u64 N = m_dev_blocks, I = m_img_blocks, R = m_usRBAStartNo, S = m_usRBABlkAmount,
              L = m_UnlockedAreaStartBlk;
    if (RaiseFirstFailing({
            {I > N, "Image blks exceed device blks"},
            {R + S > N, "RBA area exceeds device size."},
            {L < kBootBlocks, "Start of second partition is below UBA start"},
            {L >= R, "Start of second partition overlaps with RBA area"},
            {m_dwBootLoaderBlks >= kBootBlocks, "bootloader block size overlaps with XSR area"},
            // The engine programs the control blocks as logical D .. D + 5
            // and the translation puts them at R .. R + 5: only an image
            // ending with the RBA makes the two the same blocks.
            {I != R + S, "Image blks differ from RBA start plus RBA blocks"},
        }))
        return;
    SelectBootAndControlBlocks();
}

void BBMgr_ADI_XSR::SelectBootAndControlBlocks() {
    const u32 R = m_usRBAStartNo;
    for (u32 b = m_dwBootLoaderBlks; b < kBootBlocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    for (u32 b = R; b < R + kControlBlocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
    for (u32 b = R + kControlBlocks; b < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();
}

u32 BBMgr_ADI_XSR::BadBlocksReadNotify() {
    if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
    bool none_left = false;
    for (int i = 0; i < 4; ++i) {
        u32 in_boot_area = 0;
        for (u32 j = 0; j < m_bad_blk_listed[i]; ++j)
            if (m_bad_blk_list[i][j].bad_blk < kBootBlocks) ++in_boot_area;
        if (in_boot_area <= kBootBlocks - m_dwBootLoaderBlks) continue;
        char line[128];
        const int len = std::snprintf(line, sizeof line,
                                      "There are too many bad blocks in BootLoader Area on the device need:%d blocks "
                                      "of padding on DUT%d \n",
                                      2, 4 - i);
        MgrLogMsg(line, len);
        if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) none_left = true;
    }
    if (none_left) return 1;
    return PCBBufferGenerate();
}

u32 BBMgr_ADI_XSR::PCBBufferGenerate() {
    const u32 result = XsrGuardedScheme::PCBBufferGenerate();
    if (result != 0) return result;
    u8* empty = EmptyMap();
    std::memset(empty, 0xFF, PageBytes());
    std::memcpy(empty, kMapSignature, sizeof kMapSignature);
    FinishKindPage(empty, kKindEmptyMap, StyleOfPages());
    return 0;
}

u32 BBMgr_ADI_XSR::BootBlock(int dut, u32 log) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    u32 phys = log, lo = 0, count = 0;
    do {
        count = 0;
        for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j) {
            const u32 b = list[j].bad_blk;
            if (b >= lo && b <= phys && b != 0) ++count;
        }
        lo = phys + 1;
        phys += count;
    } while (count != 0);
    return phys;
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log > NumBlocksProgGet()) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return;
    }
    if (log < kBootBlocks) {
        for (int i = 0; i < 4; ++i) phys[i] = BootBlock(i, log);
        return;
    }
    if (log >= m_usRBAStartNo) {
        const u32 d = log - m_usRBAStartNo;
        if (d >= kControlBlocks) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
            return;
        }
        for (int i = 0; i < 4; ++i) phys[i] = m_control[i].Block(m_control_set, d);
        return;
    }
    for (int i = 0; i < 4; ++i) phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], log, log);
}

u32 BBMgr_ADI_XSR::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, m_file, nullptr);
        return 0;
    }
    return XsrGuardedScheme::PageDataGet(blk, page, mode, data, info);
}

BB_REGISTER_SCHEME(BBMgr_ADI_XSR, kSchemeInfo)
