// Scheme "Monahans with AtmelECC": the table page's sectors protected by two
// complemented 3-byte codes each; on a 16-bit bus "ECC Byte Swap Enable"
// keeps the code bytes in their computed order.
#include "codes/MonahansSectorCodes.h"
#include "vendor/MonahansScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Monahans with AtmelECC", 0xc9, "..\\BBMgr_Monahans_AtmelECC.cpp"};

void AtmelCode(const u8* sector, u8* code, u32) { ECC_Monahans_2_3BByte(sector, code); }
}  // namespace

class BBMgr_Monahans_AtmelECC : public MonahansScheme {
public:
    template <class... Params>
    explicit BBMgr_Monahans_AtmelECC(Params... p) : MonahansScheme("BBMgr_Monahans_AtmelECC", p...) {}

private:
    void VariantSettingsRead() override {
        u32 swap = 0;
        m_ecc_byte_swap = m_api_p->SFValueGet("ECC Byte Swap Enable", &swap) && swap != 0;
    }
    void TableSpareWrite(u8* page) override {
        SectorCodesWrite(page, &AtmelCode, m_dev_word_size == 2 && !m_ecc_byte_swap);
    }

    u8 m_ecc_byte_swap = 0;
};

BB_REGISTER_SCHEME(BBMgr_Monahans_AtmelECC, kSchemeInfo)
