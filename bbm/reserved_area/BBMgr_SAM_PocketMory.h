// Scheme "Samsung PocketMory Filesystem": 1, 2 or 4 banks of seven
// partitions each; per socket a block map that keeps most blocks in place,
// moves the TOC's first block to a good block, packs partition 3 into good
// pairs and replaces the bad blocks of partitions 4 and 7 from the reserved
// partition 6; per socket and bank a VFL context page and a flag page, both
// guarded by the 7-byte page code; all-0xFF image pages are not written.
#pragma once
#include <memory>
#include <vector>

#include "BadBlockMgr.h"
#include "base/ErasedPageRule.h"
#include "reserved_area/PocketMoryVflContext.h"

class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    static constexpr u32 kPartitions = 7;
    static constexpr u32 kMaxBanks = 4;
    static constexpr u32 kFlagPage = 126;  // of the bank's first logical block
    static constexpr u32 kMaxDeviceBlocks = PocketMoryVflContext::kBlockGroups * 8;
    // MakeSpareData kinds: the header byte K of each.
    static constexpr u8 kFlagPageSpare = 0, kContextPageSpare = 1;

    BBMgr_SAMSUNG_Pocketmory(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                             u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                             u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset);
    ~BBMgr_SAMSUNG_Pocketmory() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // The spare area of the scheme's own pages (kind: the constants above):
    // for 2048- and 4096-byte main areas the header, each sector's code and
    // the header's code; for others only bytes 0-3.
    static void MakeSpareData(const u8* main, u32 mainBytes, u8* spare, u8 kind);

    u32 Banks() const { return m_dwTotBankNum; }
    u32 Pad(u32 n) const { return m_dwPad[n]; }

private:
    u32 Start(u32 n) const { return m_start[n - 1]; }
    u32 End(u32 n) const { return m_end[n - 1]; }
    u32 Length(u32 n) const { return m_length[n - 1]; }
    u32 Planes() const { return (m_option[0] & 0x000F0000u) ? 2 : 1; }
    u32 BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }

    void SettingsRead();
    void BanksSet();
    void LimitsCheck();
    void GapsDeselect();
    void BuffersTake();
    void Stop(u16 line, const char* text);

    // 1 when a rejection left no socket.
    u32 Reject(int dut, const char* format, ...) __attribute__((format(printf, 3, 4)));
    u32 MakeVFLCxtLs();
    u32 MapBlocks();
    void VflMap(int dut, u32 first, u32 length);
    bool CheckInitialBad(u32 block, int dut) const;
    u32 ListedIn(int dut, u64 first, u64 last) const;
    PocketMoryVflContext Context(int dut, u32 bank) { return PocketMoryVflContext(m_vfl_cxt[dut][bank]); }

    void FlagPageMake(int dut, u32 bank);
    void ContextPageMake(int dut, u32 bank);
    // A page socket dut is to write in logical block blk: false (the socket
    // rejected) when the map sends blk to a listed bad block or to a block
    // that an earlier logical block holds.
    bool BlockFree(int dut, u32 blk, u32 page);
    void PageWritesCheck(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]);

    u32 m_dwPad[kPartitions] = {};
    u32* m_block_map[4] = {};             // host memory
    std::unique_ptr<u8[]> m_page_buf[4];  // module heap
    ErasedPageRule m_blank;               // the all-0xFF page
    u32 m_start[kPartitions] = {}, m_end[kPartitions] = {}, m_length[kPartitions] = {}, m_option[kPartitions] = {};
    u8* m_vfl_cxt[4][kMaxBanks] = {};  // host memory
    u32 m_phys_base[kMaxBanks] = {}, m_log_base[kMaxBanks] = {};
    u32 m_dwTotBankNum = 1;
    // Per socket, the logical block that first wrote each physical block.
    std::vector<u32> m_block_owner[4];
};
