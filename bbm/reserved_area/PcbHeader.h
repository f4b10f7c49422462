// The PCB header page: tag, version 1, partner block, eight zero bytes.
#pragma once
#include "AlgTypes.h"

namespace gbbm {

inline constexpr char kUnlockedPcbTag[] = "ULOCKPCH";
inline constexpr char kLockedPcbTag[] = "LOCKPCHD";
inline constexpr u32 kPcbHeaderBytes = 20;

// Writes main bytes 0-19 (the 8 tag characters, version 01 00, the partner
// block's low 16 bits little-endian, eight 00); the rest is left as it is.
void BuildPcbHeader(u8* main, const char* tag, u32 partner_blk);

}  // namespace gbbm
