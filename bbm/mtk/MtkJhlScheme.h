// The MTK JHL/RK7/VN3 layout: header blocks that are never programmed, up to
// 16 code partitions from the job settings (the first begins with the boot
// header, one of the next two carries the FOTA super block pages) and an
// optional file-system area in the flash manager's FDM 4 or FDM 5 layout.
// Per socket it keeps a block map and rewrites the boot header, the FOTA,
// space and list pages, partition map pages, the ex-header and the pages of
// the file-system area with that socket's blocks.
//
// Both the first scheme and its V306 revision are this class; the revision
// changes the ex-header handling, U-Image and B-Image rules, a rotated
// partition map and when the remap records are cleared.
#pragma once
#include <vector>

#include "base/BBMgr_Qualcomm.h"
#include "codes/MtkSpareLayout.h"

class MtkJhlScheme : public BBMgr_Qualcomm {
public:
    enum class Revision { Jhl, V306 };

    static constexpr u32 kPartitions = 16;
    static constexpr u32 kExHeaderBytes = 128;
    static constexpr u32 kFdm5 = 0x500;
    static constexpr u32 kNoFileSystem = 0xFFFFFFFF;
    static constexpr u32 kUnmapped = 0xFFFFFFFF;

    // Partition attribute bits.
    static constexpr u32 kAttrMapPages = 0x01;
    static constexpr u32 kAttrReserved = 0x02;
    static constexpr u32 kAttrFileSystem = 0x04;
    static constexpr u32 kAttrStartInList = 0x08;
    static constexpr u32 kAttrUImage = 0x10;
    static constexpr u32 kAttrMapFromPage1 = 0x20;
    static constexpr u32 kAttrRotated = 0x40;  // revision V306
    static constexpr u32 kAttrBImage = 0x80;   // revision V306

    MtkJhlScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                 FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                 u32 dev_user_max, u32 bb_mark_offset, Revision revision);

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    ~MtkJhlScheme() override;

    // Read access for tests.
    u32 MappedBlock(int dut, u32 log) const { return m_dwBlockMap[dut] ? m_dwBlockMap[dut][log] : kUnmapped; }
    u32 TableIndex(int dut, u32 log) const { return m_dwTableIndex[dut] ? m_dwTableIndex[dut][log] : kUnmapped; }
    u32 CodePartitions() const { return m_num_code_partitions; }
    u32 RegionCount() const { return m_region_num; }
    u32 FileSystemStart() const { return m_FS_Start_L; }
    bool FileSystemPresent() const { return m_fs_present != 0; }
    u32 LogicalFsBlocks() const { return m_logical_blk_num; }
    int UImageIndex() const { return m_uimage_index; }
    struct RemapRecord {
        u8 region;
        u16 data_index;
        u8 group;
        u16 next_ordinal;
        u16 ordinal;
    };
    std::vector<RemapRecord> RemapRecords(int dut) const;

