// Scheme "Vendrake Navigation Skip": the plain skip from block 0 under its own ID.
#include "BadBlockMgr.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Vendrake Navigation Skip", 0x17, "..\\BBMgr_Vendrake_Nav_Skip.cpp"};
constexpr const char* kFile = "BBMgr_Vendrake_Nav_Skip";
}  // namespace

class BBMgr_Vendrake_Nav_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    void BlockNumTranslate(u32 log, u32 phys[4]) override { SkipTranslateAll(log, phys, 0, __LINE__, kFile); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Vendrake_Nav_Skip() override { port::dbgprintf("BBMgr_Vendrake_Nav_Skip: dtor\n"); }
};

BB_REGISTER_SCHEME(BBMgr_Vendrake_Nav_Skip, kSchemeInfo)
