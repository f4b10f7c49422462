// Scheme "MTK_MTD_MP" (0xd5): a compact image of up to 32 partitions, one
// after the other without gaps, each written from its own physical start
// block with the bad blocks skipped; image blocks of no partition are taken
// off the program list.
#include <cstdio>

#include "BadBlockMgr.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK_MTD_MP", 0xd5, "..\\BBMgr_MTK_MTD_MP.cpp"};
constexpr const char* kFile = "BBMgr_MTK_MTD_MP";
constexpr u32 kPartitions = 32;
constexpr u32 kUnused = 0xFFFFFFFF;
}  // namespace

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MTK_MTD_MP(Args... args) : BadBlockMgr(args...) {
        port::dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }
    ~BBMgr_MTK_MTD_MP() override { port::dbgprintf("BBMgr_MTK_MTD_MP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        port::dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
        // Main-area bytes only: the settings count the flash's data bytes.
        const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
        for (u32 p = 0; p < kPartitions; ++p) {
            char name[48];
            u32 value = 0;
            DataStartBlock[p] = 0;
            PhyStartBlock[p] = kUnused;
            std::snprintf(name, sizeof name, "Partition %u Physical Start", unsigned(p));
            if (m_api_p->SFValueGet(name, &value)) PhyStartBlock[p] = value / blockBytes;
            DataBlocks[p] = 0;
            std::snprintf(name, sizeof name, "Partition %u Data Size", unsigned(p));
            if (m_api_p->SFValueGet(name, &value)) DataBlocks[p] = value / blockBytes;
            if (p > 0) DataStartBlock[p] = DataStartBlock[p - 1] + DataBlocks[p - 1];
            if (!IsPartitionUsed(p)) continue;
            char line[128];
            std::snprintf(line, sizeof line, "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                          int(p), int(PhyStartBlock[p]), int(DataStartBlock[p]), int(DataBlocks[p]));
            m_api_p->EvtLogWrite(line);
        }
        const u32 blocks = NumBlocksProgGet();
        for (u32 b = 0; b < blocks; ++b)
            if (m_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, b) && PartitionOf(b) == kPartitions)
                m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
        m_api_p->SectorSelectionUpdate();
        m_api_p->EvtLogWrite("Please note data blocks should be continuously allocated, NO padding data!!!!\n");
        m_api_p->EvtLogWrite("Please note FW >= 5.35.00 required!!!!\n");
    }

    void BlockNumTranslate(u32 b, u32 phys[4]) override {
        for (int i = 0; i < 4; ++i) phys[i] = b;
        const u32 p = PartitionOf(b);
        if (p == kPartitions) {
            port::dbgprintf("blk = #%d, doesn't belongs to any partition!\n", int(b));
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        BlockNumTranslate_Skip(PhyStartBlock[p] + (b - DataStartBlock[p]), phys, 0);
        for (int i = 0; i < 4; ++i) {
            if (phys[i] < m_dev_blocks) continue;
            port::dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d blcks\n", int(b), i,
                            int(phys[i]), int(m_dev_blocks));
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
    }

    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool IsPartitionUsed(u32 p) const { return PhyStartBlock[p] != kUnused; }

private:
    // The first used partition whose data holds logical block b; kPartitions when none.
    u32 PartitionOf(u32 b) const {
        for (u32 p = 0; p < kPartitions; ++p)
            if (IsPartitionUsed(p) && b >= DataStartBlock[p] && u64{b} < u64{DataStartBlock[p]} + DataBlocks[p])
                return p;
        return kPartitions;
    }

    u32 PhyStartBlock[kPartitions] = {};
    u32 DataStartBlock[kPartitions] = {};
    u32 DataBlocks[kPartitions] = {};
};

BB_REGISTER_SCHEME(BBMgr_MTK_MTD_MP, kSchemeInfo)
