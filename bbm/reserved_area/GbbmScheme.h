// What every GBBM scheme shares: the device areas from the job's settings
// and their checks, the data block count D, the translation of logical
// blocks onto the data blocks and the control blocks after them, and the
// control blocks and replacements of each socket.
#pragma once
#include "BadBlockMgr.h"
#include "reserved_area/ControlBlockAllocator.h"
#include "reserved_area/GbbmLayout.h"

class GbbmScheme : public BadBlockMgr {
public:
    static constexpr u32 kDataBlock = 0xFFFFFFFFu;  // ControlBlockOfRequest: not a control block
    static const char* const m_unlocked_start_str;  // "Unlocked area: Start block"

    GbbmScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
               FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
               u32 dev_user_max, u32 bb_mark_offset, gbbm::ControlBlockSet set, const char* file);

    // Data block log goes to UBA start + log (past the RBA when it would
    // reach it), or to the socket's replacement where that block is listed;
    // log = D + d goes to each socket's control block d.
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_DataBlkAmount + ControlBlockCount(); }
    // Control blocks are programmed with their spare areas in any case.
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;

    // The control blocks and replacement blocks of every socket; a socket
    // listing more than the room is rejected. 1 when no socket is left.
    virtual u32 CalculateReplacementBlks();

    u32 DataBlocks() const { return m_DataBlkAmount; }
    const gbbm::ControlBlocks& Control(int dut) const { return m_control[dut]; }
    gbbm::RbaLayout Areas() const;

protected:
    u32 ControlBlockCount() const { return u32(m_control_set); }
    // "Unlocked area: Start block", then "RBA area: Number of blocks": the
    // bad block room is the RBA less the control blocks. An RBA smaller than
    // the control blocks stops with 553 naming the setting.
    void ReadBadBlockRoom();
    // "RBA area: Start block" and "RBA area: Number of blocks", then
    // "UBA area: Start block", each followed by its event-log line.
    void ReadRbaAndUbaSettings();
    void LogUnlockedStart();
    // The area checks in order (553 with the first failing one's message),
    // then D.
    void CheckAreasAndCountDataBlocks();
    // Logs the line (format with n and DUT index + 1) and fails the socket;
    // answers 1 when no socket is left.
    u32 RejectSocket(const char* format, u32 n, int dut);
    // A page request's control block d = blk - D, or kDataBlock below D;
    // 40 for a block or page out of range.
    u32 ControlBlockOfRequest(u32 blk, u32 page);

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_DataBlkAmount = 0;
    u32 m_UnlockedAreaStartBlk = 0;
    gbbm::ControlBlocks m_control[4];
    const gbbm::ControlBlockSet m_control_set;
    const char* const m_file;  // the unit named in errors
};
