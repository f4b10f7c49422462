// The bad block relocation table that a target's boot ROM reads from the
// last page of block 0: the magic 0x524E, the count N of the socket's listed
// bad blocks, then N entries {bad block, replacement} in list order, each a
// 16-bit field. An 8-bit bus stores each field low byte first, a 16-bit bus
// high byte first, so that a field is exactly one bus word. The region spans
// 4 + 4R bytes for R reserved blocks (unused entry slots 0xFF); the image
// supplies the rest of the page. Which code protects the page, and where its
// parity goes, is the writer's choice.
#pragma once
#include "AlgTypes.h"
#include "BadBlockMgr.h"

struct NrRelocTable {
    static constexpr u16 kMagic = 0x524E;
    // Replacement field of a bad block that lies inside the reserved area.
    static constexpr u16 kInsideArea = 0xFFFF;

    static constexpr u64 RegionBytes(u32 reserved) { return 4 + 4 * u64{reserved}; }

    // Fills the page with 0xFF and writes the table of count list entries,
    // entry k replaced by repl[k], or kInsideArea when its block is at or
    // above area_first. False (the page left all 0xFF) for a bus word size
    // other than 1 or 2 bytes.
    static bool Write(u8* page, u32 page_bytes, u32 word_bytes, const BadBlkTable* list, const u32* repl, u32 count,
                      u32 area_first);
    // Copies the image page's bytes from the end of the table region to the
    // end of the page (spare included) into the table page.
    static void ImageBytesCopy(u8* table_page, const u8* image_page, u32 page_bytes, u32 reserved);

    // How many listed blocks are at or below b (b itself included).
    static u32 Rank(const BadBlkTable* list, u32 count, u32 b);
    // The rank-th block (rank from 1), counting down from end - 1, that is
    // not listed; kNoBlock when fewer such blocks lie below end.
    static u32 NthUnlistedDown(const BadBlkTable* list, u32 count, u32 end, u32 rank);
    // The rank-th block (rank from 1), counting up from start, that is not
    // listed; kNoBlock when it would lie past the last u32 block number.
    static u32 NthUnlistedUp(const BadBlkTable* list, u32 count, u32 start, u32 rank);
    static constexpr u32 kNoBlock = 0xFFFFFFFFu;
};
