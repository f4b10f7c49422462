// Scheme "BBM ICERA 4bit ECC": the ICERA boot layout whose generated pages
// carry a 52-bit BCH parity per 528-byte fragment (4 bit errors corrected),
// checked again when the bitmap pages are read back.
#include <cstring>

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "codes/IceraPageCodes.h"
#include "vendor/IceraBootLayout.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"BBM ICERA 4bit ECC", 0xf0, "..\\BBMgr_ICERA_4bitECC.cpp"};
constexpr u32 kParityBytes = 8;
// The last fragment stops short of its own parity field.
constexpr u32 kLastFragmentBytes = 520;
}  // namespace

class BBMgr_ICERA_4bitECC : public IceraBootLayout {
public:
    BBMgr_ICERA_4bitECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                        u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                        u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : IceraBootLayout(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                          die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                          {"BBMgr_ICERA_4bitECC", "BBMgr_ICERA_4bitECC"}) {}

    // The saved spare area of the page under check lives for one call.
    u32 BB_TableAnalyzeResult(int n, u16** data) override {
        if (n < 0 || u32(n) >= HeaderCopies()) return 0;
        m_saved_spare = static_cast<u8*>(m_api_p->MemAlloc(m_spare_sz_bytes));
        if (!m_saved_spare) return 0;
        const u32 r = IceraBootLayout::BB_TableAnalyzeResult(n, data);
        m_api_p->MemFree(m_saved_spare);
        m_saved_spare = nullptr;
        return r;
    }

    // The parity of every fragment, in order, into its field (device order
    // inside, host order outside).
    u32 Calculate4bitECC(u8* page) {
        DeviceOrder(page);
        const u32 n = Fragments();
        for (u32 s = 0; s < n; ++s) {
            const u32 at = CodeAt(s);
            if (at + kParityBytes > m_page_sz_bytes) break;
            u32 parity[2];
            IceraBchParity(page + s * kFragmentBytes, s + 1 == n ? kLastFragmentBytes : kFragmentBytes, parity);
            store_le32(page + at, parity[0]);
            store_le32(page + at + 4, parity[1]);
        }
        DeviceOrder(page);
        return 0;
    }

protected:
    void CodePage(u8* page) override { Calculate4bitECC(page); }

    bool PageCodeMatches(int, int, u8* page) override {
        u8* spare = page + m_mainarea_sz_bytes;
        std::memcpy(m_saved_spare, spare, m_spare_sz_bytes);
        Calculate4bitECC(page);
        return std::memcmp(m_saved_spare, spare, m_spare_sz_bytes) == 0;
    }

private:
    u8* m_saved_spare = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_ICERA_4bitECC, kSchemeInfo)
