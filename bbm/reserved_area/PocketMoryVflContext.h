// The VFL context of one bank of a PocketMory socket: 2012 bytes, its words
// held big-endian in memory and written to flash little-endian at the same
// offsets.
#pragma once
#include "AlgTypes.h"

class PocketMoryVflContext {
public:
    static constexpr u32 kBytes = 2012;
    static constexpr u32 kTableEntries = 800;  // one per block from the reserved area's start
    static constexpr u32 kFlagBytes = 4;       // VFL block candidates
    static constexpr u32 kBitmapBytes = 256;   // one bit per group of 8 blocks
    static constexpr u32 kBlockGroups = kBitmapBytes * 8;
    static constexpr u8 kFlagGood = 0, kFlagBad = 1;

    explicit PocketMoryVflContext(u8* bytes) : m_bytes(bytes) {}

    // The fixed fields: the bank, ten block numbers from first on, no bad
    // block counted, no VFL block chosen (index 3); table entries 0, bitmap
    // all groups good, flags not examined.
    void Reset(u32 bank, u32 first);
    u16 Entry(u32 k) const;
    void SetEntry(u32 k, u16 value);
    void CountBad();
    u16 BadCount() const;
    // Offset 150: the count, or half of it on two planes.
    void SetPlaneCount(u32 planes);
    // Clears the bitmap bit of block x's group (x below 8 x kBlockGroups).
    void MarkGroupBad(u32 x);
    u8 Flag(u32 i) const { return m_bytes[kFlagsOffset + i]; }
    void SetFlag(u32 i, u8 value) { m_bytes[kFlagsOffset + i] = value; }
    void SetVflBlockIndex(u32 index);

    // The context as flash holds it.
    void WriteLittleEndian(u8* out) const;

private:
    static constexpr u32 kBankOffset = 0;
    static constexpr u32 kBlockListOffset = 4, kBlockListEntries = 65, kBlockListUsed = 10;
    static constexpr u32 kAllOnesOffset = 136, kVflIndexOffset = 140, kCountOffset = 144, kPlaneCountOffset = 150;
    static constexpr u32 kTableOffset = 152;
    static constexpr u32 kBitmapOffset = kTableOffset + 2 * kTableEntries;  // 1752
    static constexpr u32 kFlagsOffset = kBitmapOffset + kBitmapBytes;       // 2008

    u8* m_bytes;
};
