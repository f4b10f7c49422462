// Read: device pages back into the host's image window.
#include "stdnand.h"

u32 StdNand::Read(ImagePageInfo&) { return 0; }
u32 StdNand::ReadSecProt() { return 0; }
