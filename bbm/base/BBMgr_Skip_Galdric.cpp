// Scheme "Skip_Galdric": the plain skip on a large-page device that refuses a
// socket with a bad block among blocks 0 to 9. (With this scheme selected the
// engine also marks the initial bad blocks when it programs.)
#include "LargePageOnly.h"
#include "ProtectedRangeSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip_Galdric", 0x58, "..\\BBMgr_Skip_Galdric.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Galdric";
constexpr u32 kProtectedBlocks = 10;
}  // namespace

class BBMgr_Skip_Galdric : public ProtectedRangeSkip {
public:
    using ProtectedRangeSkip::ProtectedRangeSkip;
    ~BBMgr_Skip_Galdric() override { port::dbgprintf("BBMgr_Skip_Galdric: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        LargePageOnlyCheck(m_api_p, m_spare_sz, __LINE__, kFile);
        m_protect_start = 0;
        m_protect_count = kProtectedBlocks;
    }

private:
    const char* Unit() const override { return kFile; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_Galdric, kSchemeInfo)
