// Initialization of the engine from the host's settings.
#include "stdnand.h"

void StdNand::Initialize() {}
void StdNand::InitAPIParams(NAND_API_PARMS*) {}
