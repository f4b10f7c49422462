// The common body of the MTK schemes with an FDM 4 file system: up to 16
// partitions from the settings "MTK Partition <n> ...", code partitions
// skip-mapped from block 0, the file-system partition cut into regions of
// 256 blocks with a pattern block each, and the pages the platform's boot
// loader reads: boot header copies, the partition list, block map pages and
// the pattern pages, each with its spare codes. A revision adds its own
// settings, code-area mapping and pages of the second partition's first
// block through the virtual steps below.
#pragma once
#include <algorithm>
#include <memory>
#include <vector>

#include "base/BBMgr_Qualcomm.h"
#include "codes/MtkSpareLayout.h"

class MtkFdmScheme : public BBMgr_Qualcomm {
public:
    static constexpr u32 kPartitions = 16;
    static constexpr u32 kRegionBlocks = 256;
    static constexpr u32 kRegionCapacity = 244;  // data blocks of a region without bad blocks
    static constexpr u32 kUnmapped = 0xFFFFFFFF;

    // What the revisions differ in.
    struct Options {
        const char* unit;       // source name of errors and traces
        const char* flagField;  // setting of the map and list-tag flag: "MFlag" or "MRFlag"
        // A fifth setting "Max blocks" per partition, which also gives the
        // file system's logical blocks (else the flag setting does).
        bool maxBlocks;
        bool initTrace;  // the Initialize trace of the partition counts
        bool resbTag;    // list records tag flag 2 as "RESB"
        u32 listCountBytes;
    };

    template <class... Args>
    explicit MtkFdmScheme(const Options& options, Args... args) : BBMgr_Qualcomm(args...), m_opt(options) {}
    ~MtkFdmScheme() override;

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Read access for tests.
    u32 CodePartitions() const { return m_Codepart_num; }
    u32 FsStart() const { return m_FS_Start; }
    u32 Regions() const { return m_region_num; }
    u32 FsLogicalBlocks() const { return m_logical_blk_num; }
    bool FsPresent() const { return m_fs_present != 0; }
    u32 BadInRegion(int dut, u32 r) const { return m_BadBlksInRegion[dut][r]; }
    u32 Mapped(int dut, u32 log) const { return MapAt(dut, log); }

protected:
    struct Partition {
        u32 start = kUnmapped, size = 0, code = 0, flag = 0, max = 0;
    };

    // The partition settings (mandatory) in partition order; a revision
    // reads its further settings after them.
    virtual void SettingsRead();
    // The map of logical blocks 0 .. F-1 of one socket: the skip from 0.
    virtual void CodeAreaMap(int dut);
    // A page of a block below the file system other than the boot header:
    // the list page or a block map page, else the image page as it stands.
    virtual void CodePageServe(u32 blk, u32 page, const u8* image, DATA_MODE_E& mode, u8* data[4]);

    void SkipMap(int dut, u32 logicalEnd);
    u32 MapAt(int dut, u64 log) const;
    void MapSet(int dut, u64 log, u32 phys);

    // Each socket's page buffer takes the image page, fill(buffer, dut)
    // writes the fields, then the spare codes of the scheme's layout (none
    // with spare false); the buffers go out as the sockets' data.
    template <class Fill>
    void Serve(const u8* image, DATA_MODE_E& mode, u8* data[4], Fill fill, bool spare = true, bool pattern = false,
               u32 value = 0) {
        for (int i = 0; i < 4; ++i) {
            u8* buf = m_page_buf[i].get();
            std::copy(image, image + m_page_sz_bytes, buf);
            fill(buf, i);
            if (spare) SpareApply(buf, pattern, value);
            data[i] = buf;
        }
        mode = DATA_MODE_BUFFERS;
    }
    void SpareApply(u8* page, bool pattern, u32 value) const;
    // Ten 16-byte records from partition first on: the socket's physical
    // first block of each code partition (0 for the others) at 8 and the
    // flag's tag at 12.
    void ListRecordsPut(u8* main, int dut, u32 first) const;
    // The list page of the second partition's first block, the count
    // (code partitions less one) at 160.
    void ListPageServe(const u8* image, DATA_MODE_E& mode, u8* data[4]);
    // A block map page of the first mapped code partition starting at blk;
    // the image page when none or when the page lies past the map.
    void MapPageServe(u32 blk, u32 page, const u8* image, DATA_MODE_E& mode, u8* data[4]);

    const Options& m_opt;
    Partition m_part[kPartitions];
    u32* m_dwBlockMap[4] = {};            // host memory, m_dev_blocks entries
    std::unique_ptr<u8[]> m_page_buf[4];  // module heap
    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    std::vector<u32> m_BadBlksInRegion[4];
    u8 m_fs_present = 0;
    int m_spare_layout = 1;

private:
    void FileSystemFind();
    void BuffersTake();
    void SelectionsSet();
    void MapBlocks();
    void FileSystemMap(int dut);
    u32 SequenceValue(u32 k);
    u32 ListedIn(int dut, u64 first, u64 end) const;
    void BootHeaderServe(const u8* image, DATA_MODE_E& mode, u8* data[4]);
    void PatternPageServe(u32 region, const u8* image, DATA_MODE_E& mode, u8* data[4]);
};
