// Scheme "Monahans with InternalECC V2": the first "OMAP ECC Block Cnt"
// logical blocks (1 by default) go without the on-chip ECC, and then the
// table page in block 0 carries the 6-byte sector codes; with no such
// blocks its code fields are left erased.
#include "vendor/MonahansScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Monahans with InternalECC V2", 0xe9, "..\\BBMgr_Monahans_InternalECC_V2.cpp"};
constexpr u8 kOnChipEccOn = 15;
}  // namespace

class BBMgr_Monahans_InternalECC_V2 : public MonahansScheme {
public:
    template <class... Params>
    explicit BBMgr_Monahans_InternalECC_V2(Params... p) : MonahansScheme("BBMgr_Monahans_InternalECC_V2", p...) {}

    u8 QueryExpOnChipECCState(int blk) override { return blk >= m_omap_ecc_blk_cnt ? kOnChipEccOn : 0; }

private:
    void VariantSettingsRead() override {
        u32 count = 1;
        m_api_p->SFValueGet("OMAP ECC Block Cnt", &count);
        m_omap_ecc_blk_cnt = s32(count);
    }
    void TableSpareWrite(u8* page) override {
        if (m_omap_ecc_blk_cnt > 0)
            MonahansScheme::TableSpareWrite(page);
        else
            SectorSparesFill(page);
    }

    s32 m_omap_ecc_blk_cnt = 1;
};

BB_REGISTER_SCHEME(BBMgr_Monahans_InternalECC_V2, kSchemeInfo)
