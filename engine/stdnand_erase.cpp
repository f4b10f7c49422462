// Blank check and erase.
#include "stdnand.h"

u32 StdNand::BlankCheck() { return 0; }
u32 StdNand::BlankCheck_Std() { return 0; }
u32 StdNand::BlankCheck_SM() { return 0; }
u32 StdNand::Erase() { return 0; }
u32 StdNand::EraseBlock(u32, u32*, u32*) { return 0; }
