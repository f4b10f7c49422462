// Scheme "Zelmore MultiPartition": three partitions from the settings (boot
// code from block 0, tokens, OS image to the device end), bad blocks skipped
// inside each per socket. The boot code and tokens partitions end in a
// reserve zone as long as the bad blocks they may lose; the zones' image
// blocks are not programmed and all translate to one shared parking block.
#include <cstdio>

#include "BadBlockMgr.h"
#include "base/MpfPartitionMap.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Zelmore MultiPartition", 0x5d, "..\\BBMgr_Zelmore_MultiPartition.cpp"};
constexpr const char* kFile = "BBMgr_Zelmore_MultiPartition";

struct ZelmoreSetting {
    const char* name;
    const char* missing;
};
constexpr ZelmoreSetting kSettings[4] = {
    {"ZMP: BootCode Parition MaxBB", "Missed Special Feature 'ZMP: BootCode Parition MaxBB'"},
    {"ZMP: Tokens Parition MaxBB", "Missed Special Feature 'ZMP: Tokens Parition MaxBB'"},
    {"ZMP: Tokens Parition Physical Block starts", "Missed ZMP: Tokens Parition Physical Block starts'"},
    {"ZMP: OS Image Parition Physical Block starts", "Missed ZMP: OS Image Parition Physical Block starts'"},
};
}  // namespace

class BBMgr_ZelmoreMP : public BadBlockMgr {
public:
    BBMgr_ZelmoreMP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                      die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
        port::dbgprintf("BBMgr_ZelmoreMP: contruct\n");
    }
    ~BBMgr_ZelmoreMP() override { port::dbgprintf("BBMgr_ZelmoreMP: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 BadBlocksReadNotify() override;

private:
    bool InReserveZone(u32 log) const {
        return (log < m_dwTokensPhyStartBlock && log >= m_dwTokensPhyStartBlock - m_dwBootCodeMaxBB) ||
               (log < m_dwOSImagePhyStartBlock && log >= m_dwOSImagePhyStartBlock - m_dwTokensMaxBB);
    }
    bool ListedOnAnySocket(u32 blk) const;
    u32 ListedWithin(int dut, u32 lo, u32 hi) const;
    void RejectSocket(int dut, const char* line, u32& result);

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;
};

BB_REGISTER_SCHEME(BBMgr_ZelmoreMP, kSchemeInfo)

void BBMgr_ZelmoreMP::Initialize() {
    BadBlockMgr::Initialize();
    u32 v[4] = {};
    for (int k = 0; k < 4; ++k)
        if (!m_api_p->SFValueGet(kSettings[k].name, &v[k])) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kSettings[k].missing);
            return;
        }
    const u32 bootMax = v[0], tokensMax = v[1], tokensStart = v[2], osStart = v[3];
    if (bootMax > tokensStart) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        return;
    }
    // Signed: an OS start at or below the tokens start leaves the tokens
    // partition no blocks at all.
    if (std::int64_t{tokensMax} >= std::int64_t{osStart} - tokensStart) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                            "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        return;
    }
    m_dwBootCodeMaxBB = bootMax;
    m_dwTokensMaxBB = tokensMax;
    m_dwTokensPhyStartBlock = tokensStart;
    m_dwOSImagePhyStartBlock = osStart;

    const PartitionContext ctx{*this, m_api_p, m_dev_blocks, kFile};
    DeselectBlocks(ctx, tokensStart - bootMax, tokensStart);
    DeselectBlocks(ctx, osStart - tokensMax, osStart);
    m_api_p->SectorSelectionUpdate();

    port::dbgprintf("BBMgr_ZelmoreMP::Initialize ()\n");
    port::dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", int(bootMax), int(tokensMax), int(tokensStart),
                    int(osStart));
}

u32 BBMgr_ZelmoreMP::NumBlocksProgGet() {
    const std::int64_t usable =
        std::int64_t{m_dev_blocks} - m_blk_bad_max + m_dwBootCodeMaxBB + m_dwTokensMaxBB;
    return std::int64_t{m_img_blocks} < usable ? m_img_blocks : u32(usable < 0 ? 0 : usable);
}

bool BBMgr_ZelmoreMP::ListedOnAnySocket(u32 blk) const {
    for (int i = 0; i < 4; ++i)
        if (ListedWithin(i, blk, blk)) return true;
    return false;
}

u32 BBMgr_ZelmoreMP::ListedWithin(int dut, u32 lo, u32 hi) const {
    const ListedBadBlocks list = SocketBadBlocks(*this, dut);
    return CountListed(list, list.count, lo, hi);
}

void BBMgr_ZelmoreMP::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (InReserveZone(log)) {
        u32 parking = m_dev_blocks - 1;
        while (parking > 0 && ListedOnAnySocket(parking)) --parking;
        if (NumBlocksProgGet() > parking) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile,
                                "Too many BadBlocks ERROR: Please use another chip to load!");
            return;
        }
        phys[0] = phys[1] = phys[2] = phys[3] = parking;
        return;
    }
    const u32 start = log < m_dwTokensPhyStartBlock    ? 0
                      : log < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                       : m_dwOSImagePhyStartBlock;
    SkipTranslateAll(log, phys, start, __LINE__, kFile);
}

void BBMgr_ZelmoreMP::RejectSocket(int dut, const char* line, u32& result) {
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0) result = 1;
}

u32 BBMgr_ZelmoreMP::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    char line[96];
    for (int k = 0; k < 4; ++k) {
        if (m_bad_blk_listed[k] > m_blk_bad_max) {
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(m_bad_blk_listed[k]), int(SocketNumChange(k + 1)), int(m_blk_bad_max));
            RejectSocket(k, line, result);
            continue;
        }
        const u32 boot = ListedWithin(k, 0, m_dwTokensPhyStartBlock);
        // The tokens count takes the first tokens block too: one bad there
        // moves the tokens data up by a block as well.
        const u32 tokens = ListedWithin(k, m_dwTokensPhyStartBlock, m_dwOSImagePhyStartBlock);
        if (boot > m_dwBootCodeMaxBB) {
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                          int(boot), k);
            RejectSocket(k, line, result);
        } else if (tokens > m_dwTokensMaxBB) {
            std::snprintf(line, sizeof line, "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                          int(tokens), k);
            RejectSocket(k, line, result);
        }
    }
    return result;
}
