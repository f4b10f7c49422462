// Bad block marking and pre-programmed blocks.
#include "stdnand.h"

void StdNand::AddNewBadBlocksToTable(u8*) {}
void StdNand::WriteNewBadBlocks() {}
void StdNand::FillBadBlock() {}
void StdNand::MarkBadBlock() {}
u32 StdNand::PreProgVeriBlocks() { return 0; }
void StdNand::PreProgVeriBlocksFlagRestore() {}
