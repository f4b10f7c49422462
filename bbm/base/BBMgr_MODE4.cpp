// Scheme "Drevisk Mode4 style": the header-page skip with the header
// "NAND128MMODE4" and a one-byte count. The header block is programmed only
// when the host selects it.
#include "DreviskHeaderSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Drevisk Mode4 style", 0x35, "..\\BBMgr_MODE4.cpp"};
constexpr DreviskHeaderLayout kLayout{"BBMgr_MODE4", "NAND128MMODE4", 1};
}  // namespace

class BBMgr_MODE4 : public DreviskHeaderSkip {
public:
    using DreviskHeaderSkip::DreviskHeaderSkip;
    ~BBMgr_MODE4() override { port::dbgprintf("BBMgr_MODE4: dtor\n"); }

protected:
    const DreviskHeaderLayout& Layout() const override { return kLayout; }
};

BB_REGISTER_SCHEME(BBMgr_MODE4, kSchemeInfo)
