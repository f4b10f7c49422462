/*
 * Binds an algorithm object to its host API, caches the bus addresses that API reports, switches
 * the supplies and destroys the object according to its type code. ProgApiPtrSet has to come
 * before Initialize, which otherwise returns with nothing cached. PowerUp and PowerDown share one
 * helper and return 0 even when a null API or parameter set left nothing to switch.
 */
#include "FlashAlg.h"

#include "FlashAlg64.h"
#include "LM_Phapi.h"
#include "console.h"

TWAlgorithm::TWAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : TWAlgorithm(parms, pins, ALGO_TYPE_GENERIC, PROG_API_TYPE_BASE) {}

TWAlgorithm::TWAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
    : m_parms_p(parms), m_pins_p(pins), m_algo_type(type), m_api_type(apiType) {
    port::dbgprintf("TWAlgorithm Constructed\n");
}

void TWAlgorithm::ProgApiPtrSet(ProgAPI* api) {
    m_prog_api_p = api;
    // The downcast holds only if api really is a FlashProgAPI, which the API type given at
    // construction has to state correctly.
    if (APITypeGet() == PROG_API_TYPE_FLASH) LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(api));
}

void TWAlgorithm::Initialize() {
    ProgAPI* api = m_prog_api_p;
    if (!api) return;
    m_base_addr = api->BaseAddrGet();
    m_gang_base_addr = api->GangBaseAddrGet();
    m_base_addr_copy1 = api->BaseAddrGet();
    m_gang_base_addr_copy1 = api->GangBaseAddrGet();
    m_base_addr_copy2 = api->BaseAddrGet();
    m_gang_base_addr_copy2 = api->GangBaseAddrGet();
    m_compare_reg_addr = api->CompareRegAddrGet();
    m_compare_mask_addr = api->MaskRegAddrGet();
    port::dbgprintf("TWAlgorithm Initialized\n");
}

namespace {

void SuppliesSet(ProgAPI* api, const DEVPARMS* parms, bool on) {
    if (!api || !parms) return;
    api->Supply1Set(on ? parms->SupplyA : 0, 1);
    api->Supply2Set(on ? parms->SupplyB : 0, 1);
    api->Supply3Set(on ? parms->SupplyC : 0, 1);
}

}  // namespace

u32 TWAlgorithm::PowerUp() {
    SuppliesSet(m_prog_api_p, m_parms_p, true);
    return 0;
}

u32 TWAlgorithm::PowerDown() {
    SuppliesSet(m_prog_api_p, m_parms_p, false);
    return 0;
}

void TWAlgorithm::AlgorithmDestruct(TWAlgorithm* alg) {
    if (!alg) return;
    switch (alg->AlgoTypeGet()) {
    case 5:
    case 8:
    case 9: {
        auto* full = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        // An arena object did not come from new, so its destructor is called explicitly and the
        // buffer is released only afterwards.
        if (alg->m_algo_type & kInArenaBit) {
            port::dbgprintf("TWAlg Destruct: manual delete from LM_Phapi buffer\n");
            full->~FlashAlg64();
            LM_Phapi::AlignedBufFree(full);
        } else {
            delete full;
        }
        break;
    }
    case 3:
    case 4:
    case 6:
        delete alg;
        break;
    default:
        break;
    }
}

void AlgUnsupported(ProgAPI* api, u16 line, const char* file) {
    // Without an API object the error is raised through LM_Phapi instead.
    if (api)
        api->ErrorThrow(ERR_UNSUPPORTED, line, file, nullptr);
    else
        LM_Phapi::ExceptionThrow(ERR_UNSUPPORTED, line, file, nullptr);
}

void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    TWAlgorithm::ProgApiPtrSet(api);
    m_flash_api_p = static_cast<FlashProgAPI*>(api);
}

u32 FlashAlg::GetNumSectors() { return m_parms_p ? m_parms_p->NumSectors : 0; }
