// The replacement a reserved-area scheme keeps for a listed bad block.
#pragma once
#include "BadBlockMgr.h"

// The repl_blk of the first entry of list listing blk; otherwise when none does.
inline u32 ListedReplacementOr(const BadBlkTable* list, u32 listed, u32 blk, u32 otherwise) {
    for (u32 j = 0; list && j < listed; ++j)
        if (list[j].bad_blk == blk) return list[j].repl_blk;
    return otherwise;
}
