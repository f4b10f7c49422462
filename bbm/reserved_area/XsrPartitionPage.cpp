#include "reserved_area/XsrPartitionPage.h"

#include <cstring>

#include "byte_order.h"
#include "reserved_area/XsrPartitionSettings.h"

namespace gbbm {

void BuildXsrPartitionPage(u8* main, u32 version, const u8* table, u32 n) {
    if (n > XsrPartitionSettings::kMaxEntries) n = XsrPartitionSettings::kMaxEntries;
    std::memcpy(main, "XSRPARTI", 8);
    store_le32(main + 8, version);
    store_le32(main + 12, n);
    std::memcpy(main + 16, table, size_t(n) * XsrPartitionSettings::kEntryBytes);
}

}  // namespace gbbm
