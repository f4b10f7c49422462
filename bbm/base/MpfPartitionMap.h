// The per-socket map of the multi-partition schemes: entry b of a socket's
// map is the physical block that receives logical block b, built inside each
// partition on its own so that a bad block never shifts the next partition.
// The steps take what differs between the schemes as parameters: the list
// walked, the first physical block, the event-log line of a short partition.
#pragma once
#include <array>
#include <functional>

#include "QmpPartitionTable.h"

constexpr u32 kNoBlock = 0xFFFFFFFF;  // map entry of a logical block without a physical one

// Allocates (host heap) the map of every socket that has none yet, 4 bytes per
// device block, every entry kNoBlock; a map made before stays. No memory:
// 553 with failText, or naming the map when there is none.
void AllocatePartitionMaps(const PartitionContext& ctx, u32* maps[4], const char* failText = nullptr);
// Frees every map there is and sets its pointer to null.
void FreePartitionMaps(FlashProgAPI* api, u32* maps[4]);

// A socket's listed bad blocks, in the order they were reported (ascending),
// or (blocks set) a plain ascending list in another numbering.
struct ListedBadBlocks {
    const BadBlkTable* entries;
    u32 count;
    const u32* blocks = nullptr;
    u32 operator[](u32 k) const { return blocks ? blocks[k] : entries[k].bad_blk; }
};
ListedBadBlocks SocketBadBlocks(const BadBlockMgr& scheme, int dut);

// Listed blocks b with lo <= b <= hi.
template <class List>
u32 CountListed(const List& list, u32 count, u32 lo, u32 hi) {
    u32 n = 0;
    for (u32 k = 0; k < count; ++k) n += list[k] >= lo && list[k] <= hi;
    return n;
}

// Logical blocks first to last (an even count) that a walk maps two at a
// time: a pair that holds a listed block is passed over whole. Only a
// partition holding the whole range walks it so; empty by default.
struct PairRange {
    u32 first = 1, last = 0;
    bool Within(u32 start, u32 end) const { return first <= last && start <= first && last <= end; }
    bool Holds(u32 log) const { return log >= first && log <= last; }
};

constexpr u64 kNoNextPartition = ~u64{0};

// Walks logical blocks start to end of one partition: logical block start + n
// goes to the (n+1)-th block from phys that is not in the ascending list
// (entries below start never shift it); inside pairs (when the partition
// holds them) two blocks at a time. The walk has no bound at end: its last
// blocks may land past it. place turns a walk position into the map entry;
// an entry at or past the device becomes kNoBlock, and a position at or past
// the device (the second half of a last pair) writes nothing, as the map
// ends there. Answers whether one of the first dataBlocks logical blocks
// landed outside the partition's room: past end, or (a logical block below
// nextStart) at or past nextStart, where the next partition's data begin.
template <class List, class Place>
bool WalkPartition(const List& list, u32 count, u32 start, u32 end, u64 phys, u32* map, u32 devBlocks,
                   Place place, PairRange pairs = {}, u32 dataBlocks = 0, u64 nextStart = kNoNextPartition) {
    const bool paired = pairs.Within(start, end);
    bool dataOutside = false;
    const auto put = [&](u32 log, u64 at) {
        if (log >= devBlocks) return;
        const u64 block = place(at);
        map[log] = block < devBlocks ? u32(block) : kNoBlock;
        dataOutside |= log - start < dataBlocks && (at > end || (log < nextStart && at >= nextStart));
    };
    u32 cursor = 0;
    for (s32 log = s32(start); log <= s32(end); ++log) {
        while (cursor < count && list[cursor] < start) ++cursor;
        if (paired && pairs.Holds(u32(log))) {
            while (cursor < count && (list[cursor] == phys || list[cursor] == phys + 1)) {
                phys += 2;
                while (cursor < count && list[cursor] < phys) ++cursor;
            }
            put(u32(log), phys);
            put(u32(++log), phys + 1);
            phys += 2;
            continue;
        }
        while (cursor < count && list[cursor] == phys) ++phys, ++cursor;
        put(u32(log), phys);
        ++phys;
    }
    return dataOutside;
}
template <class List>
void WalkPartition(const List& list, u32 count, u32 start, u32 end, u64 phys, u32* map, u32 devBlocks) {
    WalkPartition(list, count, start, end, phys, map, devBlocks, [](u64 p) { return p; });
}

