#include "codes/NrRelocTable.h"

#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace {
void StoreField(u8* at, u32 word_bytes, u32 value) {
    if (word_bytes == 1)
        store_le16(at, u16(value));
    else
        store_be16(at, u16(value));
}

u32 ListedBetween(const BadBlkTable* list, u32 count, std::int64_t first, std::int64_t last) {
    u32 n = 0;
    for (u32 k = 0; k < count; ++k)
        if (list[k].bad_blk >= first && list[k].bad_blk <= last) ++n;
    return n;
}
}  // namespace

bool NrRelocTable::Write(u8* page, u32 page_bytes, u32 word_bytes, const BadBlkTable* list, const u32* repl,
                         u32 count, u32 area_first) {
    std::memset(page, 0xFF, page_bytes);
    if (word_bytes != 1 && word_bytes != 2) return false;
    if (page_bytes < 4) return true;
    StoreField(page, word_bytes, kMagic);
    StoreField(page + 2, word_bytes, count);
    for (u32 k = 0; k < count && RegionBytes(k + 1) <= page_bytes; ++k) {
        const u32 b = list[k].bad_blk;
        StoreField(page + 4 + 4 * k, word_bytes, b);
        StoreField(page + 6 + 4 * k, word_bytes, b >= area_first ? kInsideArea : repl[k]);
    }
    return true;
}

void NrRelocTable::ImageBytesCopy(u8* table_page, const u8* image_page, u32 page_bytes, u32 reserved) {
    const u64 from = RegionBytes(reserved);
    if (from < page_bytes) std::memcpy(table_page + from, image_page + from, page_bytes - from);
}

u32 NrRelocTable::Rank(const BadBlkTable* list, u32 count, u32 b) { return ListedBetween(list, count, 0, b); }

// Each pass moves the candidate past the listed blocks it newly covers,
// until a pass finds no more.
u32 NrRelocTable::NthUnlistedDown(const BadBlkTable* list, u32 count, u32 end, u32 rank) {
    std::int64_t r = std::int64_t{end} - rank;
    for (u32 prev = 0;;) {
        const u32 n = ListedBetween(list, count, r, std::int64_t{end} - 1);
        r -= n - prev;
        if (n == prev) break;
        prev = n;
    }
    return r < 0 ? kNoBlock : u32(r);
}

u32 NrRelocTable::NthUnlistedUp(const BadBlkTable* list, u32 count, u32 start, u32 rank) {
    std::int64_t r = std::int64_t{start} + rank - 1;
    for (u32 prev = 0;;) {
        const u32 n = ListedBetween(list, count, start, r);
        r += n - prev;
        if (n == prev) break;
        prev = n;
    }
    return r >= kNoBlock ? kNoBlock : u32(r);
}
