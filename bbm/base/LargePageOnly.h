// The check of the skip schemes made for large-page devices only.
#pragma once
#include "ProgAPI.h"

// Stops with 553 unless the spare area is 64 bus words per page.
inline void LargePageOnlyCheck(FlashProgAPI* api, u32 spare_words, u16 line, const char* file) {
    constexpr u32 kLargePageSpareWords = 64;
    if (spare_words != kLargePageSpareWords)
        api->ErrorThrow(ERR_RUNTIME, line, file, "Only Large page devices supportted by this BBM now");
}
