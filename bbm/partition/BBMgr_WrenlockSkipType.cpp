// Scheme 0xcb "Mixed style Multiple Partition" (another scheme shares the
// display name; jobs select by ID): two fixed partitions with bad blocks
// skipped inside each. Image blocks 0-3 go to a boot partition of physical
// blocks 0-7; the file system follows in the image from block 4 and goes to
// blocks 8 on. Nothing but image data is written.
#include <cstdio>
#include <cstring>

#include "BBMgr_Skip.h"
#include "base/MpfPartitionMap.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Mixed style Multiple Partition", 0xcb, "..\\BBMgr_WrenlockSkipType.cpp"};
constexpr const char* kFile = "BBMgr_WrenlockSkipType";
constexpr const char* kLengthName = "Wrenlock FileSystem Partition Length";
constexpr u32 kBootBlocks = 8, kBootData = 4;
}  // namespace

class BBMgr_WrenlockSkipType : public BBMgr_Skip {
public:
    BBMgr_WrenlockSkipType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                     die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgr_WrenlockSkipType: construct\n");
    }
    ~BBMgr_WrenlockSkipType() override {
        port::dbgprintf("BBMgr_WrenlockSkipType: dtor\n");
        FreePartitionMaps(m_api_p, m_blk_map);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override { TranslateByMaps(m_blk_map, m_dev_blocks, log, phys); }
    u32 NumBlocksProgGet() override { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
        return result;
    }
    u32 BadBlocksReadNotify() override;

private:
    // Partition j's walk on socket dut: logical first block to physical last
    // block on the good blocks from the physical first block.
    void WalkPartitionOf(int dut, int j);

    static constexpr s32 kLogFirst[2] = {0, s32(kBootData)};
    u32 m_part_start[2] = {};
    u32 m_part_end[2] = {};
    u32 m_part_length[2] = {};
    u32 m_part_allow[2] = {};
    u32 m_part_bad[4][2] = {};
    u32* m_blk_map[4] = {};
};

BB_REGISTER_SCHEME(BBMgr_WrenlockSkipType, kSchemeInfo)

void BBMgr_WrenlockSkipType::Initialize() {
    BadBlockMgr::Initialize();
    const u32 d = m_dev_blocks, m = m_blk_bad_max;
    const std::int64_t room = std::int64_t{d} - kBootBlocks;  // blocks of the file-system partition
    u32 length = u32(room - m);
    u32 v = 0;
    if (m_api_p->SFValueGet(kLengthName, &v)) length = v;
    // A longer partition would select blocks past the device and leave the
    // spare count wrapped.
    if (room < 0 || length > room) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "Wrenlock FileSystem Partition Length exceeds the file system partition.");
        return;
    }
    const u32 spare = u32(room) - length;
    m_part_start[0] = 0, m_part_end[0] = kBootBlocks - 1, m_part_length[0] = kBootData, m_part_allow[0] = kBootData;
    m_part_start[1] = kBootBlocks, m_part_end[1] = d - 1, m_part_length[1] = length;
    // The spare blocks bound the allowance whenever they are fewer than the
    // maximum, not only below 20: more bad blocks than that would walk the
    // last data blocks past the device.
    m_part_allow[1] = spare < m ? spare : m;

    const u32 selected = length + kBootData;
    for (u32 b = 0; b < selected; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 1);
    for (u32 b = selected; b < d; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
    m_api_p->SectorSelectionUpdate();

    AllocatePartitionMaps(PartitionContext{*this, m_api_p, d, kFile}, m_blk_map);
    if (m_dev_width == 16) {
        const char* warning =
            "Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function "
            "under 16bit mode.\n";
        MgrLogMsg(warning, int(std::strlen(warning)));
    }
}

u32 BBMgr_WrenlockSkipType::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    for (int i = 0; i < 4; ++i) {
        if (!m_blk_map[i]) continue;
        std::memset(m_blk_map[i], 0xFF, size_t(4) * m_dev_blocks);
        const ListedBadBlocks list = SocketBadBlocks(*this, i);
        for (int j = 0; j < 2; ++j) {
            m_part_bad[i][j] = CountListed(list, list.count, m_part_start[j], m_part_end[j]);
            if (m_part_bad[i][j] > m_part_allow[j]) {
                char line[64];
                std::snprintf(line, sizeof line, "Not enough blocks in partition %d on skt %d \n", j,
                              int(SocketNumChange(i + 1)));
                m_api_p->EvtLogWrite(line);
                m_api_p->DutFail(READ, u8(1u << i), 0, 1);
            }
            if (m_part_end[j] >= m_dev_blocks) {
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: endPart < m_dev_blocks");
                return 0;
            }
            if (kLogFirst[j] < 0) {
                ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: logBlock >= 0");
                return 0;
            }
            WalkPartitionOf(i, j);
        }
    }
    return 0;
}

void BBMgr_WrenlockSkipType::WalkPartitionOf(int dut, int j) {
    // Entries below the physical first block are passed over: the walk sees
    // the list from there on.
    const ListedBadBlocks all = SocketBadBlocks(*this, dut);
    u32 first = 0;
    while (first < all.count && all[first] < m_part_start[j]) ++first;
    const ListedBadBlocks from{all.entries + first, all.count - first};
    WalkPartition(from, from.count, u32(kLogFirst[j]), m_part_end[j], m_part_start[j], m_blk_map[dut], m_dev_blocks);
}
