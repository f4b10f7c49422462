// The allocation walk of the FlashFX schemes for Marvell and TI targets:
// the BMP pair as low as the reserve's bad top blocks push it, then the
// replacements counted down below the pair, each reserved bad block met on
// the way entered in the map.
#pragma once
#include <cstdint>

#include "vendor/FlashFxBmpScheme.h"

namespace flashfx {

struct TopWalk {
    u32 top;   // copy 1 of the BMP lies here, copy 0 one below
    u32 used;  // reserved blocks taken from the device end
    u32 k;     // next map entry
};

// Walks the ascending list from its end: a bad top block is entered and
// passed; a bad block just below the top enters both and passes both.
TopWalk BmpPairFromTop(FlashFxWorkMap& map, const BadBlkTable* list, u32 n, u32 last_blk);

// Replacements for the entries up to the reserve's first block, in list
// order, from below the pair downward, skipping listed blocks (entered as
// reserved bad). Entries below passBelow get none; entry(b) is the map value
// of a replacement for a user block b. Answers the reserved blocks needed
// when the walk ran below the reserve (no room left), else 0.
template <class Entry>
u32 ReplacementsFromTop(FlashFxWorkMap& map, BadBlkTable* list, u32 n, u32 dev_blocks, u32 rba_start,
                        const TopWalk& walk, u32 passBelow, Entry entry) {
    if (n == 0 || list[0].bad_blk > rba_start) return 0;
    u32 k = walk.k, rb = 0, passed = 0;
    auto candidate = [&](u32 j) {
        return std::int64_t{dev_blocks} - 1 - walk.used - (j - passed) - rb;
    };
    for (u32 j = 0; j < n && list[j].bad_blk <= rba_start; ++j) {
        const u32 b = list[j].bad_blk;
        if (b < passBelow) {
            ++passed;
            continue;
        }
        for (u32 e = n; e-- > 0;)
            if (std::int64_t{list[e].bad_blk} == candidate(j)) {
                ++rb;
                map.Set(k++, kMapReservedBad);
            }
        const std::int64_t c = candidate(j);
        if (c < std::int64_t{rba_start}) return u32(std::int64_t{dev_blocks} - c);
        list[j].repl_blk = u32(c);
        if (b < rba_start) map.Set(k++, entry(b));
    }
    return 0;
}

}  // namespace flashfx
