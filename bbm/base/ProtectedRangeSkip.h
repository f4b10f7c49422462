// The plain skip of the schemes that refuse a device with a bad block inside
// a protected range of blocks: the socket is rejected as the engine reports
// the block, which is then neither counted nor listed for it.
#pragma once
#include "PlainSkip.h"

// The scheme's Unit() is also its class name, which its debug line names.
class ProtectedRangeSkip : public PlainSkip {
public:
    using PlainSkip::PlainSkip;
    u32 ReportBadBlock(u16 dutMask, u32 blk) override;

protected:
    u32 m_protect_start = 0;
    u32 m_protect_count = 0;
};
