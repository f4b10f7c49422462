#include "reserved_area/PairSwap.h"

namespace gbbm {

bool SchemeSwapsPairs(FlashProgAPI* api, u32 word_size) {
    return word_size == 2 && !api->HostOptionGet(HOST_OPT_BYTE_SWAP);
}

void SwapPairsForBus(FlashProgAPI* api, u32 word_size, u8* page, u32 page_bytes) {
    if (SchemeSwapsPairs(api, word_size)) SwapEndianBuff(page, page_bytes);
}

}  // namespace gbbm
