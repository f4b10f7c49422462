// Scheme "Multiple Parition Skip for MLC": the Belvane multiple partition
// layout; while the host programs, a page whose image data are all 0xFF is
// left erased on every socket. Verify and read hand the page out, so an
// erased device compares equal to it.
#include "BelvaneStyleScheme.h"
#include "base/ErasedPageRule.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Multiple Parition Skip for MLC", 0x99, "..\\BBMgr_SkipMPF_MLC.cpp"};
constexpr const char* kFile = "BBMgr_SkipMPF_MLC";
}  // namespace

class BBMgr_SkipMPF_MLC : public BelvaneStyleScheme {
public:
    BBMgr_SkipMPF_MLC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                      u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                      u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BelvaneStyleScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                             dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                             bb_mark_offset, kFile, "Not enough blocks in partition %d on DUT%d \n"),
          m_ff_page(m_page_sz_bytes) {}
    ~BBMgr_SkipMPF_MLC() override { port::dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

    // Without its reference page the scheme could not tell erased pages:
    // it stops before anything is read or edited.
    void Initialize() override {
        if (!m_ff_page.HasReferencePage()) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Not enough memory for the erased reference page");
            return;
        }
        BelvaneStyleScheme::Initialize();
    }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        mode = DATA_MODE_IMAGE;
        if (m_ff_page.Withholds(m_api_p, blk, page, data[0])) {
            data[0] = data[1] = data[2] = data[3] = nullptr;
            return result;
        }
        WithholdUnmappedSockets(m_blk_map, m_dev_blocks, blk, mode, data);
        return result;
    }

private:
    ErasedPageRule m_ff_page;
};

BB_REGISTER_SCHEME(BBMgr_SkipMPF_MLC, kSchemeInfo)
