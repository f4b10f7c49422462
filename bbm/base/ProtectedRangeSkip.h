// The plain skip of the schemes that refuse a device with a bad block inside
// a protected range of blocks: the socket is rejected as the engine reports
// the block, which is then neither counted nor listed for it.
#pragma once
#include "BadBlockMgr.h"

class ProtectedRangeSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 log, u32 phys[4]) override { BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 ReportBadBlock(u16 dutMask, u32 blk) override;

    virtual void BlockNumTranslate(u32 log, u32 phys[4], u32 start);

protected:
    // The scheme's class, which is also its unit: named in its errors and lines.
    virtual const char* Unit() const = 0;

    u32 m_protect_start = 0;
    u32 m_protect_count = 0;
};
