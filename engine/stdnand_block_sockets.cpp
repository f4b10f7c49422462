// The sockets blank check and erase cover for one logical block.
#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "stdnand.h"
#include "stdnand_steps.h"

// Where the scheme gives a socket no device block (all ones), the engine
// addresses the logical block's own number there, as program does for any
// page the scheme still gives that socket (a table page placed so): such a
// block must be blank and erased like any other, or old data is programmed
// over. Only those sockets' pages are asked for, through a blank window.
u32 StdNand::SocketsWithBlock(u32 block, BlockProbe& probe) {
    u32 phys[4], dieBlocks[4];
    BlockNumTranslate(block, phys, dieBlocks, nullptr);
    const u32 sockets = SocketsOf(phys);
    const u32 without = ~sockets & theLM_Phapi.ActiveDUTMaskGet() & 0xFu;
    if (!without) return sockets;
    const u32 blockBytes = m_PagesPerBlock * m_PageBytes;
    if (!probe.buf) {
        probe.buf.emplace(m_flash_api_p, blockBytes);
        if (!*probe.buf) Throw(ERR_RUNTIME, __LINE__, "No Enough Memory!");
        std::memset(probe.buf->get(), 0xFF, blockBytes);
        probe.info.pBuf = probe.buf->get();
        probe.info.pLast = probe.buf->get() + blockBytes - 1;
        probe.info.numBlocks = 1;
    }
    probe.info.imgOffset = block * blockBytes;
    probe.info.firstBlock = block;
    u32 given = 0;
    for (u32 p = 0; p < m_PagesPerBlock && given != without; ++p)
        given |= ProgrammedOn(without & ~given, block, p, probe.info);
    return sockets | given;
}
