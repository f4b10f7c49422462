#include "reserved_area/XsrPartitionSettings.h"

#include <cstdio>
#include <cstring>

#include "byte_order.h"

namespace gbbm {

#define XSR_PARTITION_NAMES(member)                                                                                  \
    {                                                                                                                \
        "Partition 1 " member, "Partition 2 " member, "Partition 3 " member, "Partition 4 " member,                  \
            "Partition 5 " member, "Partition 6 " member, "Partition 7 " member, "Partition 8 " member,              \
            "Partition 9 " member, "Partition 10 " member, "Partition 11 " member, "Partition 12 " member,           \
            "Partition 13 " member, "Partition 14 " member, "Partition 15 " member, "Partition 16 " member,          \
            "Partition 17 " member, "Partition 18 " member, "Partition 19 " member, "Partition 20 " member,          \
            "Partition 21 " member, "Partition 22 " member, "Partition 23 " member, "Partition 24 " member,          \
            "Partition 25 " member, "Partition 26 " member, "Partition 27 " member, "Partition 28 " member,          \
            "Partition 29 " member, "Partition 30 " member, "Partition 31 " member                                   \
    }

const XsrPartitionSettings::Names XsrPartitionSettings::kNames = {
    XSR_PARTITION_NAMES("ID"),
    XSR_PARTITION_NAMES("Attribute"),
    XSR_PARTITION_NAMES("Start"),
    XSR_PARTITION_NAMES("Length"),
};

#undef XSR_PARTITION_NAMES

XsrPartitionSettings::XsrPartitionSettings() : m_table(new u8[kTableBytes]) {
    std::memset(m_table.get(), 0xFF, kTableBytes);
}

void XsrPartitionSettings::ReadSet(BadBlockMgr& mgr, const char* file, u32 k) {
    mgr.SFValueGetPrivate(kNames.id[k], &id[k], __LINE__, file);
    mgr.SFValueGetPrivate(kNames.attribute[k], &attribute[k], __LINE__, file);
    mgr.SFValueGetPrivate(kNames.start[k], &start[k], __LINE__, file);
    mgr.SFValueGetPrivate(kNames.length[k], &length[k], __LINE__, file);
}

u32 XsrPartitionSettings::ReadCountedList(BadBlockMgr& mgr, FlashProgAPI* api, const char* file) {
    u32 count = 0;
    mgr.SFValueGetPrivate(kNumOfPartEntryName, &count, __LINE__, file);
    if (count > kMaxEntries) {
        // The value arrays and the table hold 31 entries.
        char msg[96];
        std::snprintf(msg, sizeof msg, "%s = %u exceeds the limit of %u", kNumOfPartEntryName, unsigned(count),
                      unsigned(kMaxEntries));
        api->ErrorThrow(ERR_RUNTIME, __LINE__, file, msg);
        return 0;
    }
    for (u32 k = 0; k < count; ++k) ReadSet(mgr, file, k);
    return count;
}

u32 XsrPartitionSettings::ReadGuardedList(BadBlockMgr& mgr, const char* file) {
    for (u32 n = 0; n < kMaxEntries; ++n) {
        try {
            ReadSet(mgr, file, n);
        } catch (...) {
            // A missing member ends the list; the set it belongs to does not count.
            char line[160];
            int len = std::snprintf(line, sizeof line, "Partition info number is %d \n", int(n));
            mgr.MgrLogMsg(line, len);
            const u32 last = n ? n - 1 : 0;
            const bool any = n != 0;
            len = std::snprintf(line, sizeof line,
                                "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n",
                                int(n), unsigned(any ? id[last] : 0), unsigned(any ? attribute[last] : 0),
                                unsigned(any ? start[last] : 0), unsigned(any ? length[last] : 0));
            mgr.MgrLogMsg(line, len);
            return n;
        }
    }
    return kMaxEntries;
}

u8 XsrPartitionSettings::CountFromOne(u32 read) const {
    if (read > kMaxEntries) read = kMaxEntries;
    u8 count = 1;
    for (u32 k = 0; k < read; ++k)
        if (start[k] != 0 && length[k] != 0) ++count;
    return count > read ? u8(read) : count;
}

void XsrPartitionSettings::StoreEntry(u32 k, u32 first_blk, u32 blocks) {
    u8* e = m_table.get() + k * kEntryBytes;
    store_le32(e, id[k]);
    store_le32(e + 4, attribute[k]);
    store_le32(e + 8, first_blk);
    store_le32(e + 12, blocks);
}

void XsrPartitionSettings::FillTable(u32 n) {
    for (u32 k = 0; k < n && k < kMaxEntries; ++k) StoreEntry(k, start[k], length[k]);
}

void XsrPartitionSettings::FillTableInBlocks(BadBlockMgr& mgr, const char* file, u32 n, u32 block_main_bytes) {
    for (u32 k = 0; k < n && k < kMaxEntries; ++k) {
        u32 in_bytes = 0;
        mgr.SFValueGetPrivate(kPartitionFormatName, &in_bytes, __LINE__, file);
        if (in_bytes != 0)
            StoreEntry(k, start[k] / block_main_bytes, length[k] / block_main_bytes);
        else
            StoreEntry(k, start[k], length[k]);
    }
}

}  // namespace gbbm
