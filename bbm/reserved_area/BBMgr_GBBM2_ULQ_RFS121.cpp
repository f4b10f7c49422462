// Scheme "Samsung GBBM2.2 For ULQ File": the GBBM v2.2 control blocks with
// the partition sets read until the first missing one, five page kinds (the
// "LOCKPCHD" header naming the LPCB itself), one-sector maps of at most 127
// bad blocks, and large pages carrying each kind's 4-byte sector code.
// Reads cover the control blocks too.
#include <cstring>

#include "codes/XsrSectorEcc.h"
#include "console.h"
#include "reserved_area/FourSectorPage.h"
#include "reserved_area/Gbbm22Scheme.h"
#include "reserved_area/GbbmSpare.h"

using namespace gbbm;

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung GBBM2.2 For ULQ File", 0x4d, "..\\BBMgr_GBBM2_ULQ_RFS121.cpp"};
constexpr const char* kFile = "BBMgr_GBBM2_ULQ_RFS121";
constexpr u32 kKinds = 5;
constexpr u32 kMapLimit = 127;
}  // namespace

class BBMgr_GBBM2_ULQ_RFS121 : public Gbbm22Scheme {
public:
    BBMgr_GBBM2_ULQ_RFS121(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                           u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start,
                           u32 die_end, u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : Gbbm22Scheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                       die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile, kKinds,
                       KindStore::kHeap) {
        port::dbgprintf("BBMgr_GBBM2_ULQ_RFS121::ctor\n");
    }
    ~BBMgr_GBBM2_ULQ_RFS121() override { port::dbgprintf("BBMgr_GBBM2_ULQ_RFS121: dtor\n"); }

    u32 NumBlocksReadGet() override { return m_DataBlkAmount + ControlBlockCount(); }

    // Four bytes over the first 512 bytes of data.
    static void GetECC(const u8* data, u8* ecc) { GetEccWithParity(data, ecc); }

protected:
    void InitializePartInfo() override { ReadGuardedPartitions(GuardedCount::kFromOne); }
    void FillPartitionTable() override { FillPartitionTableInBlocks(); }
    u32 LockedHeaderPartner(const ControlBlocks& c) const override { return c.first_lpcb_blk; }
    u32 MapTableLimit() const override { return kMapLimit; }
    u32 MapSectors() const override { return 1; }

    void LargeSpareWrite(u8* page, u8* spare, u8 kind) override {
        SetSpareAreaValuesLargeDW(spare, kind, kKindLockedMap, m_api_p, m_file);
        GetECC(page, spare + 8);
        std::memset(spare + 12, 0xFF, 4);
    }

    void LargeControlPageGet(u32 d, u32 page, DATA_MODE_E& mode, u8* data[4]) override {
        // Only the UPCB (d = 2) and the LPCB (d = 4) carry pages: the header,
        // then the map. The codes in the spare groups are the kinds' own.
        if ((d != 2 && d != 4) || page >= 2) return ServeShared(Blank(), DATA_MODE_BUFFERS, mode, data);
        const bool locked = d == 4;
        const PageLayout layout = Layout();
        ServeComposites(mode, data, [&](u8* out, int i) {
            if (page == 1) {
                ComposeMap(out, layout, Kind(i, locked ? kKindLockedMap : kKindUnlockedMap));
            } else if (locked) {
                const SectorSource header = SectorSource::Of(Kind(i, kKindLockedHeader));
                const SectorSource table = SectorSource::Of(Kind(i, kKindBlank));
                ComposeFourSectors(out, layout, nullptr, {header, header, table, table});
            } else {
                ComposeHeader(out, layout, Kind(i, kKindUnlockedHeader));
            }
        });
    }
};

BB_REGISTER_SCHEME(BBMgr_GBBM2_ULQ_RFS121, kSchemeInfo)
