#include "ProtectedRangeSkip.h"

#include "console.h"

u32 ProtectedRangeSkip::ReportBadBlock(u16 dutMask, u32 blk) {
    if (!m_initialized) {
        m_api_p->ErrorThrow(ERR_ASSERT, __LINE__, Unit(), "not intialized");
        return 0;
    }
    const bool is_protected = blk >= m_protect_start && u64{blk} < u64{m_protect_start} + m_protect_count;
    if (!is_protected) return BadBlockMgr::ReportBadBlock(dutMask, blk);

    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(dutMask & (1u << i))) continue;
        port::dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", Unit(),
                        int(blk), int(m_protect_start), int(m_protect_start + m_protect_count - 1));
        if (m_api_p->DutFail(READ, u8(1u << i), (blk << 12) + 2048, 0) == 0) result = 1;
    }
    return result;
}
