#include "FlashAlg.h"

TWAlgorithm::TWAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : m_parms_p(parms), m_pins_p(pins), m_algo_type(ALGO_TYPE_GENERIC), m_api_type(PROG_API_TYPE_BASE) {}
TWAlgorithm::TWAlgorithm(DEVPARMS* parms, DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
    : m_parms_p(parms), m_pins_p(pins), m_algo_type(type), m_api_type(apiType) {}
void TWAlgorithm::ProgApiPtrSet(ProgAPI* api) { m_prog_api_p = api; }
void TWAlgorithm::Initialize() {}
u32 TWAlgorithm::PowerUp() { return 0; }
u32 TWAlgorithm::PowerDown() { return 0; }
void TWAlgorithm::AlgorithmDestruct(TWAlgorithm* alg) { (void)alg; }
void AlgUnsupported(ProgAPI*, u16, const char*) {}
void FlashAlg::ProgApiPtrSet(ProgAPI* api) {
    TWAlgorithm::ProgApiPtrSet(api);
    m_flash_api_p = static_cast<FlashProgAPI*>(api);
}
u32 FlashAlg::GetNumSectors() { return 0; }
