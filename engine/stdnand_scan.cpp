// Bad block discovery.
#include "stdnand.h"

u32 StdNand::GetBBMarkPages(int) { return 0; }
u32 StdNand::GetRealBBMarkPage(int, int) { return 0; }
u32 StdNand::BadBlockMemUpdate(u8*) { return 0; }
u16 StdNand::SpecialBBmarkCompare(u16*) { return 0; }
u32 StdNand::IsBlockBad(u32, u32) { return 0; }
