// Program: the host operation and the standard-path page loop.
#include "stdnand.h"

u32 StdNand::Program(ImagePageInfo&) { return 0; }
u32 StdNand::Program_Std(ImagePageInfo&) { return 0; }
u32 StdNand::ProgramBlock_Std(u32, ImagePageInfo&) { return 0; }
u32 StdNand::ProgStatusCheck(u32, u32) { return 0; }
u32 StdNand::GetProgResult() { return 0; }
