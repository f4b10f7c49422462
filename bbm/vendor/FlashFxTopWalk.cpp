/*
 * Places the BMP pair at the device end by walking the bad block list downward, recording passed
 * blocks and the pair in the map.
 */
#include "vendor/FlashFxTopWalk.h"

namespace flashfx {

TopWalk BmpPairFromTop(FlashFxWorkMap& map, const BadBlkTable* list, u32 n, u32 last_blk) {
    TopWalk w{last_blk, 2, 0};
    if (n == 0) {
        map.Set(0, kMapBmpBlock);
        map.Set(1, kMapBmpBlock);
        return w;
    }
    for (u32 j = n; j-- > 0;) {
        const u32 b = list[j].bad_blk;
        u32 passed = 0;
        if (b == w.top) {
            passed = 1;
        } else if (b == w.top - 1) {
            passed = 2;  // the good top block is given up with it
        }
        // These entries overwrite the pair marked one round earlier: with top 1023 and 1021, 1023
        // bad, map 0 to 2 turn bad.
        for (u32 p = 0; p < passed; ++p) map.Set(w.k++, kMapReservedBad);
        w.top -= passed;
        w.used += passed;
        map.Set(w.k, kMapBmpBlock);
        map.Set(w.k + 1, kMapBmpBlock);
        if (passed == 0) {
            w.k += 2;
            break;
        }
    }
    return w;
}

}  // namespace flashfx
