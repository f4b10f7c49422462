// The page engine of the accelerated controller and its self-tests
// (placeholder definitions; filled in next).
#include "NANDAPI.h"

void NANDHardwareAPI::SetFPGADefaults() {}
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS*) {}
void NANDHardwareAPI::SM_Clear() {}
void NANDHardwareAPI::SM_SetSwitchMask() {}
void NANDHardwareAPI::SM_ResetSwitchMask() {}
void NANDHardwareAPI::SM_SetInterleavedVerify(bool) {}
void NANDHardwareAPI::SM_SetNandAddr(const u32[5], bool) {}
void NANDHardwareAPI::CopyData2BRAM(const u8*, bool, u32) {}
void NANDHardwareAPI::SM_DataWriteBuff8(u32, bool) {}
u32 NANDHardwareAPI::SM_DataCompareBuff8(u32, bool, bool) { return 0; }
u8 NANDHardwareAPI::SM_ProgData_GetResult() { return 0; }
u8 NANDHardwareAPI::SM_VerData_GetResult() { return 0; }
void NANDHardwareAPI::ExtPinEnable(bool) {}
void NANDHardwareAPI::RegisterTest() {}
void NANDHardwareAPI::BufferTest() {}
