// Scheme "YBR NAND Training" (0x94): every image block at its own number,
// each bad block below the reserved block area at the device end replaced by
// the area's next good block, and the replacements recorded per socket in
// its two highest good blocks: a header page with the next free replacement
// block, a bit-mask page of the replaced blocks and the bad block table,
// each built on the image's page with a Hamming code per 256 bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "codes/MtkPageEcc.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"YBR NAND Training", 0x94, "..\\BBMgr_MTK_YBR.cpp"};
constexpr const char* kFile = "BBMgr_MTK_YBR";
constexpr u32 kHeaderPage = 0, kBitMaskPage = 3, kFirstTablePage = 4;
constexpr u32 kNextReplacementAt = 12;
constexpr u32 kEccMainBytes = 2048, kEccChunk = 256, kEccSector = 512, kEccGroup = 16;
constexpr u32 kEccMask = 0x7FF;  // 11 address bits of a 256-byte chunk
}  // namespace

class BBMgr_MTK_YBR : public BadBlockMgr {
public:
    template <class... Args>
    explicit BBMgr_MTK_YBR(Args... args) : BadBlockMgr(args...) {
        port::dbgprintf("BBMgr_MTK_YBR::ctor\n");
    }
    ~BBMgr_MTK_YBR() override { port::dbgprintf("BBMgr_MTK_YBR: dtor\n"); }

    void Initialize() override {
        SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
        SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
        port::dbgprintf("m_usBBTSize = %d\n", int(m_usBBTSize));
        port::dbgprintf("m_usBitMaskSize = %d\n", int(m_usBitMaskSize));
        // An area reaching block 0 or below leaves no user block; refused
        // before the lists are sized from it.
        if (u64{m_usBBTSize} + 2 >= m_dev_blocks)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "UBA start block is in RBA area.");
        m_rba_size = m_usBBTSize + 2;
        m_rba_start = m_dev_blocks - m_rba_size;
        m_uba_start = 0;
        m_blk_bad_max = m_usBBTSize;
        BadBlockMgr::Initialize();
        m_page_bytes_built = (m_page_size + m_spare_sz) * m_dev_word_size;
        for (int i = 0; i < 4; ++i) {
            m_bbt[i].assign(m_usBBTSize, 0xFF);
            m_bit_mask[i].assign(m_usBitMaskSize, 0xFF);
            m_page_buf[i].assign(m_page_bytes_built, 0xFF);
            m_next_repl[i] = m_rba_start;
        }
        if (m_img_blocks > m_dev_blocks)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Image blks exceed device blks");
        // An image smaller than the area has no data block.
        m_data_blocks = m_img_blocks > m_rba_size ? m_img_blocks - m_rba_size : 0;
        for (u32 b = m_rba_start; b + 2 < m_dev_blocks; ++b) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, b, 0);
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_dev_blocks - 2, 1);
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_dev_blocks - 1, 1);
        m_api_p->SectorSelectionUpdate();
    }

    void BlockNumTranslate(u32 log, u32 phys[4]) override {
        if (log >= m_dev_blocks) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        for (int i = 0; i < 4; ++i) {
            phys[i] = log;
            if (log == m_dev_blocks - 1) {
                phys[i] = m_table_blk[i][0];
            } else if (log == m_dev_blocks - 2) {
                phys[i] = m_table_blk[i][1];
            } else if (log < m_data_blocks) {
                const BadBlkTable* e = ListedEntry(i, log);
                if (e) phys[i] = e->repl_blk;
            }
        }
    }

    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    u32 NumWordsProgPerPageGet(u32 blk, u32) override {
        return m_prog_spare || blk >= m_data_blocks ? m_page_size + m_spare_sz : m_page_size;
    }
    u32 NumWordsReadPerPageGet(u32, u32) override { return m_prog_spare == 1 ? m_page_size + m_spare_sz : m_page_size; }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (blk >= m_dev_blocks || page >= m_pages_per_blk) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return 0;
        }
        ImagePageDataGet(blk, page, mode, data, info, kFile);
        if (blk + 2 < m_dev_blocks) return 0;
        const u32 w = m_mainarea_sz_bytes / 2;
        const u32 tablePages = (m_usBBTSize + w - 1) / w;
        if (page == kBitMaskPage)
            port::dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", int(blk), int(page));
        else if (page >= kFirstTablePage && page - kFirstTablePage < tablePages)
            port::dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", int(blk), int(page));
        else if (page != kHeaderPage)
            return 0;
        const u8* image = data[0];
        for (int i = 0; i < 4; ++i) {
            u8* buf = m_page_buf[i].data();
            std::copy(image, image + m_page_bytes_built, buf);
            if (m_dev_word_size == 2) PairsSwap(buf);
            if (page == kHeaderPage) {
                store_le16(buf + kNextReplacementAt, u16(m_next_repl[i]));
            } else if (page == kBitMaskPage) {
                std::copy_n(m_bit_mask[i].data(), std::min(m_usBitMaskSize, m_page_bytes_built), buf);
            } else {
                const u32 from = (page - kFirstTablePage) * w;
                std::copy_n(m_bbt[i].data() + from, std::min(w, m_usBBTSize - from), buf);
            }
            if (m_page_size > 512) UpdateECCLargeBlk(buf);
            if (m_dev_word_size == 2) PairsSwap(buf);
            data[i] = buf;
        }
        mode = DATA_MODE_BUFFERS;
        return 0;
    }

    u32 BadBlocksReadNotify() override {
        const u32 result = BadBlockMgr::BadBlocksReadNotify();
        return result ? result : CalculateReplacementBlks();
    }

    void NewImageDataNotify() override {}

    virtual u32 CalculateReplacementBlks() {
        u32 result = 0;
        for (int i = 0; i < 4; ++i) {
            std::fill(m_bit_mask[i].begin(), m_bit_mask[i].end(), 0xFF);
            std::fill(m_bbt[i].begin(), m_bbt[i].end(), 0xFF);
            m_table_blk[i][0] = SkipDown(i, m_dev_blocks - 1);
            m_table_blk[i][1] = SkipDown(i, m_table_blk[i][0] - 1);
            u32 r = m_rba_start;
            u32 entries = 0;
            bool fits = true;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                BadBlkTable& e = m_bad_blk_list[i][k];
                if (e.bad_blk >= m_rba_start) {
                    e.repl_blk = e.bad_blk;
                    continue;
                }
                r = SkipUp(i, r);
                // The table and the mask must hold every replaced block for
                // the reader to find its replacement.
                fits = fits && e.bad_blk / 8 < m_usBitMaskSize && 2 * (entries + 1) <= m_usBBTSize;
                if (e.bad_blk / 8 < m_usBitMaskSize) m_bit_mask[i][e.bad_blk / 8] &= u8(~(1u << (e.bad_blk % 8)));
                ++entries;
                e.repl_blk = r++;
            }
            m_next_repl[i] = r;
            if (r - 1 >= m_table_blk[i][1] || !fits) {
                char text[96];
                std::snprintf(text, sizeof text, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                              int(m_bad_blk_listed[i]), i + 1);
                m_api_p->EvtLogWrite(text);
                if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
                continue;
            }
            u32 at = 0;
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_list[i][k].bad_blk;
                if (b >= m_rba_start) continue;
                store_le16(m_bbt[i].data() + at, u16(b));
                at += 2;
            }
        }
        return result;
    }

