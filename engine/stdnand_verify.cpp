// Verify: the host operation and both controller paths.
#include "stdnand.h"

u32 StdNand::Verify(ImagePageInfo&) { return 0; }
u32 StdNand::VerifySecProt() { return 0; }
u32 StdNand::Verify_Std(ImagePageInfo&) { return 0; }
u32 StdNand::Verify_SM(ImagePageInfo&) { return 0; }
u32 StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*) { return 0; }
u32 StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*) { return 0; }
