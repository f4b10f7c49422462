#include "reserved_area/EulqPage.h"

#include <cstring>

#include "byte_order.h"

namespace gbbm {

namespace {
void CopyText(FlashProgAPI* api, const char* name, u8* field) {
    char* text = nullptr;
    if (!api->SFStringGet(name, &text) || text == nullptr) return;
    const size_t len = strnlen(text, EulqInfo::kTextBytes);
    std::memcpy(field, text, len < EulqInfo::kTextBytes ? len + 1 : len);
}
}  // namespace

void EulqInfo::Read(BadBlockMgr& mgr, FlashProgAPI* api, const char* file) {
    mgr.SFValueGetPrivate(kEulqIdName, &id, __LINE__, file);
    mgr.SFValueGetPrivate(kEulqSizeName, &size, __LINE__, file);
    std::memset(area, 0xFF, sizeof area);
    CopyText(api, kEulqInf1Name, area);
    CopyText(api, kEulqInf2Name, area + kTextBytes);
}

void EulqInfo::BuildPage(u8* main) const {
    store_le32(main, id);
    store_le32(main + 4, size);
    std::memcpy(main + 8, area, 2 * kTextBytes);
}

}  // namespace gbbm
