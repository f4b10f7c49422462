// Scheme "Skip Bad Blocks": logical block n goes to the n-th good block of
// each socket. Base class of the skip-style schemes.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
public:
    // The base constructor only; derived schemes may inherit it the same way
    // (`using BBMgr_Skip::BBMgr_Skip;`).
    using BadBlockMgr::BadBlockMgr;

    // Translates through the three-argument form with start 0. A derived
    // class that overrides one form should bring the other in with
    // `using BBMgr_Skip::BlockNumTranslate;`.
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    ~BBMgr_Skip() override;

    // The skip translation from start on all four DUT indexes; a result at or
    // beyond the last block is error 40 on any DUT index, in use or not.
    virtual void BlockNumTranslate(u32 log, u32 phys[4], u32 start);
};
