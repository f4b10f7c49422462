// What the two VEQ "No Map" schemes share: a boot area of B blocks at the
// start of the device whose top A blocks replace, from the top down, the
// bad blocks below them. The replacements live only in the translation;
// nothing but image data is written. B and A follow from the device's page
// and block size; the schemes differ in when a socket has too many bad
// blocks.
#pragma once
#include "BadBlockMgr.h"

// Rows of main area (bus words per page), pages per block, B, A.
inline constexpr u32 findNumBootBlocks[3][4] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

class VeqNoMapScheme : public BadBlockMgr {
public:
    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 BadBlocksReadNotify() override;
    ~VeqNoMapScheme() override;

    u32 BootBlocks() const { return m_boot_blocks; }
    u32 BootSpare() const { return m_boot_spare; }

protected:
    // Looks the geometry up in findNumBootBlocks (error 40 naming file when
    // no row matches) and takes the four maps.
    VeqNoMapScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                   FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                   u32 dev_user_max, u32 bb_mark_offset, const char* file);

    // The scheme's own settings, read after the base Initialize.
    virtual void SettingsRead() {}
    // True, with the scheme's event-log line written, when the socket has
    // more bad blocks than the scheme allows.
    virtual bool TooManyBadBlocks(int dut) = 0;

    u32 ListedBelow(int dut, u32 end) const;

    u32 m_boot_blocks = 0;
    u32 m_boot_spare = 0;
    u32* m_blk_map[4] = {};

private:
    // One to one, then (unless the socket was just rejected) each bad block
    // below the zone on the zone's next free block from the top.
    void MapBuild(int dut, bool withReplacements);

    const char* m_file;
};
