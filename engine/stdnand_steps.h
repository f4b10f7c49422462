// Small pieces shared by the engine's program, verify, read, blank check and
// erase units: one page's data as the scheme gives it, socket restore, host
// buffers and the per-die loop.
#pragma once
#include <optional>

#include "HostBuffer.h"
#include "LM_Phapi.h"
#include "stdnand.h"

struct StdNandPage {
    DATA_MODE_E mode = DATA_MODE_IMAGE;
    u8* data[4] = {};
    u32 words = 0;
    u32 sockets = 0;  // DUT mask that gets the page; 0xF = all
};

// Puts back the sockets that one page or block took out, on every exit.
class DutsRestore {
public:
    explicit DutsRestore(StdNand& e) : m_e(e) {}
    ~DutsRestore() { Restore(); }
    void Arm() { m_armed = true; }
    void Restore() {
        if (m_armed) m_e.SetDutsState(0xFF);
        m_armed = false;
    }
    DutsRestore(const DutsRestore&) = delete;
    DutsRestore& operator=(const DutsRestore&) = delete;

private:
    StdNand& m_e;
    bool m_armed = false;
};

// Runs step() once per die that holds one of the sockets' blocks; the first
// non-zero answer ends the loop and is returned.
template <class Step>
u32 ForEachDie(StdNand& e, u32* dieIdx, Step step) {
    const u32 dies = ((e.GetDevParms()->AlgFlags >> 8) & 0xF) + 1;
    for (u32 d = 0; d < dies; ++d) {
        if (!e.CheckDieExist(d, dieIdx) || !e.SwitchToDie(d, dieIdx)) continue;
        if (u32 r = step()) return r;
    }
    return 0;
}

inline u32 BlockEnd(const ImagePageInfo& info, u32 limit) {
    const u32 end = info.firstBlock + info.numBlocks;
    return end < limit ? end : limit;
}

// Socket bits of a page-engine result word: bit i (differs) or bit i + 4 (fails outright).
inline u8 DutMaskOfResult(u32 result) { return static_cast<u8>((result | (result >> 4)) & 0xF); }

// The sockets a translation gives a device block. An all-ones entry leaves a
// socket nothing of that block to check, erase or read: the
// engine would address the logical block's own number there.
inline u32 SocketsOf(const u32 phys[4]) {
    u32 sockets = 0;
    for (u32 i = 0; i < 4; ++i)
        if (phys[i] != 0xFFFFFFFFu) sockets |= 1u << i;
    return sockets;
}

// The one-block window through which blank check and erase ask the scheme
// for the pages of a block without a device block on some socket; opened on
// first need.
struct BlockProbe {
    std::optional<HostBuffer> buf;
    ImagePageInfo info;
};

// Takes out, for one page or block, the active sockets that get no data;
// false = no socket is left for it (the page or block is skipped).
inline bool KeepSocketsWithData(StdNand& e, u32 sockets, DutsRestore& restore) {
    if (sockets == 0xF) return true;
    restore.Arm();
    return e.SetDutsState(sockets);
}

// Runs step(block) for every block of [first, end) that the host selected in
// list (sector = block + offset), polling the host once per block before it;
// stops at the first non-zero answer (1 for a host event).
template <class Step>
u32 StdNand::ForEachSelectedBlock(u32 list, u32 first, u32 end, u32 offset, Step step) {
    for (u32 block = first; block < end; ++block) {
        if (!m_flash_api_p->SectorSelectedGet(list, block + offset)) continue;
        if (m_flash_api_p->SysEvtPoll()) return 1;
        if (u32 r = step(block)) return r;
    }
    return 0;
}

// Translates a logical block and runs step(dieBlocks, phys) on every die that holds it.
template <class Step>
u32 StdNand::ForEachBlockDie(u32 block, Step step) {
    u32 phys[4], dieBlocks[4], dieIdx[4];
    BlockNumTranslate(block, phys, dieBlocks, dieIdx);
    return ForEachDie(*this, dieIdx, [&] { return step(dieBlocks, phys); });
}
