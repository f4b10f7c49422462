#include "reserved_area/ControlBlockAllocator.h"

namespace gbbm {

u32 ControlBlocks::Block(ControlBlockSet set, u32 d) const {
    if (set == ControlBlockSet::kThree) {
        const u32 three[] = {first_upcb_blk, second_upcb_blk, first_lpcb_blk};
        return d < 3 ? three[d] : kNoBlock;
    }
    const u32 six[] = {blank1_blk, blank2_blk, first_upcb_blk, second_upcb_blk, first_lpcb_blk, second_lpcb_blk};
    return d < 6 ? six[d] : kNoBlock;
}

bool IsListed(const BadBlkTable* list, u32 listed, u32 blk) {
    for (u32 j = 0; j < listed; ++j)
        if (list[j].bad_blk == blk) return true;
    return false;
}

u32 SkipDown(const BadBlkTable* list, u32 listed, u32 x) {
    while (IsListed(list, listed, x)) --x;
    return x;
}

u32 SkipUp(const BadBlkTable* list, u32 listed, u32 x) {
    while (IsListed(list, listed, x)) ++x;
    return x;
}

ControlBlocks AllocateControlBlocks(BadBlkTable* list, u32 listed, const RbaLayout& areas, ControlBlockSet set,
                                    FlashProgAPI* api, const char* file) {
    ControlBlocks c;
    const bool six = set == ControlBlockSet::kSix;

    c.first_lpcb_blk = SkipDown(list, listed, areas.dev_blocks - 1);
    u32 down = c.first_lpcb_blk - 1;
    if (six) {
        c.second_lpcb_blk = SkipDown(list, listed, down);
        down = c.second_lpcb_blk - 1;
    }

    u32 up = areas.rba_start;
    if (six) {
        c.blank1_blk = SkipUp(list, listed, up);
        c.blank2_blk = SkipUp(list, listed, c.blank1_blk + 1);
        up = c.blank2_blk + 1;
    }
    c.first_upcb_blk = SkipUp(list, listed, up);
    c.second_upcb_blk = SkipUp(list, listed, c.first_upcb_blk + 1);
    up = c.second_upcb_blk + 1;

    const BlockRange locked = areas.LockedArea();
    const BlockRange unlocked = areas.UnlockedArea();
    for (u32 j = 0; j < listed; ++j) {
        BadBlkTable& e = list[j];
        if (e.bad_blk < areas.locked_first) continue;
        if (locked.Holds(e.bad_blk)) {
            e.repl_blk = SkipDown(list, listed, down);
            down = e.repl_blk - 1;
        } else if (unlocked.Holds(e.bad_blk)) {
            e.repl_blk = SkipUp(list, listed, up);
            up = e.repl_blk + 1;
        } else {
            e.repl_blk = e.bad_blk;
        }
    }
    if (up - 1 >= down + 1) api->ErrorThrow(ERR_CONFIG, __LINE__, file, "RBA table overflow");
    return c;
}

}  // namespace gbbm
