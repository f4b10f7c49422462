// The page-size refusals that every GBBM scheme raises alike.
#pragma once
#include "ProgAPI.h"

namespace gbbm {

// 552 "Under development." (page sizes the schemes were never finished for).
void RaiseUnderDevelopment(FlashProgAPI* api, const char* file);
// The console line "m_page_size = <main words>", then 552 "Not defined spare area.".
void RaiseNotDefinedSpareArea(FlashProgAPI* api, const char* file, u32 page_size);

}  // namespace gbbm
