// The control blocks of one socket and the replacement of each of its
// listed bad blocks, taken from the reserved block area (RBA): locked-area
// blocks from the device end downward, unlocked-area blocks from above the
// control blocks at the RBA start upward.
#pragma once
#include "BadBlockMgr.h"
#include "reserved_area/GbbmLayout.h"

namespace gbbm {

inline constexpr u32 kNoBlock = 0xFFFFFFFF;

// Three control blocks (GBBM2: UPCB#1, UPCB#2, LPCB) or six (GBBM v2.2 and
// XSR: two blank blocks, the UPCB and its partner, the LPCB and its partner).
enum class ControlBlockSet : u32 { kThree = 3, kSix = 6 };

struct ControlBlocks {
    u32 blank1_blk = kNoBlock;  // six only
    u32 blank2_blk = kNoBlock;  // six only
    u32 first_upcb_blk = kNoBlock;
    u32 second_upcb_blk = kNoBlock;
    u32 first_lpcb_blk = kNoBlock;
    u32 second_lpcb_blk = kNoBlock;  // six only

    // The block of control block d, in the order the engine addresses them
    // after the data blocks (three: UPCB#1, UPCB#2, LPCB; six: blank 1,
    // blank 2, UPCB, UPCB partner, LPCB, LPCB partner); kNoBlock past the last.
    u32 Block(ControlBlockSet set, u32 d) const;
};

// Whether blk stands in the list (a linear search).
bool IsListed(const BadBlkTable* list, u32 listed, u32 blk);
// The highest block at or below x that is not listed.
u32 SkipDown(const BadBlkTable* list, u32 listed, u32 x);
// The lowest block at or above x that is not listed.
u32 SkipUp(const BadBlkTable* list, u32 listed, u32 x);

// Chooses the control blocks (the LPCB blocks by skipping down from the
// last device block, the others by skipping up from the RBA start), then
// writes repl_blk of each entry in list order: a locked-area block takes the
// next block skipped down, an unlocked-area block the next skipped up, a
// block inside the RBA keeps itself; blocks below areas.locked_first are left
// alone. Raises 552 "RBA table overflow" when the two runs meet.
ControlBlocks AllocateControlBlocks(BadBlkTable* list, u32 listed, const RbaLayout& areas, ControlBlockSet set,
                                    FlashProgAPI* api, const char* file);

}  // namespace gbbm
