// The standard NAND bus driver (placeholder definitions; filled in next).
#include "NANDAPI.h"

#include <new>

#include "LM_Phapi.h"

NANDHardwareAPI::NANDHardwareAPI() = default;
NANDHardwareAPI::~NANDHardwareAPI() = default;

NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
    void* mem = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
    return mem ? new (mem) NANDHardwareAPI() : nullptr;
}

void NANDHardwareAPI::DeleteObj() {
    this->~NANDHardwareAPI();
    LM_Phapi::AlignedBufFree(this);
}

u32 NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
    m_api_p = api;
    m_legacy = legacy;
    return 0;
}
void NANDHardwareAPI::InitPins(PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) {}
void NANDHardwareAPI::PinSet(PIN_NAME_E, PIN_LEVEL_E) {}
void NANDHardwareAPI::SetCLE(bool) {}
void NANDHardwareAPI::SetALE(bool) {}
void NANDHardwareAPI::CommandWrite(u8) {}
void NANDHardwareAPI::AddressWrite(u8) {}
void NANDHardwareAPI::AddrWriteSet(const u16[4]) {}
void NANDHardwareAPI::SetDataPins(u16, bool) {}
void NANDHardwareAPI::DataWriteBuff8(const u8*, u32) {}
void NANDHardwareAPI::DataWriteBuff16(const u8*, u32) {}
u16 NANDHardwareAPI::DataCompareBuff8(const u8*, u32) { return 0; }
u16 NANDHardwareAPI::DataCompareBuff16(const u8*, u32) { return 0; }
u16 NANDHardwareAPI::DataCompareBuff8(const u8*, u32, int, u32[4]) { return 0; }
u16 NANDHardwareAPI::DataCompareBuff16(const u8*, u32, int, u32[4]) { return 0; }
void NANDHardwareAPI::RestoreHWDefaults() {}
void NANDHardwareAPI::ExceptionThrow(u32, u16, const char*, const char*) {}
u32 NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E) { return 0; }
