// Scheme "Skip bad blocks MLC3": the skip mapping; while the host programs,
// a page whose image data (main and spare area) is all 0xFF is left erased.
// Verify compares it like any other page: erased reads back as its image.
#include <cstring>
#include <memory>

#include "MlcPageSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip bad blocks MLC3", 0x8b, "..\\BBMgr_Skip_MLC3.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MLC3";

std::unique_ptr<u8[]> ErasedPage(u32 bytes) {
    std::unique_ptr<u8[]> page(new u8[bytes]);
    std::memset(page.get(), 0xFF, bytes);
    return page;
}
}  // namespace

class BBMgr_Skip_MLC3 : public MlcPageSkip {
public:
    using MlcPageSkip::MlcPageSkip;
    ~BBMgr_Skip_MLC3() override { port::dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    bool Withholds(u32 blk, u32 page, const u8* page_data) override {
        if (m_api_p->CurOpInfoGet()[0] != HOST_OP_PROGRAM) return false;
        if (std::memcmp(page_data, m_ff_page.get(), m_page_sz_bytes) != 0) return false;
        port::dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(blk), int(page));
        return true;
    }

    // The reference page, made once per scheme object from the module's heap.
    std::unique_ptr<u8[]> m_ff_page = ErasedPage(m_page_sz_bytes);
};

BB_REGISTER_SCHEME(BBMgr_Skip_MLC3, kSchemeInfo)