// What a map build may walk in place of the device's own blocks.
struct PartitionWalk {
    // Socket i's list in the walk's numbering, ascending; unset: its listed
    // bad blocks.
    std::function<ListedBadBlocks(int dut)> list;
    // The device block of a walk position; unset: the position itself.
    std::function<u64(u64)> toDevice;
    PairRange pairs;
    // The walk starts this many positions below Start (wrapping below 0 to
    // positions past the device); entries below Start still never shift it.
    u32 startBelow = 0;
    // A partition's data stay below the next partition's Start (see
    // NextDataStart) as well as within its End: where the ranges overlap, a
    // walk pushed past that Start would give two logical blocks one block.
    // For schemes whose list 1 holds every slot's data blocks.
    bool boundByNextPartition = false;
};

// The lowest Start above slot j's among the other used slots that hold data
// (Length above 0) or whose walk takes over some of slot j's data (a Start
// inside them); kNoNextPartition when there is none.
u64 NextDataStart(const QmpPartitionTable& t, u32 j);

// Slot j of socket dut: its listed bad blocks inside [Start, End] counted into
// partBad[j] and, beyond Size - Length, the event-log line notEnoughFormat
// (slot index, socket number) and a READ failure of the socket. Answers 1
// when the host answered that no socket is left, else 0.
u32 CountPartitionBad(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j, int dut,
                      const ListedBadBlocks& list, u32* partBad, const char* notEnoughFormat);
// The event-log line notEnoughFormat of slot j (slot index, socket number)
// and a READ failure of socket dut; 1 when no socket is left.
u32 ReportShortPartition(const PartitionContext& ctx, u32 j, int dut, const char* notEnoughFormat);
// Slot j's assertions: End at or past the device, a negative Start (error
// 32). False when one was raised.
bool PartitionAssertsHold(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j);
// Slot j's plain walk from Start into map, after its assertions. False when
// an assertion was raised.
bool WalkPartitionSlot(const PartitionContext& ctx, const QmpPartitionTable& t, u32 j, const ListedBadBlocks& list,
                       u32* map);
// Writes line to the event log and fails socket dut's READ (address 0,
// expected 1); false when the host answered that no socket is left.
bool ReportSocketReadFailure(const PartitionContext& ctx, int dut, const char* line);

// Walks logical blocks start to end: each on the next position from phys
// that listed(position) does not name, whatever the order of the list the
// predicate stands for; positions at or past the device map to kNoBlock.
template <class Listed>
void WalkPartitionAnyOrder(Listed listed, u32 start, u32 end, u64 phys, u32* map, u32 devBlocks) {
    for (s32 log = s32(start); log <= s32(end); ++log) {
        while (listed(phys)) ++phys;
        map[log] = phys < devBlocks ? u32(phys) : kNoBlock;
        ++phys;
    }
}

// The map build of every socket: each map cleared to kNoBlock; per used slot
// the socket's listed bad blocks inside [Start, End] counted into partBad
// and, beyond Size - Length, the event-log line notEnoughFormat (filled with
// the slot index and the socket number) and a READ failure of that socket;
// End at or past the device and a negative Start are assertions (error 32);
// then the walk from Start, after which a data block landed past End (pairs
// can do that within the count) or (boundByNextPartition) on the next
// partition's data reports the socket the same way, once per partition.
// Answers 1 when the host answered that no socket is left, else 0.
u32 BuildPartitionMaps(const PartitionContext& ctx, const QmpPartitionTable& t, u32* const maps[4],
                       u32* const partBad[4], const char* notEnoughFormat, const PartitionWalk& walk = {});

// phys[i] = entry log of socket i's map (kNoBlock past the device or without maps).
void TranslateByMaps(u32* const maps[4], u32 devBlocks, u32 log, u32 phys[4]);
// After the base page answer: a socket whose map has no block for blk gets no
// data (the engine would address it at the logical block); with no socket
// left the page goes to none.
void WithholdUnmappedSockets(u32* const maps[4], u32 devBlocks, u32 blk, DATA_MODE_E& mode, u8* data[4]);
// The same for a translation already made: a socket whose phys is kNoBlock
// gets no data.
void WithholdSocketsWithoutBlock(const u32 phys[4], DATA_MODE_E& mode, u8* data[4]);
