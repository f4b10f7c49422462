// Scheme 0x78 "Skip with Partition style": up to 16 partitions given in
// pages; partition 0 is the boot partition, each of its good blocks but the
// last one carrying a copy of image block 0 (the last one is a spare), which
// is read once into the host's work space.
#include "console.h"
#include "partition/SmpPartitionScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Partition style", 0x78, "..\\BBMgr_Skip_Partition_OMAP_boot.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Partition_OMAP_boot";
constexpr u32 kSlots = 16;
}  // namespace

class BBMgr_SkipMPF_OMAP : public SmpPartitionScheme {
public:
    BBMgr_SkipMPF_OMAP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                       u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                       u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : SmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kSlots, kFile) {}
    ~BBMgr_SkipMPF_OMAP() override { port::dbgprintf("BBMgr_SkipMPF_OMAP: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        ReadPartitions(1);  // partition 0 is the boot partition
        m_part_length[0] = m_part_size[0] - 1;
        CheckPartitions();
        BootPartitionSelect();
        DeselectTails(1);
        UpdateAndAllocateMaps();
        BootCopyLoad();
    }

    // Every block up to the boot partition's end carries image block 0, but
    // for another partition's data, which a range running into the boot
    // partition's may hold.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (!m_boot_copy || blk > m_part_end[0] || page >= m_pages_per_blk || IsPartitionData(blk, 1))
            return SmpPartitionScheme::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) data[i] = m_boot_copy + size_t(page) * m_page_sz_bytes;
        WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
        return 0;
    }

private:
    // All but the boot partition's last block on list 1; the last one is
    // the spare.
    void BootPartitionSelect() {
        for (u64 b = m_part_start[0]; b < m_part_end[0] && b < m_dev_blocks; ++b)
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 1);
        DeselectKeepingData(m_part_end[0], std::int64_t{m_part_end[0]} + 1);
    }

    void BootCopyLoad() {
        const u32 bytes = m_page_sz_bytes * m_pages_per_blk;
        void* space = nullptr;
        const u32 room = m_api_p->WorkSpaceGet(&space);
        if (!space || room < bytes) {
            m_api_p->ErrorThrow(ERR_WORKSPACE, __LINE__, kFile, "Work Space not large enough, check Database !!!");
            return;
        }
        u8* copy = static_cast<u8*>(space);
        ImagePageInfo info;
        info.pBuf = copy;
        info.pLast = copy + bytes - 1;
        if (m_api_p->ImageBufGet(0, info, bytes) < bytes) {
            m_api_p->ErrorThrow(ERR_CONFIG, __LINE__, kFile, "ImageBufGet Failed");
            return;
        }
        m_boot_copy = copy;
    }

    u8* m_boot_copy = nullptr;  // host work space: image block 0
};

BB_REGISTER_SCHEME(BBMgr_SkipMPF_OMAP, kSchemeInfo)
