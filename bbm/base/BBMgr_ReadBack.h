// Scheme "BBM_ReadBack", for reading a master device into an image: device
// blocks one to one onto image blocks, or a window of them moved to image
// block 0; pages outside the window and of blocks bad on any socket get no
// data, so they are neither read into nor compared with the image. Every
// socket is accepted; the scheme may hand the engine its own mark table.
#pragma once
#include "BadBlockMgr.h"

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& info) override;
    u32 ReportBackBadBlock(u8* info) override;
    void NewDevicesNotify() override;
    u32 BadBlocksReadNotify() override;
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_ReadBack() override;

    bool Moved() const { return m_move_blocks != 0; }
    u32 ReadFrom() const { return m_read_from; }
    u32 ReadTotal() const { return m_read_total; }

private:
    void SettingsRead();
    void MarkTableBuild();
    void Notice(const char* text);
    void WindowNotices();
    // The device block a logical block reads.
    u64 DeviceBlock(u32 log) const { return u64{log} + (m_move_blocks ? m_read_from : 0); }
    bool BadOn(int dut, u64 devBlock) const;

    u8 m_read_bad = 0;
    u8 m_move_blocks = 0;
    u32 m_read_from = 0;
    u32 m_read_total = 0;
    u8 m_default_mark = 1;
    u16* m_special_bbmark = nullptr;
    // Per device block, bit i set when DUT index i reported it bad: every
    // bad block, also those past the listed maximum.
    u8* m_bad_masks = nullptr;
};
