// The rule of the schemes that leave erased pages erased: while the host
// programs, a page whose image data (main and spare area) are all 0xFF is
// withheld and reported on the debug console. Other operations hand the page
// out, so verify compares it against the erased device. The 0xFF reference
// page comes from the module's own heap, once per scheme object.
#pragma once
#include <memory>

#include "BadBlockMgr.h"

class ErasedPageRule {
public:
    // pageBytes: the main and spare area of one page. Without memory the rule
    // has no reference page (see HasReferencePage).
    explicit ErasedPageRule(u32 pageBytes);

    bool HasReferencePage() const { return m_ff_page != nullptr; }
    // True when pageData (main and spare area) are all 0xFF; false without a
    // reference page or data.
    bool Erased(const u8* pageData) const;
    // True withholds page (of logical block blk) whose image data are at
    // pageData; the host is asked for its operation once per call. Without a
    // reference page nothing is withheld.
    bool Withholds(FlashProgAPI* api, u32 blk, u32 page, const u8* pageData) const;

private:
    u32 m_bytes;
    std::unique_ptr<u8[]> m_ff_page;
};
