// The EULQ page of the GBBM v2.2 schemes: "EULQID" and "EULQSize" as
// little-endian words, then the texts of "EULQInf1" and "EULQInf2" in two
// fields of 252 bytes.
#pragma once
#include "BadBlockMgr.h"

namespace gbbm {

inline constexpr const char* kEulqIdName = "EULQID";
inline constexpr const char* kEulqSizeName = "EULQSize";
inline constexpr const char* kEulqInf1Name = "EULQInf1";
inline constexpr const char* kEulqInf2Name = "EULQInf2";

struct EulqInfo {
    static constexpr u32 kAreaBytes = 512;
    static constexpr u32 kTextBytes = 252;
    static constexpr u32 kPageBytes = 8 + 2 * kTextBytes;  // ends at main byte 512

    // "EULQID" and "EULQSize" (mandatory); the area 0xFF, then each text
    // up to and including its NUL, at most 252 bytes (a longer text fills
    // its field without one); a missing text leaves its field 0xFF.
    void Read(BadBlockMgr& mgr, FlashProgAPI* api, const char* file);
    // Writes main bytes 0-511 of a page that is already 0xFF.
    void BuildPage(u8* main) const;

    u32 id = 0;
    u32 size = 0;
    u8 area[kAreaBytes] = {};
};

}  // namespace gbbm
