// Scheme "Belvane Multiple Partition V2 style": the Belvane multiple
// partition layout; partitions 5 to 16 carry a valid page count, and the
// pages after it in their last data block stay erased (neither programmed
// nor verified).
#include "BelvaneStyleScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Belvane Multiple Partition V2 style", 0xdd, "..\\BBMgr_BelvaneMPF_V2.cpp"};
constexpr const char* kFile = "BBMgr_BelvaneMPF_V2";
constexpr u32 kFirstCountedSlot = 4;  // partitions 1 to 4 are always programmed whole

// "QMP Partition 1 validpagecnt" ... "QMP Partition 16 validpagecnt".
const PartitionSettingNames& ValidPageCountNames() {
    static const PartitionSettingNames names("QMP Partition ", 1, kQmpSlots, {"validpagecnt"});
    return names;
}
}  // namespace

class BBMgr_BelvaneMPF_V2 : public BelvaneStyleScheme {
public:
    BBMgr_BelvaneMPF_V2(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                        u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BelvaneStyleScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n") {}
    ~BBMgr_BelvaneMPF_V2() override { port::dbgprintf("BBMgr_BelvaneMPF_V2: dtor\n"); }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        mode = DATA_MODE_IMAGE;
        if (Withheld(blk, page)) {
            data[0] = data[1] = data[2] = data[3] = nullptr;
            return 0;
        }
        ImagePageDataGet(blk, page, mode, data, info, kFile);
        WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
        return 0;
    }

protected:
    // The used slots run from slot 0 to the first free one; of these, slots
    // from 4 on must name their valid page count.
    void PartitionTableRead() override {
        m_used_parts = 0;
        while (m_used_parts < kQmpSlots && IsPartitionUsed(m_used_parts)) ++m_used_parts;
        for (u32 k = kFirstCountedSlot; k < m_used_parts; ++k)
            SFValueGetPrivate(ValidPageCountNames().Name(0, k), &m_part_valid_pages[k], __LINE__, kFile);
    }

private:
    // A page past the valid count of its partition's last data block. The
    // count is kept in unsigned words: one below the data blocks before the
    // last wraps and withholds nothing.
    bool Withheld(u32 blk, u32 page) const {
        for (u32 k = kFirstCountedSlot; k < m_used_parts; ++k) {
            const u32 last = m_part_start[k] + m_part_length[k] - 1;
            const u32 keep = m_part_valid_pages[k] - (m_part_length[k] - 1) * m_pages_per_blk;
            if (blk == last && keep < page && page < m_pages_per_blk) return true;
        }
        return false;
    }

    u32 m_part_valid_pages[kQmpSlots] = {};
    u32 m_used_parts = 0;
};

BB_REGISTER_SCHEME(BBMgr_BelvaneMPF_V2, kSchemeInfo)
