// Common part of the skip schemes whose target boots from a KVT boot
// structure in the top four blocks: the data blocks skip-mapped from block 0,
// logical N - 4 .. N - 1 on each socket's four highest good blocks, and per
// socket a copy of the image's KVT area (kept in the host work space after
// the image's own) patched with that socket's block numbers.
#pragma once
#include "BBMgr_SkipMapped.h"
#include "base/KvtBootStructure.h"

class BBMgr_KvtTopBlocks : public BBMgr_SkipMapped {
public:
    static constexpr u32 kTopBlocks = 4;

    // kvt_pages pages of the top blocks hold the KVT area; sector_spare is
    // the spare area of one controller sector.
    BBMgr_KvtTopBlocks(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                       FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                       u32 dev_user_max, u32 bb_mark_offset, u32 kvt_pages, u32 sector_spare);

    // Every power-up patches fresh copies of the image's KVT area.
    void NewDevicesNotify() override;

protected:
    // The work space must hold the area and four copies (545 otherwise).
    // The area is read from image block N - 4; bytes past the image's end
    // read as 0xFF. Answers the index of the first signature byte that
    // differs, or -1; the records are taken either way.
    int KvtLoad(u16 line, const char* file);
    // MapsBuild, then for logical i = N - 1 down to N - 4 on every socket the
    // (N - i)-th good block counted down from N - 1.
    void MapsBuildWithTop();
    // Socket dut's copy: offset 52 := map[N - maximum bad - 4], offset 68 :=
    // the listed count, each non-empty record's block := map[its block] (a
    // block not below N keeps the image's value).
    void KvtPatch(int dut);
    // Socket dut's copy, once the area is loaded.
    u8* KvtCopy(int dut) { return m_work + m_kvt_bytes * (u32(dut) + 1); }
    bool IsTopBlock(u32 blk) const {
        return m_dev_blocks >= kTopBlocks && blk >= m_dev_blocks - kTopBlocks && blk < m_dev_blocks;
    }
    // Pages below kvt_pages of the top blocks: data mode 1 from each socket's
    // copy (null for an unmapped socket). False for any other page.
    bool KvtPageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]);

    KvtBootStructure m_kvt;
    u32 m_kvt_pages;
    u32 m_kvt_bytes;
    u8* m_work;
    u32 m_rec_kind[KvtBootStructure::kRecords];
    u32 m_rec_block[KvtBootStructure::kRecords];

private:
    u32 TopBlockFrom(int dut, u32 log) const;
};
