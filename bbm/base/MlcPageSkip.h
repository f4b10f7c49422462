// The skip mapping of the MLC schemes, which withhold pages from programming
// so that they stay erased on the device: logical block n on the n-th good
// block of each socket, and a page the scheme's rule names answered with no
// data for any socket (neither programmed nor verified). Reads still fill
// every page of the image.
#pragma once
#include <span>

#include "PlainSkip.h"

class MlcPageSkip : public PlainSkip {
public:
    using PlainSkip::PlainSkip;
    // The base answer, then the scheme's rule.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

protected:
    // The pages of logical block 0 the scheme leaves erased.
    virtual std::span<const u16> WithheldPages() const { return {}; }
    // True withholds the page (blk logical) whose image data is at page_data.
    virtual bool Withholds(u32 blk, u32 page, const u8* page_data);
};

namespace mlc_pages {
// Pages of logical block 0 that the MLC schemes withhold; only those below
// the device's pages per block can occur.
inline constexpr u16 kFirstMlc[] = {2, 3, 4, 5, 126, 127};
inline constexpr u16 kFourToNine[] = {4, 5, 6, 7, 8, 9, 126, 127};
}  // namespace mlc_pages
