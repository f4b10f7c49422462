// Bus primitives, dies and sockets.
#include "stdnand.h"

u32 StdNand::BusyWait(int, DEV_OP_E, int, bool) { return 0; }
u32 StdNand::BlkAddSet(u8, bool, u32, u32*, u32, u32, bool) { return 0; }
u32 StdNand::ResetDie() { return 0; }
u32 StdNand::ResetDevice() { return 0; }
bool StdNand::SetDutsState(u32) { return false; }
void StdNand::DisableAllDutsExcept(int, bool*) {}
void StdNand::GenerateDevAddr(u32*, u32, u32*) {}
u32 StdNand::PageProgramDut(int, u32, u32*, int, u8*, u32) { return 0; }
void StdNand::PageProgramGang(const u8*, u32) {}
u8 StdNand::QueryExpOnChipECCState(int) { return 0; }
u32 StdNand::BlockNumTranslate(u32, u32*, u32*, u32*) { return 0; }
u32 StdNand::MisCompare(DEV_OP_E, u8, u32, u16) { return 0; }
bool StdNand::CheckDieExist(u32, u32*) { return false; }
bool StdNand::SwitchToDie(u32, u32*) { return false; }
