// Scheme "Skip with Required Good Blocks": the plain skip on a large-page
// device that refuses a socket with a bad block in the range the two
// "Required good block area" settings give.
#include "LargePageOnly.h"
#include "ProtectedRangeSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Required Good Blocks", 0x5e, "..\\BBMgr_Skip_RGB.cpp"};
constexpr const char* kFile = "BBMgr_Skip_RGB";
}  // namespace

class BBMgr_Skip_RGB : public ProtectedRangeSkip {
public:
    using ProtectedRangeSkip::ProtectedRangeSkip;
    ~BBMgr_Skip_RGB() override { port::dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        LargePageOnlyCheck(m_api_p, m_spare_sz, __LINE__, kFile);
        if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_protect_start))
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                                "Missed Special Feature 'Required good block area: Start block'");
        if (!m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_protect_count))
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                                "Missed Special Feature 'Required good block area: Number of blocks'");
        port::dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", int(m_protect_start),
                        int(m_protect_count));
    }

private:
    const char* Unit() const override { return kFile; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_RGB, kSchemeInfo)
