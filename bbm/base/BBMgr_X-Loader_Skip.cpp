#include "BBMgr_X-Loader_Skip.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"X-Loader Skip", 0x72, "..\\BBMgr_X-Loader_Skip.cpp"};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_XLoader_Skip, kSchemeInfo)
