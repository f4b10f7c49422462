// The 16-bit byte order of the built GBBM and XSR pages: the engine sends
// buffer bytes 2k, 2k + 1 as the high and low byte of bus word k, so a page
// whose fields are little-endian words has its pairs exchanged unless the
// host exchanges them itself.
#pragma once
#include "ProgAPI.h"
#include "codes/SwapEndianBuff.h"

namespace gbbm {

using ::SwapEndianBuff;

// True when the scheme exchanges the pairs of its pages: a 2-byte bus word
// and a host that does not swap (HostOptionGet(HOST_OPT_BYTE_SWAP) false).
bool SchemeSwapsPairs(FlashProgAPI* api, u32 word_size);

// SwapEndianBuff over the page when SchemeSwapsPairs.
void SwapPairsForBus(FlashProgAPI* api, u32 word_size, u8* page, u32 page_bytes);

}  // namespace gbbm
