// A configurable scheme for the engine's scan, translation and marking tests:
// Skip Bad Blocks plus whatever the test sets in g_test (scan style and its
// findings, a special mark table, new bad blocks, pre-programmed blocks).
// Selected through the device record's scheme key, so that "Bad block handling
// type" stays free for the engine's own use. Include from one source per test program.
#pragma once
#include <array>
#include <map>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"
#include "byte_order.h"
#include "EngineRig.h"

namespace testscheme {

constexpr u32 kId = 0xF5;
inline const char* const kKey = "Engine test scheme";

struct Config {
    u32 style = BBMARK_DEFAULT;
    u32 badBlockInfoAnswer = 1;  // BB_GetBadBlockInfo: non-zero = the scheme filled the info
    // PAGECHECK: pages checked per block (whole page against erased); a block
    // whose analysis is stopBlock answers stopMask in the high byte.
    std::vector<u32> checkPages;
    int stopBlock = -1;
    u8 stopMask = 0;
    // TABLE: {block, page} of each table page; the analysis of entry stopEntry
    // answers 0; the query of entry queryStopEntry answers 0 (the table ends there).
    std::vector<std::pair<int, int>> tablePages;
    int stopEntry = -1;
    int queryStopEntry = -1;
    std::vector<u16> markTable;  // non-empty: HasSpecialBBmark, this table (ended by 15)
    // New bad blocks (GetBlocksToMarkBad).
    int markAnswer = 2;
    std::array<std::vector<u32>, 4> newBad;
    int markPages = 0;
    std::vector<std::pair<u32, u8>> markPattern;  // {byte, value} written into the mark page
    // Pre-programmed blocks: logical block and its physical block per DUT index.
    std::vector<std::pair<u32, std::array<u32, 4>>> preProg;
    // Translation: added to the skip answer; this DUT index gets 0xFFFFFFFF.
    u32 shift = 0;
    int unmappedDut = -1;
    u32 reportBadBlockAnswer = 0;
    u32 readNotifyAnswer = 0;
};

// What the engine asked and handed over.
struct Record {
    u32 translations = 0;
    std::vector<std::pair<u32, u32>> checkQueries;  // {block, n}
    std::vector<int> tableQueries;                  // n
    std::vector<std::array<std::vector<u16>, 4>> tableData;   // bus words, read big-endian
    std::vector<std::array<std::vector<u8>, 4>> tableBytes;   // as BBTable_Flexmemcpy copies them
    std::map<u32, u8> pageCheckHits;  // block -> DUT mask of differing words
    std::vector<u32> dataBlocks;      // blocks of PageDataGet, each new one once in a row
    int cleanUps = 0;
};

inline Config g_test;
inline Record g_rec;

class BBMgr_EngineTest : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;

