// Scheme "Skip With Monahans ECC": the plain skip under its own ID; it
// computes and writes no ECC.
#include "BadBlockMgr.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip With Monahans ECC", 0xc0, "..\\BBMgr_Skip_Monahans_ECC.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Monahans_ECC";
}  // namespace

class BBMgr_Skip_Monahans_ECC : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    void BlockNumTranslate(u32 log, u32 phys[4]) override { BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Skip_Monahans_ECC() override { port::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

    virtual void BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
        SkipTranslateAll(log, phys, start, __LINE__, kFile);
    }
};

BB_REGISTER_SCHEME(BBMgr_Skip_Monahans_ECC, kSchemeInfo)
