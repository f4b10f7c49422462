// The zoned skip of the 1000 Logical Block Skip schemes: zones of 1024
// physical blocks hold 1000 logical blocks each; bad blocks are skipped from
// the zone's first block, so they never shift a later zone's logical blocks.
// Blocks past the last whole zone belong to the next zone number.
#pragma once
#include "BadBlockMgr.h"

class ZonedSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // Stops with 553 on a device without a whole zone, then the base.
    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // The base checks, then a socket with more listed bad blocks in a whole
    // zone than ZoneBadLimit() is rejected.
    u32 BadBlocksReadNotify() override;

protected:
    static constexpr u32 kZoneBlocks = 1024;
    static constexpr u32 kZoneLogicalBlocks = 1000;
    static constexpr u32 kZoneSpareBlocks = kZoneBlocks - kZoneLogicalBlocks;

    // The scheme's own unit, named in its errors.
    virtual const char* Unit() const = 0;
    // Logical blocks in front of zone 0's 1000.
    virtual u32 LeadBlocks() const = 0;
    virtual u32 ZoneBadLimit() const = 0;

    u32 WholeZones() const { return m_dev_blocks / kZoneBlocks; }

    u16 m_zones = 0;
};
