// Scheme "Skip With Monahans ECC": the plain skip under its own ID; it
// computes and writes no ECC.
#include "PlainSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip With Monahans ECC", 0xc0, "..\\BBMgr_Skip_Monahans_ECC.cpp"};
constexpr const char* kFile = "BBMgr_Skip_Monahans_ECC";
}  // namespace

class BBMgr_Skip_Monahans_ECC : public PlainSkip {
public:
    using PlainSkip::PlainSkip;
    ~BBMgr_Skip_Monahans_ECC() override { port::dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_Monahans_ECC, kSchemeInfo)
