// The plain skip of the schemes that repeat Skip Bad Blocks on the scheme
// base rather than deriving from BBMgr_Skip: both translation forms (logical
// block n on the n-th good block from start) and the block counts, with
// error 40 naming the scheme's own unit on any socket, in use or not.
#pragma once
#include "BadBlockMgr.h"

class PlainSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 log, u32 phys[4]) override { BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    virtual void BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
        SkipTranslateAll(log, phys, start, __LINE__, Unit());
    }

protected:
    // The scheme's own unit, named in its errors.
    virtual const char* Unit() const = 0;
};
