#include "LM_Phapi.h"

u8 LM_Phapi::m_initialized = 0;
FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi() {}
void LM_Phapi::Initialize() { m_initialized = 1; }
u16 LM_Phapi::ActiveDUTMaskGet() { return 0; }
void LM_Phapi::SetNandLegacyMode(bool) {}
void LM_Phapi::SetFPGAAccessWS(int) {}
void* LM_Phapi::AlignedBufGet(u32) { return nullptr; }
void LM_Phapi::AlignedBufFree(void*) {}
u32 LM_Phapi::AlignedBufLive() { return 0; }
void LM_Phapi::ExceptionThrow(u32, u16, const char*, const char*) {}
void LM_Phapi::ResetForTest() {
    m_initialized = 0;
    m_flashapi_p = nullptr;
}
void LM_Phapi::DetectBoard() {}
void ExcErrorMsg(u32, u16, const char*, const char*) {}
