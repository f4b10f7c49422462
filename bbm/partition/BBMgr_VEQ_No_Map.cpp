// Scheme "VEQ No Map style": the boot-area replacement without an on-flash
// map; a socket whose bad block list is longer than the replacement zone is
// rejected.
#include <cstdio>

#include "console.h"
#include "partition/VeqNoMapScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"VEQ No Map style", 0x7f, "..\\BBMgr_VEQ_No_Map.cpp"};
constexpr const char* kFile = "BBMgr_VEQ_No_Map";
}  // namespace

class BBMgrVEQ_No_Map : public VeqNoMapScheme {
public:
    BBMgrVEQ_No_Map(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset)
        : VeqNoMapScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile) {}
    ~BBMgrVEQ_No_Map() override { port::dbgprintf("BBMgrVEQ_No_Map: dtor\n"); }

protected:
    bool TooManyBadBlocks(int dut) override {
        const u32 listed = m_bad_blk_listed[dut];
        if (listed <= m_boot_spare) return false;
        char text[64];
        std::snprintf(text, sizeof text, "Too many bad blocks in SKT%d (%d bad blks)", int(SocketNumChange(dut + 1)),
                      int(listed));
        m_api_p->EvtLogWrite(text);
        return true;
    }
};

BB_REGISTER_SCHEME(BBMgrVEQ_No_Map, kSchemeInfo)
