// Scheme "Monahans with InternalECC": the device's on-chip ECC protects every
// block, so the table page carries no code and its sectors' code fields are
// left erased.
#include "vendor/MonahansScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Monahans with InternalECC", 0xe6, "..\\BBMgr_Monahans_InternalECC.cpp"};
constexpr u8 kOnChipEccOn = 15;
}  // namespace

class BBMgr_Monahans_InternalECC : public MonahansScheme {
public:
    template <class... Params>
    explicit BBMgr_Monahans_InternalECC(Params... p) : MonahansScheme("BBMgr_Monahans_InternalECC", p...) {}

    u8 QueryExpOnChipECCState(int) override { return kOnChipEccOn; }

private:
    void TableSpareWrite(u8* page) override { SectorSparesFill(page); }
};

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC, kSchemeInfo)
