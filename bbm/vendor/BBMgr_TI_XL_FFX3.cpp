// Scheme "TI X-Loader and FFX3.0": from block 0 the X-Loader image and the
// boot loader image, each skipping its socket's bad blocks into the spare
// blocks behind it, then the FlashFX file-system area handled as FlashFX
// Pro 3.0 does, with the reserve the engine brings, replacements numbered
// from the area's start and the BMP's reserve field taken from the area.
#include <cstdio>
#include <vector>

#include "console.h"
#include "vendor/FlashFxTopWalk.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"TI X-Loader and FFX3.0", 0x8d, "..\\BBMgr_TI_XL_FFX3.cpp"};
constexpr const char* kFile = "BBMgr_TI_XL_FFX3";
constexpr u32 kWorkMapEntries = 1024;
}  // namespace

class BBMgr_TI_XL_FFX3 : public FlashFxBmpScheme {
public:
    BBMgr_TI_XL_FFX3(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                     u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                     u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : FlashFxBmpScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                           die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile) {}
    ~BBMgr_TI_XL_FFX3() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 BadBlocksReadNotify() override;
    u32 BMPBufferGenerate() override;

private:
    void SettingsRead();
    void MapBlocks();
    // Logical blocks [first, first + count) onto the good blocks from start
    // upward; answers the block after the last one taken.
    u32 MapRun(int dut, u32 first, u32 count, u32 start);
    u32 ListedBetween(int dut, u32 lo, u32 hi) const;  // listed blocks in [lo, hi)
    bool Listed(int dut, u32 blk) const { return ListedBetween(dut, blk, blk + 1) != 0; }
    u32 PaddingCheck(int dut);

    u32* m_BlkMap[4] = {};  // host heap, N entries
    u32 m_Img1Spare = 0;
    u32 m_Img2Spare = 0;
    u32 m_Img1Start = 0;
    u32 m_Img2Start = 53;
    u32 m_FFXStart = 165;
    u32 m_Img1Size = 52;
    u32 m_Img2Size = 56;
    const char* m_Img1StartName = "TI Parition: 1st Image Start Block";
    const char* m_Img2StartName = "TI Partition: 2nd Image Start Block";
    const char* m_FFXStartName = "TI Partition: FS Image Start Block";
    const char* m_Img1SizeName = "TI Partition: 1st Image Code Size (blocks)";
    const char* m_Img2SizeName = "TI Partition: 2nd Image Code Size (blocks)";
};

BB_REGISTER_SCHEME(BBMgr_TI_XL_FFX3, kSchemeInfo)

BBMgr_TI_XL_FFX3::~BBMgr_TI_XL_FFX3() {
    port::dbgprintf("BBMgr_TI_XL_FFX3: dtor\n");
    for (u32*& map : m_BlkMap) {
        if (map) m_api_p->MemFree(map);
        map = nullptr;
    }
}

void BBMgr_TI_XL_FFX3::SettingsRead() {
    m_Img1Start = 0;
    m_Img1Size = 52;
    m_Img2Start = 53;
    m_Img2Size = 56;
    m_FFXStart = 165;
    const struct {
        const char* name;
        u32* value;
    } settings[] = {{m_Img1StartName, &m_Img1Start},
                    {m_Img2StartName, &m_Img2Start},
                    {m_FFXStartName, &m_FFXStart},
                    {m_Img1SizeName, &m_Img1Size},
                    {m_Img2SizeName, &m_Img2Size}};
    for (const auto& s : settings) m_api_p->SFValueGet(s.name, s.value);
}

void BBMgr_TI_XL_FFX3::Initialize() {
    BadBlockMgr::Initialize();
    SettingsRead();
    char line[64];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n", int(m_Img1Start), int(m_Img1Size));
    m_api_p->EvtLogWrite(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n", int(m_Img2Start), int(m_Img2Size));
    m_api_p->EvtLogWrite(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", int(m_FFXStart));
    m_api_p->EvtLogWrite(line);

    const u64 s1 = m_Img1Start, s2 = m_Img2Start, f = m_FFXStart, c1 = m_Img1Size, c2 = m_Img2Size;
    const struct {
        bool fails;
        const char* message;
    } checks[] = {
        {!(s1 < s2 && s2 < f), "Image 1 followed by 2 then File System"},
        // An image larger than its area would run onto the next one.
        {c1 > s2 - s1 || c2 > f - s2, "Image code size exceeds its partition"},
        // The file-system area keeps at least one block below the reserve.
        {u64{m_blk_bad_max} < m_dev_blocks && f >= m_dev_blocks - u64{m_blk_bad_max},
         "FS Image Start Block is in RBA area."},
    };
    for (const auto& c : checks)
        if (c.fails) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, c.message);
            return;
        }
    m_Img1Spare = m_Img2Start - m_Img1Start - m_Img1Size;
    m_Img2Spare = m_FFXStart - m_Img2Start - m_Img2Size;

    for (u32*& map : m_BlkMap)
        if (!map) map = static_cast<u32*>(MemAllocOrStop(4 * m_dev_blocks, "the block maps", __LINE__, kFile));
    for (u32 k = m_Img1Start + m_Img1Size; k < m_Img2Start; ++k) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, k, 0);
    for (u32 k = m_Img2Start + m_Img2Size; k < m_FFXStart; ++k) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, k, 0);

    for (u32& listed : m_bad_blk_listed) listed = 0;
    BmpBuffersAllocate();
    AreasSetAndBmpBlocksSelect();
}

