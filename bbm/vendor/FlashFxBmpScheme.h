// The part that the FlashFX Pro 3.0 family of schemes shares: the image one
// to one below a reserved block area at the device end, each bad user-area
// block replaced from it, and two BMP blocks per socket served as two
// logical blocks right after the user blocks. Each scheme of the family
// allocates the BMP pair and the replacements its own way
// (BMPBufferGenerate).
#pragma once
#include <memory>

#include "BadBlockMgr.h"
#include "vendor/FlashFxBmpPage.h"

class FlashFxBmpScheme : public BadBlockMgr {
public:
    FlashFxBmpScheme(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset, const char* file);
    ~FlashFxBmpScheme() override;

    // The reserve N x 24 >> 10, the buffers, the area checks, the BMP blocks
    // selected in the program list, the mark table and the user data line.
    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_BMPLogBlk + 2; }
    u32 NumBlocksReadGet() override { return m_BMPLogBlk; }
    u32 NumWordsProgPerPageGet(u32 blk, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 blk, u32 page) override;
    // Image pages below the BMP blocks; page 0 of a BMP block is the socket's
    // BMP copy, its other pages all 0xFF.
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    u32 HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override { return m_SpecialBBMarkTab; }

    // The map and both BMP pages of every socket; 1 when a rejection left no
    // socket.
    virtual u32 BMPBufferGenerate() = 0;

    u32 BmpLogicalBlock() const { return m_BMPLogBlk; }
    u32 BmpPhysicalBlock(int dut) const { return m_BMPPhyBlk[dut]; }

protected:
    // Pieces of Initialize for the schemes that order them differently.
    void BmpBuffersAllocate();
    // RBA from m_blk_bad_max, UBA at 0, the area checks, L; the BMP blocks
    // selected in the program list.
    void AreasSetAndBmpBlocksSelect();
    u32 BmpLogBlkOf() const;

    // The reserve checks after the allocation: too many bad blocks for the
    // reserve or for the map. False when the socket was rejected (result 1
    // when that left no socket).
    bool SocketFits(int dut, u32& result);
    // BMP copies 0 and 1 of a socket from its map.
    void BmpPagesBuild(int dut, const u32* map, const flashfx::BmpFields& fields);
    flashfx::BmpFields StandardFields() const;
    u32 MapEntries() const { return flashfx::MapEntries(m_mainarea_sz_bytes); }
    u8* BmpBuf(int dut, u32 copy) { return m_BMPBuf[dut][copy].get(); }
    // Event-log line, then the socket out of the job (result 1 when that left
    // no socket).
    void Reject(int dut, const char* line, u32& result);
    void InsertParityBit(u16& value, u8 sense, int pos) { flashfx::InsertParityBit(value, sense, pos, m_api_p, m_file); }
    void InsertParityBit(u32& value, u8 sense, int pos) { flashfx::InsertParityBit(value, sense, pos, m_api_p, m_file); }

    const char* m_file;
    u32 m_RBAStartBlk = 0;
    u32 m_RBABlkCount = 0;
    u32 m_UBAStartBlk = 0;
    u32 m_BMPLogBlk = 0;
    u32 m_BMPPageBytes = 0;
    std::unique_ptr<u8[]> m_BMPBuf[4][2];  // module heap
    std::unique_ptr<u8[]> m_BlankPage;     // module heap, all 0xFF
    u16* m_SpecialBBMarkTab = nullptr;     // host heap
    u32 m_LastBlk = 0;
    u32 m_BMPPhyBlk[4] = {};

private:
    void SpecialMarkTableBuild();
};

// A work map of a scheme of the family: entries past its end (a reserve
// larger than one page can describe) are never free and never written.
class FlashFxWorkMap {
public:
    FlashFxWorkMap(u32* entries, u32 size) : m_entries(entries), m_size(size) {}
    void Clear() {
        for (u32 k = 0; k < m_size; ++k) m_entries[k] = flashfx::kMapFree;
    }
    void Set(u32 k, u32 value) {
        if (k < m_size) m_entries[k] = value;
    }
    u32 Get(u32 k) const { return k < m_size ? m_entries[k] : flashfx::kMapReservedBad; }
    bool Free(u32 k) const { return Get(k) == flashfx::kMapFree; }
    const u32* data() const { return m_entries; }

private:
    u32* m_entries;
    u32 m_size;
};
