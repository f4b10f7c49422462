// Scheme "VEQ No Map Config style": the boot-area replacement without an
// on-flash map; a socket is rejected when more of its bad blocks lie inside
// the boot area than "# of Allowable Bad Blocks in Boot Area" allows (by
// default the replacement zone's size).
#include <cstdio>

#include "console.h"
#include "partition/VeqNoMapScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"VEQ No Map Config style", 0xa9, "..\\BBMgr_VEQ_No_Map_Config.cpp"};
constexpr const char* kFile = "BBMgr_VEQ_No_Map_Config";
}  // namespace

class BBMgrVEQ_No_Map_Config : public VeqNoMapScheme {
public:
    BBMgrVEQ_No_Map_Config(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : VeqNoMapScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile),
          m_boot_allow(m_boot_spare) {}
    ~BBMgrVEQ_No_Map_Config() override { port::dbgprintf("BBMgrVEQ_No_Map_Config: dtor\n"); }

protected:
    void SettingsRead() override { m_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &m_boot_allow); }

    bool TooManyBadBlocks(int dut) override {
        const u32 inside = ListedBelow(dut, m_boot_blocks);
        if (inside <= m_boot_allow) return false;
        char text[96];
        std::snprintf(text, sizeof text, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                      int(SocketNumChange(dut + 1)), int(inside));
        m_api_p->EvtLogWrite(text);
        return true;
    }

private:
    u32 m_boot_allow;
};

BB_REGISTER_SCHEME(BBMgrVEQ_No_Map_Config, kSchemeInfo)