private:
    static constexpr u32 kRemapRecordBytes = 10;
    static constexpr u32 kFdm5HeaderBytes = 48;

    // One FDM 5 region header as the image holds it.
    struct Fdm5Region {
        u32 first;  // image block of the header
        u32 h0, group_num, physical_blk_num, data_blk_num, rvd_start, rvd_start_log, table_bytes;
        u32 MapBlock() const { return first + h0; }
    };
    struct FsDisk {
        u32 start, blocks;
    };

    bool V306() const { return m_revision == Revision::V306; }
    u32 Mode() const { return m_Feature & 3; }
    bool Fdm5() const { return m_fmd_version == kFdm5; }
    u32 BlockBytes() const { return m_page_sz_bytes * m_pages_per_blk; }
    void SelectionUpdate() { m_api_p->SectorSelectionUpdate(); }
    void Select(u32 from, u32 to, bool on);

    // Image reads: little-endian values, byte pairs exchanged first on a 16-bit bus.
    bool ImageRead(u64 offset, u8* dest, u32 bytes);
    u32 ImageValue(u64 offset, bool* ok = nullptr);
    u32 GetBlkDataInFile(u32 t, bool* ok);
    u32 GetPhyBlkForFS(u64 base, u32 j) { return ImageValue(base + 4ull * j); }
    void GetExtBlkData(u8* dest);
    void SwapPairs(u8* buf, u32 bytes) const;

    void ReadSettings();
    void ReadPartitions(u32 count);
    void AllocateBuffers();
    void SelectCodeAreas();
    void CheckImageOrder();
    void ReleaseBuffers();

    // Block maps.
    u32 Skip(int dut, u32 k) const { return u32(SkipTranslate(dut, k, 0)); }
    bool Listed(int dut, u32 block) const;
    void MapTo(int dut, u32 log, u32 phys);
    u32 FirstMaxBlksPartition(u32 from) const;
    void MapExtent(int dut, u32 p);
    u32 FMD4MapBlocks();
    u32 FMD5MapBlocks();
    bool FMD4MapFileSystem(int dut, bool& no_socket_left);
    u32 FsStartReference(int dut) const;
    u32 PatternBlockFind(int dut, u32 region_start) const;
    bool FMD5MapCode(int dut, bool& no_socket_left);
    void FMD5MapFileSystem(int dut, bool& no_socket_left);
    void RotatePartition(int dut, u32 p);
    bool Reject(int dut, const char* line);

    // File-system area.
    std::vector<FsDisk> FsDisks() const;
    Fdm5Region Fdm5RegionRead(u32 first);
    template <class Fn>
    void ForEachFdm5Region(Fn&& fn);
    void MakeFSData();
    void FsAreaCheck(bool& no_socket_left);

    // Pages.
    u32 Value(int dut, u32 log) const;
    u8* PageStart(int dut, const u8* image);
    void PageFinish(int dut, bool spare, bool pattern, int value);
    void MakeBootHeaderPage(u8* page, int dut);
    void MakeListHeaderPage(u8* page, int dut);
    void MakeSpacePage(u8* page, int dut);
    void MakeListPage(u8* page, int dut);
    bool MakeMapPage(u8* page, int dut, u32 p, u32 pg);
    void MakeExHeaderPage();
    void ExHeaderPatch(u8* ex, int dut);
    void ExHeaderBuild(u8* ex, int dut);
    void MakeExHeaderSection(u8* page, int dut, u32 pg);
    void MakePatternPage(u8* page, int dut, u32 region);
    void MakeMappingTablePage(u8* page, int dut, u32 pg, u32 region);
    int MapPagePartition(u32 blk, u32 first_p) const;
    int PatternRegion(u32 blk) const;
    int MappingTableRegion(u32 blk, u32 page) const;
    u32 FotaBlock() const { return Mode() == 1 ? m_dwPartitionStartBlock[2] : m_dwPartitionStartBlock[1]; }
    u32 CodeLimit() const;
    bool UImageExcluded(u32 p) const;
    bool LastIsBImage() const;

    Revision m_revision;
    const char* m_file;
    MtkPageGeometry m_geo{};

    u32 m_dwPartitionStartBlock[kPartitions] = {};
    u32 m_dwPartitionSize[kPartitions] = {};
    u32 m_dwPartitionAttribute[kPartitions] = {};
    u32 m_dwPartitionMaxblocks[kPartitions] = {};
    u32 m_partition_count = 0;
    u32 m_ecc_version = 0;
    u32 m_fmd_version = 0;
    u32 m_Feature = 0;
    u32 m_map_table_offset = 0;
    u32 m_num_code_partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32* m_dwBlockMap[4] = {};
    u32* m_dwTableIndex[4] = {};
    std::vector<u8> m_page_buf[4];
    std::vector<u8> m_pattern_data;
    std::vector<u8> m_ex_header_buf[4];  // revision V306: index 0 only, shared
    u32 m_FS_Start_L = 0;
    u32 m_FS_Start_P = 0;
    u32 m_fs_blocks = 0;
    u16 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    u32 m_header_blk_num = 0;
    std::vector<u32> m_BadBlksInRegion[4];
    u8 m_fs_present = 0;
    u16 m_ex_header0 = 0;
    u16 m_ex_header1 = 0;
    u32 m_ex_addr = 0;
    u8* m_remap_record[4] = {};
    u32 m_remap_count[4] = {};
    u32* m_logical_remap_blk = nullptr;  // pairs {mapping-table block, table bytes}
    int m_uimage_index = -1;
};

// A scheme class of one revision, made by the registry with the 13 record
// values and the mark offset.
template <MtkJhlScheme::Revision R>
class MtkJhlRevision : public MtkJhlScheme {
public:
    MtkJhlRevision(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                   FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                   u32 dev_user_max, u32 bb_mark_offset)
        : MtkJhlScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, R) {}
};
