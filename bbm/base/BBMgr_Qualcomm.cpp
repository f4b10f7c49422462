#include "BBMgr_Qualcomm.h"

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm MSM6100 style", 0x06, "..\\BBMgr_Qualcomm.cpp"};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_Qualcomm, kSchemeInfo)

BBMgr_Qualcomm::~BBMgr_Qualcomm() { port::dbgprintf("BBMgr_Qualcomm: dtor\n"); }

void BBMgr_Qualcomm::NewImageDataNotify() {}
