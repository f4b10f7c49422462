// Power sequence and device identification.
#include "stdnand.h"

u32 StdNand::PowerUp() { return 0; }
u32 StdNand::PowerDown() { return 0; }
u32 StdNand::IDCheck() { return 0; }
u32 StdNand::IDCheckLoop(int) { return 0; }
void StdNand::SetUpPrePowerUp() {}
void StdNand::SetUpPostPowerUp() {}
