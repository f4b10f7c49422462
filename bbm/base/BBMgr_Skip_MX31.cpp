// Scheme "Skip_MX31": the KVT boot structure of an MX31 target in the top
// four blocks of 2112-byte-page devices. Data blocks are skip-mapped from
// block 0, a reserve below the top four is left unprogrammed, and each
// socket's KVT copy gets its block numbers and fresh controller codes.
#include <cstdint>

#include "base/BBMgr_KvtTopBlocks.h"
#include "codes/Mx31SpareEcc.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip_MX31", 0x86, "..\\BBMgr_Skip_MX31.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MX31";
constexpr u32 kPageBytes = 2048 + 64;
constexpr u32 kKvtPages = 8;  // 16896 bytes: 32 controller sectors
constexpr u32 kMarkOffset = 48;
constexpr u32 kCodedSectors = 12;  // pages 0 to 2
}  // namespace

class BBMgr_Skip_MX31 : public BBMgr_KvtTopBlocks {
public:
    BBMgr_Skip_MX31(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_KvtTopBlocks(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                             die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kKvtPages,
                             kMx31SpareBytes) {
        MarkerOffsetSettingApply(kMarkOffset, __LINE__, kFile);
    }
    ~BBMgr_Skip_MX31() override { port::dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

    void Initialize() override {
        BadBlockMgr::Initialize();
        // The KVT copies, their fields and sectors are laid out for this page.
        if (m_page_total_bytes != kPageBytes) {
            port::dbgprintf("BBM Skip_MX31 only support device with 2048 + 64 bytes page size.\n");
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        // The image is checked before list 1 is touched.
        if (KvtLoad(__LINE__, kFile) >= 0) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        MapsAllocate(__LINE__, kFile);
        const std::int64_t reserveStart = std::int64_t{m_dev_blocks} - m_blk_bad_max - kTopBlocks;
        for (u32 b = 0; b < m_dev_blocks; ++b) {
            const bool reserve = b >= reserveStart && b + kTopBlocks < m_dev_blocks;
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, reserve ? 0 : 1);
        }
        m_api_p->SectorSelectionUpdate();
    }

    u32 BadBlocksReadNotify() override {
        if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
        MapsBuildWithTop();
        const u32 sectorStride = m_page_total_bytes / 4;
        for (int i = 0; i < 4; ++i) {
            KvtPatch(i);
            for (u32 n = 0; n < kCodedSectors; ++n) Mx31SpareEcc(KvtCopy(i) + n * sectorStride);
        }
        return 0;
    }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (KvtPageDataGet(blk, page, mode, data)) return 0;
        return MappedPageDataGet(blk, page, mode, data, info);
    }
};

BB_REGISTER_SCHEME(BBMgr_Skip_MX31, kSchemeInfo)