private:
    bool Listed(int dut, u32 blk) const { return ListedEntry(dut, blk) != nullptr; }
    const BadBlkTable* ListedEntry(int dut, u32 blk) const {
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
            if (m_bad_blk_list[dut][k].bad_blk == blk) return &m_bad_blk_list[dut][k];
        return nullptr;
    }
    u32 SkipDown(int dut, u32 x) const {
        while (x > 0 && Listed(dut, x)) --x;
        return x;
    }
    u32 SkipUp(int dut, u32 x) const {
        while (x < m_dev_blocks && Listed(dut, x)) ++x;
        return x;
    }
    void PairsSwap(u8* buf) const {
        for (u32 k = 0; k + 1 < m_page_bytes_built; k += 2) std::swap(buf[k], buf[k + 1]);
    }

    // The parities of eight 256-byte chunks of the main area into the spare
    // groups of their 512-byte sectors; a page without 2048 main bytes and
    // four spare groups has no room for them.
    void UpdateECCLargeBlk(u8* page) const {
        if (m_mainarea_sz_bytes < kEccMainBytes || m_page_bytes_built - m_mainarea_sz_bytes < 4 * kEccGroup) return;
        u8* spare = page + m_mainarea_sz_bytes;
        for (u32 j = 0; j < kEccMainBytes / kEccChunk; ++j) {
            const MtkParities p = MtkBlockParities(page + kEccChunk * j, kEccChunk);
            const u32 p1 = p.odd & kEccMask, p0 = p.even & kEccMask;
            u8* at = spare + kEccGroup * (kEccChunk * j / kEccSector) + (j % 2 ? 12 : 8);
            store_le16(at, u16(p1));
            store_le16(at + 2, u16(p0));
        }
    }

    u32 m_rba_start = 0;
    u32 m_rba_size = 0;
    u32 m_uba_start = 0;
    u32 m_usBitMaskSize = 0;
    u32 m_usBBTSize = 0;
    u32 m_page_bytes_built = 0;
    u32 m_next_repl[4] = {};
    u32 m_data_blocks = 0;
    std::vector<u8> m_bbt[4];       // module heap
    std::vector<u8> m_bit_mask[4];  // module heap
    std::vector<u8> m_page_buf[4];  // module heap
    u32 m_table_blk[4][2] = {};
};

BB_REGISTER_SCHEME(BBMgr_MTK_YBR, kSchemeInfo)
