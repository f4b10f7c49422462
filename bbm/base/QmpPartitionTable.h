// The partition table of the multi-partition schemes: partitions read from the
// job settings slot by slot, the rules a table must keep, and the edits of the
// host's program list (list 1) that follow from it. Each step takes what
// differs between the schemes as parameters: slot count, setting names, the
// tail and update handling of the gap walk.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "BadBlockMgr.h"

constexpr u32 kQmpSlots = 16;
constexpr u32 kUnusedPartition = 0xFFFFFFFF;  // Start of a free slot

// A scheme's slots as the partition steps see them: four arrays that the
// scheme owns, one entry per slot, all in blocks.
struct QmpPartitionTable {
    u32* start;
    u32* end;     // inclusive
    u32* length;  // logical blocks of image data
    u32* size;    // End - Start + 1
    u32 slots;
    // A fourth field per slot, read after Length by the names' fourth field;
    // null when the scheme has none.
    u32* attribute = nullptr;
    bool IsUsed(u32 k) const { return start[k] != kUnusedPartition; }
};

// The setting names of a scheme's slots, "<prefix><n> <field>" with
// n = slot + first number, made once; the pointers stay valid for the
// module's life.
class PartitionSettingNames {
public:
    PartitionSettingNames(const char* prefix, u32 firstNumber, u32 slots,
                          std::initializer_list<const char*> fields = {"Start", "End", "Length"});
    const char* Name(u32 field, u32 slot) const { return m_names[size_t(field) * m_slots + slot].c_str(); }
    const char* Start(u32 slot) const { return Name(0, slot); }
    const char* End(u32 slot) const { return Name(1, slot); }
    const char* Length(u32 slot) const { return Name(2, slot); }
    // The slot as its settings number it: "<prefix><n>".
    std::string SlotLabel(u32 slot) const;

private:
    std::string m_prefix;
    u32 m_first;
    u32 m_slots;
    std::vector<std::string> m_names;  // field by field, slot by slot
};

// "QMP Partition 1 Start" ... "QMP Partition 16 Length".
const PartitionSettingNames& QmpPartitionNames();

// What the partition steps need of the scheme that runs them.
struct PartitionContext {
    BadBlockMgr& scheme;  // mandatory settings and the bad block lists
    FlashProgAPI* api;
    u32 dev_blocks;
    const char* file;  // the scheme's unit, named in the errors it raises
};

// One slot: Start, End and Length (and the attribute when the table keeps
// one), each a mandatory setting, in that order; Size; End beyond the device (other than all ones) stops with 553. End equal
// to the device size passes here. With pagesPerBlock non-zero the settings
// are page numbers: Start and End are rounded down to blocks, Length up.
void ReadPartitionSlot(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                       u32 k, u32 pagesPerBlock = 0);
// Every slot, from the first.
void ReadPartitionTable(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                        u32 pagesPerBlock = 0);

// One used slot's own rules: End not below Start, Length within Size. A slot
// that breaks one stops with 553 naming it by its settings number.
void CheckPartitionFit(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                       u32 k);
// The rules of a table whose used slots run in block order: the used slots
// are the first ones (unless freeSlotsBetween), each fits (CheckPartitionFit),
// and each Start is at or after the previous used slot's Start + Length.
// Stops with 553 at the first slot that breaks one; nothing is edited before.
// An End may still lie inside the next slot's range: the map build keeps
// each slot's data below the next one's Start.
void CheckPartitionOrder(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                         bool freeSlotsBetween = false);

// Deselects blocks [from, to) from list 1, highest first; blocks outside the
// device are left alone.
void DeselectBlocks(const PartitionContext& ctx, std::int64_t from, std::int64_t to);

struct GapWalkOptions {
    bool tailAfterLastSlot = true;  // a used last slot also deselects after its data
    bool updatePerSlot = true;      // SectorSelectionUpdate once per slot
};
// Deselects from list 1 every block without image data of an ordered table,
// walking the slots from the last down: below the first partition, each
// partition's tail after its Length and the space up to the next, and after
// the last partition's data. gap[k] receives the blocks deselected below slot k.
void DeselectPartitionGaps(const PartitionContext& ctx, const QmpPartitionTable& t, u32* gap,
                           GapWalkOptions options = {});

// A used slot's data against the device: Start, then Start + Length (553
// "Partition Start Address is invalid value." / "Partition Length is invalid
// value."), then its fit (CheckPartitionFit).
void CheckPartitionData(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names,
                        u32 k);
// Selects on list 1 blocks Start to Start + Length - 1 of slot k.
void SelectSlotData(const PartitionContext& ctx, const QmpPartitionTable& t, u32 k);
// Selects on list 1 exactly the data blocks of every used slot, each slot for
// itself: every block deselected first, then per used slot its data checked
// (CheckPartitionData) and selected.
void SelectPartitionData(const PartitionContext& ctx, const QmpPartitionTable& t, const PartitionSettingNames& names);
