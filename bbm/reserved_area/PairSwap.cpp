#include "reserved_area/PairSwap.h"

#include <utility>

namespace gbbm {

void SwapEndianBuff(u8* buffer, unsigned long length) {
    for (unsigned long k = 0; k + 1 < length; k += 2) std::swap(buffer[k], buffer[k + 1]);
}

bool SchemeSwapsPairs(FlashProgAPI* api, u32 word_size) {
    return word_size == 2 && !api->HostOptionGet(HOST_OPT_BYTE_SWAP);
}

void SwapPairsForBus(FlashProgAPI* api, u32 word_size, u8* page, u32 page_bytes) {
    if (SchemeSwapsPairs(api, word_size)) SwapEndianBuff(page, page_bytes);
}

}  // namespace gbbm
