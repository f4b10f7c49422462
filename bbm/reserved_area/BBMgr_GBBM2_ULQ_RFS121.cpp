// Scheme "Samsung GBBM2.2 For ULQ File": the GBBM v2.2 control blocks with
// the partition sets read until the first missing one, five page kinds (the
// "LOCKPCHD" header naming the LPCB itself), one-sector maps of at most 127
// bad blocks, and large pages carrying each kind's 4-byte sector code.
// Reads cover the control blocks too.
#include <cstring>

#include "codes/XsrSectorEcc.h"
#include "console.h"
#include "reserved_area/GbbmSpare.h"
#include "reserved_area/XsrGuardedScheme.h"

using namespace gbbm;

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung GBBM2.2 For ULQ File", 0x4d, "..\\BBMgr_GBBM2_ULQ_RFS121.cpp"};
constexpr const char* kFile = "BBMgr_GBBM2_ULQ_RFS121";
}  // namespace

class BBMgr_GBBM2_ULQ_RFS121 : public XsrGuardedScheme {
public:
    BBMgr_GBBM2_ULQ_RFS121(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : XsrGuardedScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                           dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                           kFile, GuardedCount::kFromOne) {
        port::dbgprintf("BBMgr_GBBM2_ULQ_RFS121::ctor\n");
    }
    ~BBMgr_GBBM2_ULQ_RFS121() override { port::dbgprintf("BBMgr_GBBM2_ULQ_RFS121: dtor\n"); }

    // Four bytes over the first 512 bytes of data.
    static void GetECC(const u8* data, u8* ecc) { GetEccWithParity(data, ecc); }

protected:
    u32 LockedHeaderPartner(const ControlBlocks& c) const override { return c.first_lpcb_blk; }

    void LargeSpareWrite(u8* page, u8* spare, u8 kind) override {
        SetSpareAreaValuesLargeDW(spare, kind, kKindLockedMap, m_api_p, m_file);
        GetECC(page, spare + 8);
        std::memset(spare + 12, 0xFF, 4);
    }
};

BB_REGISTER_SCHEME(BBMgr_GBBM2_ULQ_RFS121, kSchemeInfo)
