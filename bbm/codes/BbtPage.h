// The flash bad block table page: two bits per block (11 good, 00 bad, 10
// reserved for the table's own blocks), block b in bits 2(b mod 4) and
// 2(b mod 4) + 1 of table byte b / 4; bytes and bits past the last block are
// ones. A page names itself with "Bbt0" (main table) or "1tbB" (mirror),
// optionally followed by the version byte. Where the pattern lies, and which
// code protects the page, is the writer's choice.
#pragma once
#include "AlgTypes.h"

struct BbtPage {
    enum BlockState : u8 { kBad = 0x0, kReserved = 0x2, kGood = 0x3 };
    static constexpr u32 kPatternBytes = 4;
    static constexpr u8 kMainPattern[kPatternBytes] = {'B', 'b', 't', '0'};
    static constexpr u8 kMirrorPattern[kPatternBytes] = {'1', 't', 'b', 'B'};
    static constexpr u8 kVersion = 0x01;

    // Table bytes that describe blocks blocks.
    static constexpr u32 TableBytes(u32 blocks) { return (blocks + 3) / 4; }
    // All blocks good: the table's bytes set to 0xFF.
    static void Clear(u8* table, u32 blocks);
    // Puts a block's two bits, leaving its neighbours in the byte alone.
    static void SetBlock(u8* table, u32 block, BlockState state);
    // Clears a block's two bits (the table's "bad").
    static void MarkBad(u8* table, u32 block);
    static BlockState StateOf(const u8* table, u32 block);
    // The pattern at at, and the version byte after it when withVersion.
    static void PutPattern(u8* at, bool mirror, bool withVersion);
};

// A block's byte in the table, and that byte's value with only the block's
// two bits cleared (0xFC, 0xF3, 0xCF, 0x3F for block mod 4 = 0 to 3).
void ParseBlockNum(u32 block, u32& byteIndex, u32& byteValue);
