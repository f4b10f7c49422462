// Scheme "Monahans BBM": the relocation table page protected by the 6-byte
// code of each sector when "Spare area" is on.
#include "vendor/MonahansScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Monahans BBM", 0x6c, "..\\BBMgr_Monahans.cpp"};
}  // namespace

class BBMgr_Monahans : public MonahansScheme {
public:
    template <class... Params>
    explicit BBMgr_Monahans(Params... p) : MonahansScheme("BBMgr_Monahans", p...) {}
};

BB_REGISTER_SCHEME(BBMgr_Monahans, kSchemeInfo)
