// Scheme "Samsung GBBM2": three control blocks per socket in the reserved
// block area; the control blocks are left out of reads. Large pages are
// served for 1024 main words (2048 + 64 bytes on a 16-bit bus).
#include "console.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/Gbbm2Scheme.h"

using namespace gbbm;

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung GBBM2", 0x21, "..\\BBMgr_GBBM2.cpp"};
constexpr const char* kFile = "BBMgr_GBBM2";
}  // namespace

class BBMgr_GBBM2 : public Gbbm2Scheme {
public:
    BBMgr_GBBM2(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                u32 dev_user_max, u32 bb_mark_offset)
        : Gbbm2Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                      die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile, 0),
          m_bus_width(dev_width) {}
    ~BBMgr_GBBM2() override { port::dbgprintf("BBMgr_GBBM2: dtor\n"); }

    u32 NumBlocksReadGet() override { return m_DataBlkAmount; }

protected:
    // 2048 main words were never finished: refused when the pages are built,
    // before anything is programmed.
    bool ServesLargePages(u32 main_words) const override { return main_words == 1024; }
    bool SmallSpareWritten() const override { return m_bus_width == 8; }
    void LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;

private:
    u8 m_bus_width;
};

BB_REGISTER_SCHEME(BBMgr_GBBM2, kSchemeInfo)

void BBMgr_GBBM2::LargeControlPageGet(u32 d, u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& info) {
    const PageLayout layout = Layout();
    if (d == 1 || page >= 2) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
    const bool locked = d == 2;
    if (page == 1)
        return ServeComposites(mode, data, [&](u8* out, int i) {
            ComposeMap(out, layout, Kind(i, locked ? kKindLockedMap : kKindUnlockedMap));
        });
    if (!locked)
        return ServeComposites(mode, data,
                               [&](u8* out, int i) { ComposeHeader(out, layout, Kind(i, kKindUnlockedHeader)); });
    BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    const u8* image = data[0];
    ServeComposites(mode, data,
                    [&](u8* out, int i) { ComposeHeaderOverImage(out, layout, Kind(i, kKindLockedHeader), image); });
}
