// Scheme "FlashFX Pro 3.0 with MarvelECC": FlashFX Pro 3.0's reserve, page
// and translation, with the BMP pair and the replacements taken by the walk
// down from the device end, and each 512-byte chunk of a BMP page covered by
// the 6-byte Hamming code that the Marvell NAND controller checks, in the
// spare area from byte 40.
#include <cstdio>
#include <vector>

#include "codes/MonahansSectorCodes.h"
#include "console.h"
#include "vendor/FlashFxTopWalk.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"FlashFX Pro 3.0 with MarvelECC", 0x8e, "..\\BBMgr_Datalight_v3_MVECC.cpp"};
constexpr u32 kChunkBytes = 512;
constexpr u32 kCodeSpareStart = 40;
}  // namespace

class BBMgrDatalight_v3MVECC : public FlashFxBmpScheme {
public:
    BBMgrDatalight_v3MVECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : FlashFxBmpScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                           die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset,
                           "BBMgr_Datalight_v3_MVECC") {}
    ~BBMgrDatalight_v3MVECC() override { port::dbgprintf("BBMgrDatalight_v3MVECC: dtor\n"); }

    u32 BMPBufferGenerate() override;

private:
    void ChunkCodesWrite(u8* page);
};

BB_REGISTER_SCHEME(BBMgrDatalight_v3MVECC, kSchemeInfo)

u32 BBMgrDatalight_v3MVECC::BMPBufferGenerate() {
    std::vector<u32> entries(MapEntries());
    FlashFxWorkMap map(entries.data(), u32(entries.size()));
    const u32 rba_start = m_dev_blocks - m_blk_bad_max;
    u32 result = 0;
    char line[96];
    for (int i = 0; i < 4; ++i) {
        // A rejected socket is programmed no more: left out of the walk.
        if (!SocketFits(i, result)) continue;
        BadBlkTable* list = m_bad_blk_list[i];
        const u32 n = m_bad_blk_listed[i];
        map.Clear();
        const flashfx::TopWalk walk = flashfx::BmpPairFromTop(map, list, n, m_LastBlk);
        m_BMPPhyBlk[i] = walk.top - 1;
        // Bad blocks given up around the pair can leave too few reserved
        // blocks; a replacement below the reserve would land on user data.
        const u32 need = flashfx::ReplacementsFromTop(map, list, n, m_dev_blocks, rba_start, walk, 0,
                                                      [](u32 b) { return flashfx::MapReplacement(b); });
        if (need) {
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n", int(need),
                          i + 1);
            Reject(i, line, result);
            continue;
        }
        BmpPagesBuild(i, map.data(), StandardFields());
        ChunkCodesWrite(BmpBuf(i, 0));
        ChunkCodesWrite(BmpBuf(i, 1));
    }
    return result;
}

void BBMgrDatalight_v3MVECC::ChunkCodesWrite(u8* page) {
    if (m_dev_word_size != 1 && m_dev_word_size != 2) return;
    // Code byte order on the spare bytes: as computed on x8, pairs exchanged on x16.
    const u32 order = m_dev_word_size == 2 ? 1 : 0;
    u8* spare = page + m_mainarea_sz_bytes;
    u8 code[kMonahansCodeBytes];
    for (u32 x = 0; (x + 1) * kChunkBytes <= m_mainarea_sz_bytes; ++x) {
        const u32 at = kCodeSpareStart + kMonahansCodeBytes * x;
        if (at + kMonahansCodeBytes > m_spare_sz_bytes) break;  // a spare too short for the codes
        ECC_Monahans_6BYTE(page + x * kChunkBytes, code, m_dev_word_size);
        for (u32 b = 0; b < kMonahansCodeBytes; ++b) spare[at + b] = code[b ^ order];
    }
}
