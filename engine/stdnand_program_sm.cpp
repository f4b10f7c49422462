// Program on the page engine: two page buffers in turn.
#include "stdnand.h"

u32 StdNand::Program_SM(ImagePageInfo&) { return 0; }
u32 StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*) { return 0; }
