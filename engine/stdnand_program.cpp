// Program: the host operation and the standard-path page loop.
#include "stdnand.h"

u32 StdNand::Program(ImagePageInfo&) { return 0; }
u32 StdNand::Program_Std(ImagePageInfo&) { return 0; }
u32 StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*) { return 0; }
u32 StdNand::ProgStatusCheck() { return 0; }
u32 StdNand::GetProgResult(u32, u32*, u32) { return 0; }
