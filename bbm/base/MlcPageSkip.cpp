#include "MlcPageSkip.h"

#include <algorithm>

bool MlcPageSkip::Withholds(u32 blk, u32 page, const u8*) {
    const std::span<const u16> pages = WithheldPages();
    return blk == 0 && std::find(pages.begin(), pages.end(), page) != pages.end();
}

u32 MlcPageSkip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    mode = DATA_MODE_IMAGE;
    if (Withholds(blk, page, data[0])) data[0] = data[1] = data[2] = data[3] = nullptr;
    return result;
}
