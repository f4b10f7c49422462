// The per-socket map of the multi-partition schemes: entry b of a socket's
// map is the physical block that receives logical block b, built inside each
// partition on its own so that a bad block never shifts the next partition.
// The steps take what differs between the schemes as parameters: the list
// walked, the first physical block, the event-log line of a short partition.
#pragma once
#include <array>

#include "QmpPartitionTable.h"

constexpr u32 kNoBlock = 0xFFFFFFFF;  // map entry of a logical block without a physical one

// Allocates (host heap) the map of every socket that has none yet, 4 bytes per
// device block, every entry kNoBlock; a map made before stays. No memory:
// 553 with failText, or naming the map when there is none.
void AllocatePartitionMaps(const PartitionContext& ctx, u32* maps[4], const char* failText = nullptr);
// Frees every map there is and sets its pointer to null.
void FreePartitionMaps(FlashProgAPI* api, u32* maps[4]);

// A socket's listed bad blocks, in the order they were reported (ascending).
struct ListedBadBlocks {
    const BadBlkTable* entries;
    u32 count;
    u32 operator[](u32 k) const { return entries[k].bad_blk; }
};
ListedBadBlocks SocketBadBlocks(const BadBlockMgr& scheme, int dut);

// Listed blocks b with lo <= b <= hi.
template <class List>
u32 CountListed(const List& list, u32 count, u32 lo, u32 hi) {
    u32 n = 0;
    for (u32 k = 0; k < count; ++k) n += list[k] >= lo && list[k] <= hi;
    return n;
}

// Walks logical blocks start to end of one partition: logical block start + n
// goes to the (n+1)-th block from phys that is not in the ascending list
// (entries below start never shift it). The walk has no bound at end: its
// last blocks may land past it. place turns a walk position into the map
// entry; an entry at or past the device becomes kNoBlock.
template <class List, class Place>
void WalkPartition(const List& list, u32 count, u32 start, u32 end, u64 phys, u32* map, u32 devBlocks,
                   Place place) {
    u32 cursor = 0;
    for (s32 log = s32(start); log <= s32(end); ++log) {
        while (cursor < count && list[cursor] < start) ++cursor;
        while (cursor < count && list[cursor] == phys) ++phys, ++cursor;
        const u64 block = place(phys);
        map[log] = block < devBlocks ? u32(block) : kNoBlock;
        ++phys;
    }
}
template <class List>
void WalkPartition(const List& list, u32 count, u32 start, u32 end, u64 phys, u32* map, u32 devBlocks) {
    WalkPartition(list, count, start, end, phys, map, devBlocks, [](u64 p) { return p; });
}

// The map build of every socket: each map cleared to kNoBlock; per used slot
// the socket's listed bad blocks inside [Start, End] counted into partBad
// and, beyond Size - Length, the event-log line notEnoughFormat (filled with
// the slot index and the socket number) and a READ failure of that socket;
// End at or past the device and a negative Start are assertions (error 32);
// then the walk from Start. Answers 1 when the host answered that no socket
// is left, else 0.
u32 BuildPartitionMaps(const PartitionContext& ctx, const QmpPartitionTable& t, u32* const maps[4],
                       u32* const partBad[4], const char* notEnoughFormat);

// phys[i] = entry log of socket i's map (kNoBlock past the device or without maps).
void TranslateByMaps(u32* const maps[4], u32 devBlocks, u32 log, u32 phys[4]);
// After the base page answer: a socket whose map has no block for blk gets no
// data (the engine would address it at the logical block); with no socket
// left the page goes to none.
void WithholdUnmappedSockets(u32* const maps[4], u32 devBlocks, u32 blk, DATA_MODE_E& mode, u8* data[4]);
