#include "reserved_area/GbbmSpare.h"

#include <cstring>

#include "BadBlockMgr.h"
#include "console.h"

namespace gbbm {

u32 SmallSparePageAddress(u8 special_block, const RbaLayout& areas) {
    switch (special_block) {
        case kKindUnlockedHeader: return areas.rba_start * areas.pages_per_blk;
        case kKindLockedHeader: return (areas.dev_blocks - 1) * areas.pages_per_blk;
        case kKindUnlockedMap: return areas.rba_start * areas.pages_per_blk + 2;
        default: return 0;
    }
}

void SetSpareAreaValues(const u8* main, u8* spare, u8 special_block, const RbaLayout& areas) {
    EccGen3(main, false);
    if (special_block == kKindBlank) return;
    u32 pos = 0;
    if (special_block == kKindUnlockedHeader || special_block == kKindLockedHeader ||
        special_block == kKindUnlockedMap) {
        const u32 a = SmallSparePageAddress(special_block, areas);
        spare[pos++] = u8(a);
        spare[pos++] = u8(a >> 8);
        spare[pos++] = u8(a >> 16);
    }
    const u8 tail[] = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(spare + pos, tail, sizeof tail);
}

void SetSpareAreaValuesLargeDW(u8* spare, u8 special_block, u8 kind_max, FlashProgAPI* api, const char* file) {
    spare[0] = spare[1] = 0xFF;
    if (special_block > kind_max) {
        port::dbgprintf("special_block = %d\n", int(special_block));
        api->ErrorThrow(ERR_CONFIG, __LINE__, file, "Not a special block.");
        return;
    }
    const u8 rest[] = {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare + 2, rest, sizeof rest);
}

void SetSpareArea16BitSmall(u8* spare) {
    std::memset(spare, 0xFF, 21);
    spare[5] = 0xFE;
    spare[21] = 0xFE;
}

}  // namespace gbbm
