// The partition sets of the XSR partition table ("Partition 1 ID" to
// "Partition 31 Length"), read as a counted list ("NumOfPartEntry" sets) or
// as a guarded list (sets until the first missing one), and the table of
// 31 entries of 16 bytes that goes to the partition table page.
#pragma once
#include <memory>

#include "BadBlockMgr.h"

namespace gbbm {

inline constexpr const char* kNumOfPartEntryName = "NumOfPartEntry";
inline constexpr const char* kPartitionFormatName = "Partition Table Format start size";

class XsrPartitionSettings {
public:
    static constexpr u32 kMaxEntries = 31;
    static constexpr u32 kEntryBytes = 16;
    static constexpr u32 kTableBytes = kMaxEntries * kEntryBytes;

    // The 124 setting names; entry k is the set numbered k + 1.
    struct Names {
        const char* id[kMaxEntries];
        const char* attribute[kMaxEntries];
        const char* start[kMaxEntries];
        const char* length[kMaxEntries];
    };
    static const Names kNames;

    XsrPartitionSettings();  // the table, from the module's heap

    // "NumOfPartEntry" (mandatory), then that many sets, every member
    // mandatory; above 31 raises 553 before any set is read. Answers the count.
    u32 ReadCountedList(BadBlockMgr& mgr, FlashProgAPI* api, const char* file);

    // Sets 1 .. 31 until one with a missing member: the host's error of that
    // read is caught, and the event log gets "Partition info number is <n>"
    // and the "Last partition info" line of set n (all 0 when n is 0).
    // Answers n, the complete sets read.
    u32 ReadGuardedList(BadBlockMgr& mgr, const char* file);

    // 1 + the sets among the first `read` whose Start and Length are both
    // non-zero, never more than `read` (no unread set is listed).
    u8 CountFromOne(u32 read) const;

    // Table entries 0 .. n - 1 from the values as read.
    void FillTable(u32 n);
    // The same, reading "Partition Table Format start size" (mandatory) for
    // every entry: non-0 divides Start and Length by block_main_bytes.
    void FillTableInBlocks(BadBlockMgr& mgr, const char* file, u32 n, u32 block_main_bytes);

    const u8* Table() const { return m_table.get(); }

    u32 id[kMaxEntries] = {};
    u32 attribute[kMaxEntries] = {};
    u32 start[kMaxEntries] = {};
    u32 length[kMaxEntries] = {};

private:
    // The four members of set k + 1, each mandatory.
    void ReadSet(BadBlockMgr& mgr, const char* file, u32 k);
    void StoreEntry(u32 k, u32 first_blk, u32 blocks);

    std::unique_ptr<u8[]> m_table;
};

}  // namespace gbbm
