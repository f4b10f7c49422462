// Scheme "BroadCom XOR Remapping": the Qualcomm Multiple Partition layout laid
// over a permuted numbering, in which a block at main-area byte address A
// stands for the device address (A + S) XOR 0x1FC00000, S chosen by the
// device's size. Partitions, logical blocks and the skipping of bad blocks
// all run in that numbering; the maps answer device blocks.
#include <algorithm>
#include <cstdio>

#include "base/QmpPartitionScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"BroadCom XOR Remapping", 0x56, "..\\BBMgr_JQ730_Broadcom.cpp"};
constexpr const char* kFile = "BBMgr_JQ730_Broadcom";
constexpr u64 kRemapXor = 0x1FC00000;
constexpr u64 kRemapWindow = 0x20000000;  // the bytes the permutation covers
}  // namespace

class BBMgr_JQ730_Broadcom : public QmpPartitionScheme {
public:
    BBMgr_JQ730_Broadcom(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                         u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                         u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}

    ~BBMgr_JQ730_Broadcom() override {
        port::dbgprintf("BBMgr_JQ730_Broadcom: dtor\n");
        for (u32*& list : m_remap_bad) {
            if (list) m_api_p->MemFree(list);
            list = nullptr;
        }
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        const PartitionContext ctx = Context();
        NameSlots(QmpPartitionNames());
        ReadPartitionTable(ctx, Table(), QmpPartitionNames());
        StartOffsetSet();
        port::dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", int(m_dev_blocks), m_dwStartOffset);
        CheckPartitionOrder(ctx, Table(), QmpPartitionNames());
        CheckSlotsConvert();
        DeselectPartitionGaps(ctx, Table(), m_part_gap);
        AllocatePartitionMaps(ctx, m_blk_map);
        RemapListsAllocate();
    }

    u32 BadBlocksReadNotify() override {
        const u32 result = BadBlockMgr::BadBlocksReadNotify();
        if (result != 0) return result;
        StartOffsetSet();
        for (int i = 0; i < 4; ++i) RemapListBuild(i);
        PartitionWalk walk;
        walk.list = [this](int dut) { return ListedBadBlocks{nullptr, m_remap_count[dut], m_remap_bad[dut]}; };
        walk.toDevice = [this](u64 v) { return DeviceBlock(v); };
        return MapBlocks(walk);
    }

    // The engine tests bad block marks its own way here.
    u32 HasSpecialBBmark() override { return BadBlockMgr::HasSpecialBBmark(); }
    u16* GetSpecialBBmark() override { return BadBlockMgr::GetSpecialBBmark(); }

private:
    u64 BlockBytes() const { return u64{m_page_size} * m_dev_word_size * m_pages_per_blk; }

    void StartOffsetSet() {
        const u64 deviceBytes = BlockBytes() * m_dev_blocks;
        m_dwStartOffset = deviceBytes <= 0x08000000 ? 0x18000000 : deviceBytes <= 0x10000000 ? 0x10000000 : 0;
    }

    // Remapped block v to device block; a position outside the permuted
    // window has none.
    u64 DeviceBlock(u64 v) const {
        const u64 address = v * BlockBytes() + m_dwStartOffset;
        return address < kRemapWindow ? (address ^ kRemapXor) / BlockBytes() : kNoBlock;
    }
    // Device block p to remapped block (p inside the device).
    u64 RemappedBlock(u64 p) const { return (((p * BlockBytes()) ^ kRemapXor) - m_dwStartOffset) / BlockBytes(); }

    // A used slot whose remapped blocks have no device block (past the
    // permuted window, or a device below its smallest size) would leave its
    // data unprogrammed: refused before any list edit.
    void CheckSlotsConvert() {
        for (u32 k = 0; k < kQmpSlots; ++k) {
            if (!IsPartitionUsed(k)) continue;
            const u32 last = std::min(m_part_end[k], m_dev_blocks - 1);
            bool converts = u64{m_part_start[k]} * BlockBytes() < kRemapWindow;
            for (u32 v = m_part_start[k]; converts && v <= last; ++v) converts = DeviceBlock(v) < m_dev_blocks;
            if (converts) continue;
            const std::string msg = QmpPartitionNames().SlotLabel(k) + " does not convert into the device.";
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg.c_str());
        }
    }

    void RemapListsAllocate() {
        const u32 bytes = 4 * (m_blk_bad_max + 1);
        for (int i = 0; i < 4; ++i) {
            if (m_remap_bad[i]) continue;
            m_remap_bad[i] = static_cast<u32*>(m_api_p->MemAlloc(bytes));
            if (m_remap_bad[i]) continue;
            char msg[72];
            std::snprintf(msg, sizeof msg, "Not enough memory for the remapped bad blocks of SKT %d",
                          int(SocketNumChange(i + 1)));
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg);
        }
    }

    // Socket i's listed bad blocks in the remapped numbering, ascending.
    void RemapListBuild(int i) {
        const ListedBadBlocks listed = SocketBadBlocks(*this, i);
        m_remap_count[i] = m_remap_bad[i] ? std::min(listed.count, m_blk_bad_max + 1) : 0;
        for (u32 k = 0; k < m_remap_count[i]; ++k) m_remap_bad[i][k] = u32(RemappedBlock(listed[k]));
        std::sort(m_remap_bad[i], m_remap_bad[i] + m_remap_count[i]);
    }

    u32* m_remap_bad[4] = {};  // host heap, m_blk_bad_max + 1 entries each
    u32 m_remap_count[4] = {};
    u32 m_dwStartOffset = 0;
};

BB_REGISTER_SCHEME(BBMgr_JQ730_Broadcom, kSchemeInfo)
