// Scheme "Skip bad blocks MLC3": the skip mapping; while the host programs,
// a page whose image data (main and spare area) is all 0xFF is left erased.
// Verify compares it like any other page: erased reads back as its image.
#include "ErasedPageRule.h"
#include "MlcPageSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip bad blocks MLC3", 0x8b, "..\\BBMgr_Skip_MLC3.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MLC3";
}  // namespace

class BBMgr_Skip_MLC3 : public MlcPageSkip {
public:
    using MlcPageSkip::MlcPageSkip;
    ~BBMgr_Skip_MLC3() override { port::dbgprintf("BBMgr_Skip_MLC3: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    bool Withholds(u32 blk, u32 page, const u8* page_data) override {
        return m_erased.Withholds(m_api_p, blk, page, page_data);
    }

    ErasedPageRule m_erased{m_page_sz_bytes};
};

BB_REGISTER_SCHEME(BBMgr_Skip_MLC3, kSchemeInfo)
