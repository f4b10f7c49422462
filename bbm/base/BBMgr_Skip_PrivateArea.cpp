// Scheme "Skip Bad Blocks within PrivateArea": the plain skip on a large-page
// device, programming at most "Blocks of Private Area" logical blocks.
#include "LargePageOnly.h"
#include "PlainSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip Bad Blocks within PrivateArea", 0x6b, "..\\BBMgr_Skip_PrivateArea.cpp"};
constexpr const char* kFile = "BBMgr_Skip_PrivateArea";
}  // namespace

// The translation is not bounded by the private area: bad blocks inside it
// push the last logical blocks past it; only the device end stops them.
class BBMgr_Skip_PRA : public PlainSkip {
public:
    using PlainSkip::PlainSkip;
    ~BBMgr_Skip_PRA() override { port::dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    void Initialize() override {
        port::dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        LargePageOnlyCheck(m_api_p, m_spare_sz, __LINE__, kFile);
        if (!m_api_p->SFValueGet("Blocks of Private Area", &m_private_blocks))
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
        const u32 usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
        if (m_private_blocks > usable)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
        port::dbgprintf("Blocks of Private Area=#%d\n", int(m_private_blocks));
    }
    u32 NumBlocksProgGet() override { return m_img_blocks < m_private_blocks ? m_img_blocks : m_private_blocks; }

private:
    const char* Unit() const override { return kFile; }

    u32 m_private_blocks = 0;
};

BB_REGISTER_SCHEME(BBMgr_Skip_PRA, kSchemeInfo)
