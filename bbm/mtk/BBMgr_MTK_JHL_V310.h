// Scheme "MTK JHL/RK7/VN3 Style V310": an image in the form of an MTK IM
// file (flash manager FDM 5.0, ECC version 3) that describes its own layout:
// a 48-byte IM header at image offset 0 and the boot list, image list and
// control information it points to. Per socket the scheme places the boot,
// code and file-system images around that socket's bad blocks, keeps the
// last good block as the dummy block (logical block 0, re-marked so that a
// later run knows it), and serves every page in the device's 528-byte sector
// layout; the pages it rewrites get a BCH code per sector. It reads the bad
// block marks itself, taking the re-marked dummy block as good.
#pragma once
#include <vector>

#include "base/BBMgr_Qualcomm.h"

class BBMgr_MTK_JHL_V310 : public BBMgr_Qualcomm {
public:
    static constexpr u32 kImHeaderBytes = 48;
    // Image list flags.
    static constexpr u32 kFlagMapPages = 0x01;
    static constexpr u32 kFlagFileSystem = 0x04;
    static constexpr u32 kFlagUImage = 0x10;
    static constexpr u32 kFlagMapFromPage1 = 0x20;
    static constexpr u32 kFlagFirstLast = 0x40;
    static constexpr u32 kFlagBImage = 0x80;
    static constexpr u32 kUnmapped = 0xFFFFFFFF;

    struct ImHeader {
        u16 pageSize, blockSize;
        u8 ioWidth;
        u32 featureSet;
        u16 fdmVer, eccVer;
        u32 imexVer;
        u32 bootListOffset, imageListOffset, ctrlInfoOffset;
        u16 bootCount, imageCount;
    };
    struct tImage {
        u32 start, count, flags, size;
    };
    struct Record {
        u32 start, end, last;  // pages
    };

    BBMgr_MTK_JHL_V310(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    u32 BB_QueryStyle() override;
    u32 BB_MarkQueryPage(int n, int blk, int& page, u16* expected, u16* mask) override;
    u32 BB_MarkAnalyzePageResult(int n, int blk, u16* result) override;
    u32 BB_MarkGetNumPages(int blk) override;
    u32 BB_GetBadBlockInfo(u8* info) override;
    ~BBMgr_MTK_JHL_V310() override;

    // Read access for tests.
    const ImHeader& Header() const { return m_hdr; }
    u32 CodeImageCount() const { return m_codeImageCnt; }
    u32 FsImageCount() const { return m_fsImageCnt; }
    int UImageIndex() const { return m_uimage; }
    u32 Mapped(int dut, u32 log) const { return m_map[dut] ? m_map[dut][log] : kUnmapped; }
    u32 Position(int dut, u32 log) const { return m_pos[dut] ? m_pos[dut][log] : kUnmapped; }
    const std::vector<Record>& BootRecords(int dut) const { return m_boot_rec[dut]; }
    const std::vector<Record>& CodeRecords(int dut) const { return m_code_rec[dut]; }
    u32 BootRegionStart(int dut) const { return m_boot_region_start[dut]; }
    u32 BootRegionEnd(int dut) const { return m_boot_region_end[dut]; }
    u32 FsByteCount(int dut, u32 log) const { return m_fs_bytes[dut] ? m_fs_bytes[dut][log] : 0; }

    // The device's sector layout of an image page: per 528 bytes, 512 main
    // bytes then 16 spare bytes.
    void ConvertFormat(u8* dst, const u8* src) const;

private:
    // One file-system region as the image holds it.
    struct FsRegion {
        u32 start;  // image block of the header
        u32 h[12];
        std::vector<u32> entries;
        u32 MapBlock() const { return start + h[0]; }
        u32 MapBlocks(u32 block_main) const { return (h[7] + block_main - 1) / block_main; }
        u32 MapPages(u32 main) const { return (h[7] + main - 1) / main; }
    };

    bool GetImageData(u64 offset, u8* dest, u32 size, bool main_only, bool swap_pairs);
    std::vector<u32> ReadWords(u64 offset, u32 count, bool main_only);
    void EnableBlocks(u32 from, u32 to);
    void DisableBlocks(u32 from, u32 to);
    void InitCodeData();
    void InitFSData(u32 count);
    FsRegion RegionHeaderRead(u32 start);
    void AllocateSocketTables();
    void ResetSocketTables();
    void ReleaseBuffers();

    u32 Reject(int dut);
    // "Not enough blocks on SKT %d \n" in the event log, then Reject.
    u32 NotEnoughBlocks(int dut);
    bool BadBlockOverNum(int dut, const tImage& image);
    u32 MakeLastGoodBlockTable(int dut, u32* map);
    u32 MakeBootRemapTable(int dut, u32* map);
    u32 MakeCodeRemapTable(int dut, u32* map);
    u32 MakeFSRemapTable(int dut, u32* map);
    bool Used(int dut, u32 block) const { return block < m_dev_blocks ? m_used[dut][block] != 0 : true; }
    u32 Phy(u32 j) const { return j < m_phyBlkIdx.size() ? m_phyBlkIdx[j] : kUnmapped; }
    void MapTo(int dut, u32 log, u32 phys, u32 position);

    // Pages.
    void PutValue(u8* page, u32 at, u32 v) const;
    void MakeBRLYTPage(u8* page, int dut);
    void MakeCBRPage(u8* page, int dut);
    void MakeListPage(u8* page, int dut);
    void MakeSpacePage(u8* page, int dut);
    int MakeMappingTablePage(u8* page, int dut, u32 image, u32 pg);
    const u8* FsPage(int dut, u32 blk, u32 page);
    void SectorCodes(u8* page) const;
    void SwapPairs(u8* buf, u32 bytes) const;

    u8* m_mark[2] = {};
    u32* m_map[4] = {};
    u32* m_pos[4] = {};
    u8* m_used[4] = {};
    u8* m_page_buf[4] = {};
    u8* m_work = nullptr;
    u32* m_fs_bytes[4] = {};
    ImHeader m_hdr{};
    std::vector<tImage> m_boot;
    std::vector<tImage> m_images;
    u32 m_codeImageCnt = 0;
    u32 m_fsImageCnt = 0;
    int m_uimage = -1;
    std::vector<u32> m_phyBlkIdx;
    std::vector<Record> m_boot_rec[4];
    std::vector<Record> m_code_rec[4];
    u32 m_boot_region_start[4] = {};
    u32 m_boot_region_end[4] = {};
    u32 m_last_boot_block[4] = {};
    u32 m_first_code_block[4] = {};
    u32 m_first_code_end[4] = {};
    // Per file-system image its regions; per socket, image and region the
    // socket's copy of the mapping-table pages (image layout).
    std::vector<std::vector<FsRegion>> m_fs;
    std::vector<std::vector<std::vector<u8>>> m_fs_tables[4];
};
