// Scheme "BBM ICERA": the ICERA boot layout whose generated pages carry a
// 14-bit code per 528-byte fragment, checked again when the bitmap pages
// are read back.
#include "BadBlockMgr.h"
#include "byte_order.h"
#include "codes/IceraPageCodes.h"
#include "console.h"
#include "vendor/IceraBootLayout.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"BBM ICERA", 0x98, "..\\BBMgr_ICERA.cpp"};
}  // namespace

class BBMgr_ICERA : public IceraBootLayout {
public:
    BBMgr_ICERA(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 dev_user_max, u32 bb_mark_offset)
        : IceraBootLayout(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                          die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                          {"BBMgr_ICERA", "BBMgr_ICERA"}) {}

protected:
    void CodePage(u8* page) override {
        DeviceOrder(page);
        for (u32 s = 0; s < Fragments(); ++s) {
            const u32 at = CodeAt(s);
            if (at + 2 > m_page_sz_bytes) break;
            store_le16(page + at, 0);
            store_le16(page + at, u16(mphalnand_ECCCalculate(page + s * kFragmentBytes, kFragmentBytes)));
        }
        DeviceOrder(page);
    }

    bool PageCodeMatches(int dut, int n, u8* page) override {
        DeviceOrder(page);
        for (u32 s = 0; s < Fragments(); ++s) {
            const u32 at = CodeAt(s);
            if (at + 2 > m_page_sz_bytes) break;
            const u16 stored = load_le16(page + at);
            store_le16(page + at, 0);
            const u32 code = mphalnand_ECCCalculate(page + s * kFragmentBytes, kFragmentBytes);
            store_le16(page + at, stored);
            if (code == stored) continue;
            port::dbgprintf("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #%d\n", n);
            port::dbgprintf("dut#%d ecc mismatch while  fragment = 0x%X, ecclocation = #%d offset = #%d\n", dut,
                            unsigned(s), int(at), int(s * kFragmentBytes));
            port::dbgprintf("ecc = 0x%X, realecc = 0x%X\n", unsigned(code), unsigned(stored));
            return false;
        }
        return true;
    }
};

BB_REGISTER_SCHEME(BBMgr_ICERA, kSchemeInfo)
