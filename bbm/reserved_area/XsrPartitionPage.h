// The XSR partition table page: "XSRPARTI", the version, the entry count
// and the entries, all words little-endian; it ends by byte 512.
#pragma once
#include "AlgTypes.h"

namespace gbbm {

inline constexpr u32 kXsrPartitionVersion = 0x00011000;     // GBBM v2.2 and ULQ schemes
inline constexpr u32 kXsrPartitionVersionAdi = 0x00010000;  // the XSR scheme with its boot area

// Writes main bytes 0 .. 16 + 16 n - 1 (n at most 31) of a page that is
// already 0xFF: the tag, the version, n, then n table entries of 16 bytes.
void BuildXsrPartitionPage(u8* main, u32 version, const u8* table, u32 n);

}  // namespace gbbm
