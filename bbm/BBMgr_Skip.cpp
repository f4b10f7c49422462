/*
 * Registers the skip scheme and forwards its work to the base class helpers, which hold the lists
 * and do the arithmetic.
 */
#include "BBMgr_Skip.h"

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip Bad Blocks", 0x01, "..\\BBMgr_Skip.cpp"};
constexpr const char* kFile = "BBMgr_Skip";
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip, kSchemeInfo)

BBMgr_Skip::~BBMgr_Skip() { port::dbgprintf("BBMgr_Skip: dtor\n"); }

u32 BBMgr_Skip::NumBlocksProgGet() { return SkipBlocksProgGet(); }

// Goes through the virtual call, so a derived scheme that changes the program count changes this
// one too.
u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    SkipTranslateAll(log, phys, start, __LINE__, kFile);
}
