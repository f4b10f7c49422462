#include "ErasedPageRule.h"

#include <cstring>
#include <new>

#include "console.h"

ErasedPageRule::ErasedPageRule(u32 pageBytes) : m_bytes(pageBytes), m_ff_page(new (std::nothrow) u8[pageBytes]) {
    if (m_ff_page) std::memset(m_ff_page.get(), 0xFF, m_bytes);
}

bool ErasedPageRule::Erased(const u8* pageData) const {
    return m_ff_page && pageData && std::memcmp(pageData, m_ff_page.get(), m_bytes) == 0;
}

bool ErasedPageRule::Withholds(FlashProgAPI* api, u32 blk, u32 page, const u8* pageData) const {
    if (api->CurOpInfoGet()[0] != HOST_OP_PROGRAM) return false;
    if (!Erased(pageData)) return false;
    port::dbgprintf("Page Skip on Blk = %d, Page = %d\n", int(blk), int(page));
    return true;
}
