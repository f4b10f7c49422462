// What the three EFS region schemes share: a boot/code region skip-mapped
// from block 0 and a file-system region that the image holds from one block
// (the image FS start) and the device receives from another, equal or higher
// (the device FS start); the blocks between absorb the boot region's bad
// blocks. Nothing but image data is written. The schemes differ in their
// socket tests and in how the padding is walked.
#pragma once
#include <string>

#include "base/BBMgr_Qualcomm.h"
#include "base/MpfPartitionMap.h"

class EfsRegionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    void Initialize() override;
    // The socket's map entry; an unmapped one answers the entry of the block
    // before the image FS start, except inside the file-system walk (a block
    // the device had no room for) and when there is no block before it.
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    // The base checks, the scheme's socket tests, then the maps.
    u32 BadBlocksReadNotify() override;
    ~EfsRegionScheme() override;

    u32 Padding() const { return m_efs_padding; }

protected:
    // Where the padding walk of a socket stands when the boot walk ends: the
    // next list entry not yet passed and the next physical candidate.
    struct Walk {
        ListedBadBlocks list;
        u32 cursor = 0;
        u64 candidate = 0;
    };

    // The scheme's unit, named in its errors.
    virtual const char* Unit() const = 0;
    // The scheme's socket tests in order; the first that fires gives its
    // event-log line.
    virtual bool SocketRejected(int dut, std::string& line) const = 0;
    // Logical blocks boot size to image FS start - 1; none of them mapped by default.
    virtual void PaddingWalk(int dut, Walk& walk, u32* map);

    // The socket tests the schemes share.
    bool TooManyBadBlocks(int dut, std::string& line) const;
    bool FsStartBad(int dut, std::string& line) const;
    bool PaddingTooSmall(int dut, std::string& line) const;
    u32 ListedUpTo(int dut, u32 last) const;

    u32 m_efs_img_start = 1023;
    u32 m_efs_dev_start = 1023;
    u32 m_efs_padding = 0;
    u32 m_efs_boot_size = 900;
    const char* m_efs_dev_start_name = "EFS: Device Start block";
    const char* m_efs_img_start_name = "EFS: Image Start block";
    const char* m_efs_boot_size_name = "EFS: Boot/Code Partition Size";
    u32* m_blk_map[4] = {};

private:
    // Every socket's map from its list; a socket not rejected before whose
    // selected file-system blocks run past the device is rejected here.
    // Answers 1 when the host answered that no socket is left.
    u32 MapBlocks(u8 rejected);
    // Logical image FS start on, below the blocks programmed, on the good
    // blocks from the device FS start; true when a selected one found none.
    bool FileSystemWalk(Walk& walk, u32* map);
    u32 Entry(int dut, u32 log) const;
    PartitionContext Context() { return {*this, m_api_p, m_dev_blocks, Unit()}; }
};
