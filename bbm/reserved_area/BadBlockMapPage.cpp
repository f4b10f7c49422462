#include "reserved_area/BadBlockMapPage.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"

namespace gbbm {

u32 MapEntriesInArea(const BadBlkTable* list, u32 listed, BlockRange area, u32 positions) {
    const u32 looked_at = std::min(listed, positions);
    u32 entries = 0;
    for (u32 j = 0; j < looked_at; ++j) entries += area.Holds(list[j].bad_blk) ? 1 : 0;
    return entries;
}

u32 BuildBadBlockMapPage(u8* page, const PageLayout& layout, const BadBlkTable* list, u32 listed, BlockRange area,
                         u32 rba_start, u32 sectors) {
    std::memset(page, 0xFF, layout.PageBytes());
    const u32 fitting = std::min(sectors, layout.main_bytes / kSectorBytes);
    for (u32 s = 0; s < fitting; ++s) std::memcpy(page + s * kSectorBytes, kMapSignature, sizeof kMapSignature);

    const u32 looked_at = std::min(listed, kMapSectorEntries * sectors);
    u32 entry = 0, written = 0;
    for (u32 j = 0; j < looked_at; ++j) {
        const BadBlkTable& e = list[j];
        if (!area.Holds(e.bad_blk)) continue;
        const u32 sector = entry / kMapSectorEntries;
        const u32 slot = entry % kMapSectorEntries;
        ++entry;
        if (sector >= fitting) continue;
        u8* at = page + sector * kSectorBytes + sizeof kMapSignature + 4 * slot;
        store_le16(at, u16(e.bad_blk));
        store_le16(at + 2, u16(e.repl_blk - rba_start));
        ++written;
    }
    return written;
}

}  // namespace gbbm
