// Scheme "Skip with Atmel BBM Largepage": Skip Bad Blocks under a name, ID and
// file of its own; the object it makes is a BBMgr_Skip.
#include "BBMgr_Skip.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Atmel BBM Largepage", 0xb5, "..\\BBMgr_Skip_Atmel_Largepage.cpp"};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Skip, kSchemeInfo)
