// Scheme "Lurvanta Q570 0.4": the data-offset partition layout with the
// first partition mapped straight (a bad block there leaves its logical
// block without a physical one), the others walked past every listed block
// from D blocks below Start, and a socket whose block 7 is bad rejected.
#include <cstdio>
#include <vector>

#include "DataOffsetPartitionScheme.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Lurvanta Q570 0.4", 0xb6, "..\\BBMgr_LV_Q570_04.cpp"};
constexpr const char* kFile = "BBMgr_LV_Q570_04";
constexpr u32 kRequiredGoodBlock = 7;
}  // namespace

class BBMgr_LV_Q570_04 : public DataOffsetPartitionScheme {
public:
    BBMgr_LV_Q570_04(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : DataOffsetPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                                    dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                                    bb_mark_offset, kFile, MarkPositionUnit::BusWords) {}
    ~BBMgr_LV_Q570_04() override { port::dbgprintf("BBMgr_LV_Q570_04: dtor\n"); }

protected:
    u32 MapBlocks() override {
        const PartitionContext ctx = Context();
        const QmpPartitionTable t = Table();
        u32 result = 0;
        for (int i = 0; i < 4; ++i) {
            const ListedBadBlocks list = SocketBadBlocks(*this, i);
            std::vector<bool> listed(m_dev_blocks, false);
            for (u32 k = 0; k < list.count; ++k)
                if (list[k] < m_dev_blocks) listed[list[k]] = true;
            const auto isListed = [&](u64 b) { return b < m_dev_blocks && listed[size_t(b)]; };

            std::fill_n(m_blk_map[i], m_dev_blocks, kNoBlock);
            if (t.IsUsed(0)) {
                if (!PartitionAssertsHold(ctx, t, 0)) return result;
                for (u32 log = m_part_start[0]; log <= m_part_end[0]; ++log) {
                    const u64 phys = u64{log} - m_data_offset_blks;
                    m_blk_map[i][log] = phys < m_dev_blocks && !isListed(phys) ? u32(phys) : kNoBlock;
                }
            }
            std::fill_n(m_part_bad[i], m_max_parts, 0u);
            for (u32 k = 1; k < m_max_parts; ++k) {
                if (!t.IsUsed(k)) continue;
                result |= CountPartitionBad(ctx, t, k, i, list, m_part_bad[i], NotEnoughFormat());
                if (CountListed(list, list.count, kRequiredGoodBlock, kRequiredGoodBlock) != 0) {
                    char line[48];
                    std::snprintf(line, sizeof line, "Block#7 is bad on DUT%d \n", int(SocketNumChange(i + 1)));
                    if (!ReportSocketReadFailure(ctx, i, line)) result = 1;
                }
                if (!PartitionAssertsHold(ctx, t, k)) return result;
                WalkPartitionAnyOrder(isListed, m_part_start[k], m_part_end[k],
                                      u64{m_part_start[k]} - m_data_offset_blks, m_blk_map[i], m_dev_blocks);
            }
        }
        return result;
    }
};

BB_REGISTER_SCHEME(BBMgr_LV_Q570_04, kSchemeInfo)
