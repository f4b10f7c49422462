// Scheme "Skip in Partitions with Table": for targets that address blocks in
// pairs. The image is mapped pair by pair, a pair holding a bad block passed
// over whole, and the first eight blocks of the table partition carry per
// socket the physical block of each logical pair and the socket's block
// counts, every patched sector protected by a 13-byte BCH code in its spare
// slice.
#pragma once
#include "BadBlockMgr.h"
#include "base/SocketPageBuffers.h"

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    BBMgr_Skip_Partition_Table(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                               u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                               u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);
    ~BBMgr_Skip_Partition_Table() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Socket dut's pair map of partitions 0 and 1, the fit check of
    // partition 1 and the pairs mapped past it.
    void MapBlocks(int dut);
    // A table entry: the value's low 16 bits little-endian, then two zero bytes.
    static void UpdateInfo(u8* at, u32 value);

    // The counts of the last notification.
    u32 GoodBlockCount(int dut) const { return m_good[dut]; }
    u32 BadBlockCount(int dut) const { return m_bad[dut]; }
    u32 ExtraPairCount(int dut) const { return m_extra[dut]; }

private:
    void GeometryCheck();
    void SettingsRead();
    void PartitionLinesWrite();
    // The end of partition 1: the device less the free blocks, never below 0.
    u32 PartitionEnd() const { return m_free < m_dev_blocks ? m_dev_blocks - m_free : 0; }
    // Maps logical [start, end) in pairs from physical start; answers the
    // position after the last pair.
    u64 WalkPairs(int dut, u32 start, u32 end);
    // Partition 1 fits when its last block is mapped on the device; else the
    // socket is reported.
    bool PartitionFits(int dut);
    void CountBadBlocks(int dut);
    // Socket dut's map entry of logical block index, kNoBlock past the map.
    u32 Entry(int dut, u64 index) const;
    bool IsTablePage(u32 blk, u32 page) const;
    void TablePageBuild(int dut, u32 blk, u32 page, const u8* image);
    void SectorCode(u8* page, u32 sector) const;

    u32 m_table_start = 0;  // T: start of partition 1, end of partition 0
    u32 m_table_len = 0;    // L: what of partition 1 must fit
    u32 m_data_start = 0;   // D: first logical block the data entries describe
    u32 m_free = 0;         // F: blocks at the device end outside partition 1
    u32* m_map[4] = {};     // host heap, N entries each
    SocketPageBuffers m_pages;
    u32 m_good[4] = {};
    u32 m_bad[4] = {};
    u32 m_extra[4] = {};
};
