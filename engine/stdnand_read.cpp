// Read: device pages back into the host's image window.
#include "BadBlockMgr.h"
#include "byte_order.h"
#include "console.h"
#include "port.h"
#include "stdnand.h"
#include "stdnand_steps.h"

// Where the scheme gives the read socket no block (all ones), the engine
// addresses the logical block's own number there, as program and verify do:
// only a page the scheme gives that socket data for (a table page placed so)
// is the block's own. Any other page there holds another block's data or
// none, so its window is left as it was, as program and verify leave the
// socket out of it.
u32 StdNand::ProgrammedOn(u32 sockets, u32 block, u32 page, const ImagePageInfo& info) {
    ImagePageInfo probe = info;
    DATA_MODE_E mode = DATA_MODE_IMAGE;
    u8* data[4] = {};
    m_bb_mgr_p->PageDataGet(block, page, mode, data, probe);
    return CheckDutlife(mode, data) & sockets;
}

u32 StdNand::Read(ImagePageInfo& info) {
    const u32 first = info.firstBlock;
    const u32 end = BlockEnd(info, m_bb_mgr_p->NumBlocksReadGet());
    port::dbgprintf("StdNand::Read()  blk %d to %d\n", first, end - 1);
    m_bReadDone = true;
    SwitchToDie(0, nullptr);
    CeSet(0);
    const u32 port = m_nand_api_p->SingleBaseAddr();
    const u32 wb = WordBytes();
    u32 r = 0;
    for (u32 block = first; block < end && r == 0; ++block) {
        if (m_flash_api_p->SysEvtPoll()) {
            r = 1;
            break;
        }
        u32 phys[4], dieBlocks[4], dieIdx[4];
        BlockNumTranslate(block, phys, dieBlocks, dieIdx);
        const u32 sockets = SocketsOf(phys);
        r = ForEachDie(*this, dieIdx, [&]() -> u32 {
            // The data port reads the lowest active socket.
            const u32 active = theLM_Phapi.ActiveDUTMaskGet() & 0xFu;
            const u32 readSocket = active & (~active + 1);
            const bool hasBlock = !readSocket || (sockets & readSocket);
            for (u32 p = 0; p < m_PagesPerBlock; ++p) {
                u8* dst = nullptr;
                u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(block, p);
                m_bb_mgr_p->PageDataGetRead(block, p, dst, info);
                if (!dst) continue;
                if (!hasBlock && !ProgrammedOn(readSocket, block, p, info)) continue;
                if (PageReadSetup(block, dieBlocks, p, true)) return 12;
                // Never write past the window's last byte.
                if (info.pLast && dst + static_cast<size_t>(words) * wb > info.pLast + 1)
                    words = dst > info.pLast ? 0 : static_cast<u32>((info.pLast + 1 - dst) / wb);
                for (u32 w = 0; w < words; ++w, dst += wb) {
                    const u16 v = port::Read16(port);
                    if (wb == 1) *dst = static_cast<u8>(v);
                    else store_be16(dst, v);
                }
            }
            return 0;
        });
    }
    if (r == 0 && m_otp_info_p) r = ReadOTP(info);
    if (ResetDevice()) r = 12;
    if (r == 0) m_bb_mgr_p->NewImageDataNotify();
    return r;
}

u32 StdNand::ReadSecProt() {
    SwitchToDie(0, nullptr);
    return 0;
}
