// Page geometry, device areas and page kinds shared by the builders of the
// GBBM control pages (PCB headers, bad-block maps, spares, composites).
#pragma once
#include "AlgTypes.h"

namespace gbbm {

// One page buffer: the main area followed by the spare area, in bytes.
struct PageLayout {
    u32 main_bytes;
    u32 spare_bytes;
    u32 PageBytes() const { return main_bytes + spare_bytes; }
};

// The physical blocks first .. end - 1.
struct BlockRange {
    u32 first;
    u32 end;
    bool Holds(u32 blk) const { return blk >= first && blk < end; }
};

// The device areas of one job, in physical block numbers: the locked area
// below the unlocked start, the unlocked area up to the reserved block area
// (RBA), the RBA up to the device end.
struct RbaLayout {
    u32 dev_blocks;
    u32 pages_per_blk;
    u32 rba_start;
    u32 unlocked_start;
    // Locked-area blocks below this get no replacement and no map entry
    // (a boot area ahead of the GBBM area); 0 when there is none.
    u32 locked_first = 0;

    BlockRange LockedArea() const { return {locked_first, unlocked_start}; }
    BlockRange UnlockedArea() const { return {unlocked_start, rba_start}; }
};

// The page kinds, as the spare writers take them (`special_block`).
enum : u8 {
    kKindUnlockedHeader = 0,  // "ULOCKPCH" PCB header
    kKindBlank = 1,           // blank PCB page (the XSR partition table page in the v2.2 schemes)
    kKindLockedHeader = 2,    // "LOCKPCHD" PCB header
    kKindUnlockedMap = 3,     // UBMP
    kKindLockedMap = 4,       // LBMP
};

inline constexpr u32 kSectorBytes = 512;
inline constexpr u32 kSpareGroupBytes = 16;
inline constexpr u32 kSectorsPerLargePage = 4;

}  // namespace gbbm