void BBMgr_TI_XL_FFX3::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= m_FFXStart) {
        FlashFxBmpScheme::BlockNumTranslate(log, phys);
        return;
    }
    for (int i = 0; i < 4; ++i) phys[i] = m_BlkMap[i] ? m_BlkMap[i][log] : log;
}

u32 BBMgr_TI_XL_FFX3::ListedBetween(int dut, u32 lo, u32 hi) const {
    u32 n = 0;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const u32 b = m_bad_blk_list[dut][k].bad_blk;
        n += b >= lo && b < hi;
    }
    return n;
}

u32 BBMgr_TI_XL_FFX3::PaddingCheck(int dut) {
    const u32 b1 = ListedBetween(dut, 0, m_Img2Start);
    const u32 b2 = ListedBetween(dut, m_Img2Start, m_FFXStart);
    const char* text = nullptr;
    u32 need = 0;
    if (b1 > m_Img1Spare) {
        text = "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n";
        need = b1;
    } else if (b2 > m_Img2Spare) {
        text = "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n";
        need = b2;
    } else {
        return 1;
    }
    char line[128];
    const int len = std::snprintf(line, sizeof line, text, int(need), int(SocketNumChange(u32(dut) + 1)));
    MgrLogMsg(line, len);
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1);
}

u32 BBMgr_TI_XL_FFX3::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    for (int i = 0; i < 4; ++i)
        if (PaddingCheck(i) == 0) return 1;
    MapBlocks();
    return BMPBufferGenerate();
}

u32 BBMgr_TI_XL_FFX3::MapRun(int dut, u32 first, u32 count, u32 start) {
    u32 b = start;
    for (u32 log = first; log < first + count; ++log) {
        while (b < m_dev_blocks && Listed(dut, b)) ++b;
        // Past the device (a socket already refused for its padding): no block.
        m_BlkMap[dut][log] = b < m_dev_blocks ? b : 0xFFFFFFFFu;
        ++b;
    }
    return b;
}

void BBMgr_TI_XL_FFX3::MapBlocks() {
    for (int i = 0; i < 4; ++i) {
        if (!m_BlkMap[i]) continue;
        // The blocks before image 1 and image 1 in one walk: a bad block
        // below S1 pushes image 1 up by one (it is counted in image 1's
        // padding), rather than two logical blocks meeting on one block.
        const u32 next = MapRun(i, 0, m_Img1Start, 0);
        MapRun(i, m_Img1Start, m_Img1Size, next > m_Img1Start ? next : m_Img1Start);
        for (u32 k = m_Img1Start + m_Img1Size; k < m_Img2Start; ++k) m_BlkMap[i][k] = 0;
        MapRun(i, m_Img2Start, m_Img2Size, m_Img2Start);
        for (u32 k = m_Img2Start + m_Img2Size; k < m_FFXStart; ++k) m_BlkMap[i][k] = 0;
    }
}

u32 BBMgr_TI_XL_FFX3::BMPBufferGenerate() {
    const u32 size = MapEntries() > kWorkMapEntries ? MapEntries() : kWorkMapEntries;
    std::vector<u32> entries(size);
    FlashFxWorkMap map(entries.data(), size);
    const u32 f = m_FFXStart;
    const u32 rba_start = m_dev_blocks - m_blk_bad_max;
    const u32 rf = (m_dev_blocks - f) * 3 >> 7;
    const flashfx::BmpFields fields{(m_dev_blocks - f) - rf, (m_page_size * m_pages_per_blk) & 0xFFFF, u16(rf)};
    u32 result = 0;
    char line[96];
    for (int i = 0; i < 4; ++i) {
        if (!SocketFits(i, result)) continue;
        BadBlkTable* list = m_bad_blk_list[i];
        const u32 n = m_bad_blk_listed[i];
        map.Clear();
        const flashfx::TopWalk walk = flashfx::BmpPairFromTop(map, list, n, m_LastBlk);
        m_BMPPhyBlk[i] = walk.top - 1;
        // The file system numbers its blocks from the area's start.
        const u32 need = flashfx::ReplacementsFromTop(map, list, n, m_dev_blocks, rba_start, walk, f, [&](u32 b) {
            u32 entry = b - f;
            InsertParityBit(entry, 1, 31);
            return entry;
        });
        if (need) {
            std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n", int(need),
                          i + 1);
            Reject(i, line, result);
            continue;
        }
        BmpPagesBuild(i, map.data(), fields);
    }
    return result;
}
