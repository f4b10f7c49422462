#include "BBMgr_Skip.h"

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip Bad Blocks", 0x01, "..\\BBMgr_Skip.cpp"};
constexpr const char* kFile = "BBMgr_Skip";
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip, kSchemeInfo)

BBMgr_Skip::~BBMgr_Skip() { port::dbgprintf("BBMgr_Skip: dtor\n"); }

u32 BBMgr_Skip::NumBlocksProgGet() {
    // More allowed bad blocks than device blocks leaves no logical block
    // rather than wrapping round to a huge count.
    const u32 usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
    SkipTranslateAll(log, phys, start, __LINE__, kFile);
}
