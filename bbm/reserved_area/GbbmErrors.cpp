#include "reserved_area/GbbmErrors.h"

#include "console.h"

namespace gbbm {

void RaiseUnderDevelopment(FlashProgAPI* api, const char* file) {
    api->ErrorThrow(ERR_CONFIG, __LINE__, file, "Under development.");
}

void RaiseNotDefinedSpareArea(FlashProgAPI* api, const char* file, u32 page_size) {
    port::dbgprintf("m_page_size = %d\n", int(page_size));
    api->ErrorThrow(ERR_CONFIG, __LINE__, file, "Not defined spare area.");
}

}  // namespace gbbm