    void BlockNumTranslate(u32 log, u32 phys[4]) override {
        ++g_rec.translations;
        BBMgr_Skip::BlockNumTranslate(log, phys);
        for (int i = 0; i < 4; ++i) phys[i] += g_test.shift;
        if (g_test.unmappedDut >= 0) phys[g_test.unmappedDut] = 0xFFFFFFFFu;
    }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (g_rec.dataBlocks.empty() || g_rec.dataBlocks.back() != blk) g_rec.dataBlocks.push_back(blk);
        if (blk < m_img_blocks) return BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        // A block beyond the image (pre-programming): the window holds just that block.
        mode = DATA_MODE_IMAGE;
        const u64 at = u64{blk} * m_pages_per_blk * m_page_sz_bytes;
        u8* p = at == info.imgOffset ? info.pBuf + u64{page} * m_page_sz_bytes : nullptr;
        for (int i = 0; i < 4; ++i) data[i] = p;
        return 0;
    }
    u32 ReportBadBlock(u16 dutMask, u32 blk) override {
        BadBlockMgr::ReportBadBlock(dutMask, blk);
        return g_test.reportBadBlockAnswer;
    }
    u32 BadBlocksReadNotify() override {
        const u32 r = BBMgr_Skip::BadBlocksReadNotify();
        return g_test.readNotifyAnswer ? g_test.readNotifyAnswer : r;
    }

    u32 BB_QueryStyle() override { return g_test.style; }
    u32 BB_MarkGetNumPages(int) override { return static_cast<u32>(g_test.checkPages.size()); }
    u32 BB_MarkQueryPage(int n, int blk, int& page, u16* expected, u16* mask) override {
        g_rec.checkQueries.emplace_back(static_cast<u32>(blk), static_cast<u32>(n));
        page = static_cast<int>(g_test.checkPages[static_cast<size_t>(n)]);
        for (u32 w = 0; w < m_mainarea_sz + m_spare_sz; ++w) {
            expected[w] = 0xFFFF;
            mask[w] = 0x0000;
        }
        return 0;
    }
    u32 BB_MarkAnalyzePageResult(int, int blk, u16* result) override {
        u8 hits = 0;
        for (u32 w = 0; w < m_mainarea_sz + m_spare_sz; ++w) hits |= static_cast<u8>(result[w] & 0xF);
        if (hits) g_rec.pageCheckHits[static_cast<u32>(blk)] |= hits;
        const u32 stop = blk == g_test.stopBlock ? g_test.stopMask : 0;
        return (stop << 8) | hits;
    }
    u32 BB_TableGetNumPages() override { return static_cast<u32>(g_test.tablePages.size()); }
    u32 BB_TableQueryPage(int n, int& blk, int& page) override {
        g_rec.tableQueries.push_back(n);
        blk = g_test.tablePages[static_cast<size_t>(n)].first;
        page = g_test.tablePages[static_cast<size_t>(n)].second;
        return n == g_test.queryStopEntry ? 0 : 1;
    }
    u32 BB_TableAnalyzeResult(int n, u16** data) override {
        const u32 words = m_mainarea_sz + m_spare_sz;
        std::array<std::vector<u16>, 4> copy;
        std::array<std::vector<u8>, 4> bytes;
        for (int i = 0; i < 4; ++i) {
            const u8* raw = reinterpret_cast<const u8*>(data[i]);
            for (u32 w = 0; w < words; ++w) copy[i].push_back(load_be16(raw + 2 * w));
            bytes[i].resize(m_page_sz_bytes);
            BBTable_Flexmemcpy(bytes[i].data(), raw, 0, 0);
        }
        g_rec.tableData.push_back(std::move(copy));
        g_rec.tableBytes.push_back(std::move(bytes));
        return n == g_test.stopEntry ? 0 : 1;
    }
    // PAGECHECK: the blocks the checks found; TABLE: word 0 of the first table
    // page of each socket names that socket's one bad block.
    u32 BB_GetBadBlockInfo(u8* info) override {
        if (!g_test.badBlockInfoAnswer) return 0;
        if (g_test.style == BBMARK_PAGECHECK) {
            for (const auto& [blk, mask] : g_rec.pageCheckHits) info[blk] = mask;
        } else if (g_test.style == BBMARK_TABLE && !g_rec.tableData.empty()) {
            for (int i = 0; i < 4; ++i) {
                const u16 blk = g_rec.tableData[0][i][0];
                if (blk < m_dev_blocks) info[blk] |= static_cast<u8>(1u << i);
            }
        }
        return g_test.badBlockInfoAnswer;
    }

    u32 HasSpecialBBmark() override { return g_test.markTable.empty() ? 0 : 1; }
    u16* GetSpecialBBmark() override { return g_test.markTable.empty() ? nullptr : g_test.markTable.data(); }

    int GetBlocksToMarkBad(int* count, u32** lists, u8* pattern, int* patternLen) override {
        for (int i = 0; i < 4; ++i) {
            count[i] = static_cast<int>(g_test.newBad[i].size());
            lists[i] = g_test.newBad[i].empty() ? nullptr : g_test.newBad[i].data();
        }
        for (const auto& [at, v] : g_test.markPattern) pattern[at] = v;
        *patternLen = g_test.markPages;
        return g_test.markAnswer;
    }
    void CleanUpGetBlocksToMarkBad(int* count, u32** lists) override {
        ++g_rec.cleanUps;
        for (int i = 0; i < 4; ++i) {
            count[i] = 0;
            lists[i] = nullptr;
        }
    }

    u32 GetNumBlocksPreProg() override { return static_cast<u32>(g_test.preProg.size()); }
    int GetPreProgBlock(u32 n, u32* blk) override {
        const auto& [log, phys] = g_test.preProg[n];
        for (int i = 0; i < 4; ++i) blk[i] = phys[static_cast<size_t>(i)];
        return static_cast<int>(log);
    }
};

inline const SchemeInfo kInfo{"Engine test scheme", kId, "..\\BBMgr_EngineTest"};
BB_REGISTER_SCHEME(BBMgr_EngineTest, kInfo)

// A rig whose engine uses the test scheme (config and record reset).
inline void Select(rig::EngineRig& r) {
    g_test = {};
    g_rec = {};
    r.spec.params.SchemeKey = kKey;
    r.host.SetSetting(kKey, kId);
}

}  // namespace testscheme
