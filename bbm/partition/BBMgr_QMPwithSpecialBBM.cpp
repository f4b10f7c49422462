// Scheme "QMP with Special BB Mark": the Qualcomm Multiple Partition style
// with a page-check bad block test of its own. When the engine scans in the
// scheme's style, chosen pages of every block are read and a block is bad on
// a socket whose mark bytes in the main area are not erased; the scan result
// is kept here and handed back to the engine as its bad block info.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "base/BBMgr_QualcommMPF.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"QMP with Special BB Mark", 0xdb, "..\\BBMgr_QMPwithSpecialBBM.cpp"};
constexpr const char* kWidthUnsupported = "DEVICE WIDTH not supported!\n";
constexpr u16 kDefaultFirstPage = 0;
constexpr u16 kDefaultPages = 2;
constexpr u16 kErased = 0xFFFF;
constexpr u16 kCompareWord = 0x0000;  // compare-mask: every bit compared
constexpr u16 kCompareLow = 0xFF00;   // compare-mask: bits 0-7 compared
constexpr u8 kDutBits = 0x0F;
}  // namespace

class BBMgr_QMP_spBBM : public BBMgr_QualcommMPF {
public:
    BBMgr_QMP_spBBM(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size,
                    u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end,
                    u32 die_img_end, u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_QualcommMPF(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api,
                            dev_width, die_start, die_img_start, die_end, die_img_end, dev_user_max,
                            bb_mark_offset) {
        port::dbgprintf("BBMgr_QMP_spBBM construct\n");
    }
    ~BBMgr_QMP_spBBM() override {
        port::dbgprintf("BBMgr_QMP_spBBM Destruct()\n");
        m_BBTable.reset();
    }

    void Initialize() override {
        port::dbgprintf("BBMgr_QMP_spBBM Initialize()\n");
        BBMgr_QualcommMPF::Initialize();
        if (!m_BBTable) {
            m_BBTable.reset(new (std::nothrow) u8[m_dev_blocks]);
            if (!m_BBTable) {
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, "Not Enough Available Memory., NULL == m_BBTable\n",
                                    nullptr);
                return;
            }
            std::memset(m_BBTable.get(), 0, m_dev_blocks);
        }
        ReadMarkSettings();
        LogMarkSettings();
    }

    u32 BB_QueryStyle() override { return BBMARK_PAGECHECK; }

    u32 BB_InitialHandleBBMark() override {
        if (m_BBTable) std::memset(m_BBTable.get(), 0, m_dev_blocks);
        return 1;
    }

    // Every main-area word expected erased and left out, but the mark's.
    u32 BB_MarkQueryPage(int n, int, int& page, u16* expected, u16* mask) override {
        page = n + m_bbm_page;
        for (u32 w = 0; w < m_page_size; ++w) expected[w] = mask[w] = kErased;
        if (m_dev_word_size == 1) {
            for (u32 b = 0; b < m_bbm_bytes; ++b) mask[m_bbm_main_pos + b] = kCompareLow;
        } else if (m_dev_word_size == 2) {
            for (u32 b = 0; b < m_bbm_bytes; b += 2)
                mask[m_bbm_main_pos + b / 2] = b + 1 < m_bbm_bytes ? kCompareWord : kCompareLow;
        } else {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kWidthUnsupported, nullptr);
        }
        return 1;
    }

    // Only the sockets in the low nibble: the answer never stops the scan.
    u32 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        u32 bits = 0;
        if (m_dev_word_size == 1) {
            for (u32 b = 0; b < m_bbm_bytes; ++b) bits |= result[m_bbm_main_pos + b];
        } else if (m_dev_word_size == 2) {
            for (u32 b = 0; b < m_bbm_bytes; b += 2) bits |= result[m_bbm_main_pos + b / 2];
        } else {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kWidthUnsupported, nullptr);
        }
        bits &= kDutBits;
        if (m_BBTable && blk >= 0 && u32(blk) < m_dev_blocks) m_BBTable[blk] |= u8(bits);
        return bits;
    }

    u32 BB_MarkGetNumPages(int) override { return m_bbm_pages; }

    u32 BB_GetBadBlockInfo(u8* info) override {
        if (!m_BBTable) return 0;
        std::memcpy(info, m_BBTable.get(), m_dev_blocks);
        return 1;
    }

private:
    // Each setting is bounded by the one stored just before it; an absent
    // or out-of-range value keeps the default.
    void ReadMarkSettings() {
        const auto read = [this](const char* name, u16& member, u16 preset, auto accepted) {
            member = preset;
            u32 v = preset;
            if (m_api_p->SFValueGet(name, &v) && accepted(v)) member = u16(v);
        };
        read("BBM location Page within Block", m_bbm_page, kDefaultFirstPage,
             [&](u32 v) { return v < m_pages_per_blk; });
        read("BBM location Pages", m_bbm_pages, kDefaultPages,
             [&](u32 v) { return v <= m_pages_per_blk - m_bbm_page; });
        read("BBM location in Main Area", m_bbm_main_pos, 0, [&](u32 v) { return v < m_mainarea_sz; });
        read("BBM bytes in Main Area", m_bbm_bytes, u16(m_dev_word_size),
             [&](u32 v) { return u64{v} <= u64{m_mainarea_sz - m_bbm_main_pos} * m_dev_word_size; });
    }

    void LogMarkSettings() {
        m_api_p->EvtLogWrite("If use the BBM specified BBM detection, then:\n");
        char line[160];
        const int len = std::snprintf(line, sizeof line,
                                      "BB location in Main Area: #%d(byte or word, depends on device, 0 based), "
                                      "takes #%d bytes\n",
                                      int(m_bbm_main_pos), int(m_bbm_bytes));
        MgrLogMsg(line, len);
        std::snprintf(line, sizeof line, "In page #%d to #%d, (0 based) of each block\n", int(m_bbm_page),
                      int(m_bbm_page) + int(m_bbm_pages) - 1);
        m_api_p->EvtLogWrite(line);
        m_api_p->EvtLogWrite("----------------------------------------------\n");
    }

    std::unique_ptr<u8[]> m_BBTable;  // BadBlockInfo layout, one byte per device block
    u16 m_bbm_page = kDefaultFirstPage;
    u16 m_bbm_pages = kDefaultPages;
    u16 m_bbm_main_pos = 0;
    u16 m_bbm_bytes = 0;
};

BB_REGISTER_SCHEME(BBMgr_QMP_spBBM, kSchemeInfo)
