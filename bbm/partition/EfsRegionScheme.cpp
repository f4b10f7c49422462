#include "partition/EfsRegionScheme.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
std::string Format(const char* format, int a, int b, int c = 0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}
}  // namespace

EfsRegionScheme::~EfsRegionScheme() { FreePartitionMaps(m_api_p, m_blk_map); }

void EfsRegionScheme::Initialize() {
    BadBlockMgr::Initialize();
    // Absent settings keep what the members hold.
    u32 dev = m_efs_dev_start, img = m_efs_img_start, boot = m_efs_boot_size, v = 0;
    if (m_api_p->SFValueGet(m_efs_dev_start_name, &v)) dev = v;
    if (m_api_p->SFValueGet(m_efs_img_start_name, &v)) img = v;
    if (m_api_p->SFValueGet(m_efs_boot_size_name, &v)) boot = v;
    if (img > dev) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), "Device FS start is less than the Image FS start.");
        return;
    }
    // The padding is device FS start - boot size: a boot region reaching past
    // the file-system start would leave it a wrapped count.
    if (boot > dev) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, Unit(), "Boot/Code Partition Size exceeds the Device FS start.");
        return;
    }
    m_efs_dev_start = dev;
    m_efs_img_start = img;
    m_efs_boot_size = boot;
    m_efs_padding = dev - boot;
    AllocatePartitionMaps(Context(), m_blk_map);
    // The image's padding is never programmed; no update follows.
    DeselectBlocks(Context(), boot, img);
}

u32 EfsRegionScheme::Entry(int dut, u32 log) const {
    return m_blk_map[dut] && log < m_dev_blocks ? m_blk_map[dut][log] : kNoBlock;
}

void EfsRegionScheme::BlockNumTranslate(u32 log, u32 phys[4]) {
    const bool fileSystemWalk = log >= m_efs_img_start && log < NumBlocksProgGet();
    const bool fallback = m_efs_img_start > 0 && !fileSystemWalk;
    for (int i = 0; i < 4; ++i) {
        phys[i] = Entry(i, log);
        if (phys[i] == kNoBlock && fallback) phys[i] = Entry(i, m_efs_img_start - 1);
    }
}

u32 EfsRegionScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    u32 phys[4];
    BlockNumTranslate(blk, phys);
    WithholdSocketsWithoutBlock(phys, mode, data);
    return result;
}

u32 EfsRegionScheme::ListedUpTo(int dut, u32 last) const {
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    return CountListed(list, list.count, 0, last);
}

bool EfsRegionScheme::TooManyBadBlocks(int dut, std::string& line) const {
    if (m_bad_blk_listed[dut] <= m_blk_bad_max) return false;
    line = Format("Found too many bad blocks: %d, on DUT%d, max allowed is %d \n", int(m_bad_blk_listed[dut]),
                  int(SocketNumChange(dut + 1)), int(m_blk_bad_max));
    return true;
}

bool EfsRegionScheme::FsStartBad(int dut, std::string& line) const {
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    if (CountListed(list, list.count, m_efs_dev_start, m_efs_dev_start) == 0) return false;
    line = Format("Device FS Start block is bad on DUT %d.", int(SocketNumChange(dut + 1)), 0);
    return true;
}

bool EfsRegionScheme::PaddingTooSmall(int dut, std::string& line) const {
    if (ListedUpTo(dut, m_efs_dev_start) <= m_efs_padding) return false;
    line = Format(
        "There are too many bad blocks before the FS start on the device need:%d blocks of padding on DUT%d \n",
        int(m_efs_padding), int(SocketNumChange(dut + 1)));
    return true;
}

u32 EfsRegionScheme::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    u8 rejected = 0;
    std::string line;
    for (int i = 0; i < 4; ++i) {
        if (!SocketRejected(i, line)) continue;
        MgrLogMsg(line.c_str(), int(line.size()));
        rejected |= u8(1u << i);
        if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
    }
    return result ? result : MapBlocks(rejected);
}

void EfsRegionScheme::PaddingWalk(int, Walk&, u32*) {}

u32 EfsRegionScheme::MapBlocks(u8 rejected) {
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        u32* map = m_blk_map[i];
        if (!map) continue;
        std::memset(map, 0xFF, size_t(4) * m_dev_blocks);
        Walk walk{SocketBadBlocks(*this, i)};
        const ListedBadBlocks& list = walk.list;
        for (u32 log = 0; log < std::min(m_efs_boot_size, m_dev_blocks); ++log) {
            while (walk.cursor < list.count && list[walk.cursor] == walk.candidate) ++walk.candidate, ++walk.cursor;
            map[log] = walk.candidate < m_dev_blocks ? u32(walk.candidate) : kNoBlock;
            ++walk.candidate;
        }
        PaddingWalk(i, walk, map);
        if (!FileSystemWalk(walk, map) || (rejected & (1u << i))) continue;
        const std::string line = Format("Not enough blocks in the FS region on DUT%d \n", int(SocketNumChange(i + 1)), 0);
        m_api_p->EvtLogWrite(line.c_str());
        if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
    }
    return result;
}

bool EfsRegionScheme::FileSystemWalk(Walk& walk, u32* map) {
    const ListedBadBlocks& list = walk.list;
    const u32 end = std::min(NumBlocksProgGet(), m_dev_blocks);
    u64 candidate = m_efs_dev_start;
    bool short_of_blocks = false;
    for (u32 log = m_efs_img_start; log < end; ++log) {
        // Entries below the candidate are passed by; each match moves it on.
        for (u32 k = walk.cursor; k < list.count; ++k)
            if (list[k] == candidate) ++candidate;
        if (candidate < m_dev_blocks) {
            map[log] = u32(candidate);
        } else {
            map[log] = kNoBlock;
            short_of_blocks |= m_api_p->SectorSelectedGet(SECTOR_LIST_PROGRAM, log) != 0;
        }
        ++candidate;
    }
    return short_of_blocks;
}
