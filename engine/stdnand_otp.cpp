// The one-time-programmable area and the protection stubs.
#include "stdnand.h"

u32 StdNand::Protect() { return 0; }
u32 StdNand::BlankCheckOTP() { return 0; }
u32 StdNand::ProgramOTP(ImagePageInfo&) { return 0; }
u32 StdNand::VerifyOTP(ImagePageInfo&) { return 0; }
u32 StdNand::ReadOTP(ImagePageInfo&) { return 0; }
