#include "partition/BBMgr_NFC_GMPF_LinBBT.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/BBMgr_NFC_ECC_Multiple_Partition.h"
#include "codes/BbtPage.h"
#include "codes/RsEcc9.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Multi-Partition w NFC an BBT", 0xa0, "..\\BBMgr_NFC_GMPF_LinBBT.cpp"};
constexpr const char* kFile = "BBMgr_NFC_GMPF_LinBBT";
constexpr const char* kNoMemory = "No Enough memory allocated\n";

// The table sector: entries of 2048 blocks, the header, the code.
constexpr u32 kSectorBlocks = 2048;
constexpr u32 kHeaderAt = BbtPage::TableBytes(kSectorBlocks);
constexpr u32 kHeaderPairs = 3;  // pattern and version with a 0xFF, swapped pairwise on a 16-bit bus
}  // namespace

BB_REGISTER_SCHEME(BBMgr_NFC_GMPF_LinBBT, kSchemeInfo)

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                             u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width,
                                             u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                                             u32 dev_user_max, u32 bb_mark_offset)
    : QmpPartitionScheme(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                         die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kFile,
                         "Not enough blocks in partition %d on DUT%d \n"),
      m_nfc_bbmark(NfcMpfMarkTable(api, kFile, dev_width)) {}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
    port::dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    for (int i = 0; i < 4; ++i) {
        if (m_table_page[i]) m_api_p->MemFree(m_table_page[i]);
        if (m_symbol_work[i]) m_api_p->MemFree(m_symbol_work[i]);
        m_table_page[i] = m_symbol_work[i] = nullptr;
    }
    delete[] m_nfc_bbmark;
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    // Entries of more blocks would run over the header and the code.
    if (m_dev_blocks > kSectorBlocks) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Device has more blocks than the table holds (2048)");
        return;
    }
    InitializeSelectedPartitions(kNoMemory);

    u32 last = m_part_start[0];
    for (u32 k = 0; k < kQmpSlots; ++k)
        if (IsPartitionUsed(k)) last = m_part_start[k];
    m_table_start = last == m_part_start[0] ? m_dev_blocks : last;

    const u32 pageBytes = m_page_sz_bytes;
    const u32 symbolBytes = m_dev_word_size * (m_page_sz / 4) * 4;
    for (int i = 0; i < 4; ++i) {
        for (auto [area, bytes] : {std::pair{&m_table_page[i], pageBytes}, std::pair{&m_symbol_work[i], symbolBytes}}) {
            if (*area) continue;
            *area = static_cast<u8*>(m_api_p->MemAlloc(bytes));
            if (!*area) {
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, kNoMemory);
                return;
            }
            std::memset(*area, 0xFF, bytes);
        }
    }
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 log, u32 phys[4]) { BlockNumTranslate(log, phys, 0); }

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 log, u32 phys[4], u32) {
    TranslateByMaps(m_blk_map, m_dev_blocks, log, phys);
    for (int i = 0; i < 4; ++i)
        if (phys[i] >= m_dev_blocks) {
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
}

u32 BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    QmpPartitionScheme::PageDataGet(blk, page, mode, data, info);
    if (blk >= m_table_start && page == 0) {
        port::dbgprintf("\n Location of BBT is Block# %d; page %d\n", int(blk), int(page));
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            if (data[i]) data[i] = m_table_page[i];
            any |= data[i] != nullptr;
        }
        if (any) mode = DATA_MODE_BUFFERS;
    }
    return 0;
}

u32 BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    port::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (const u32 base = BadBlockMgr::BadBlocksReadNotify()) return base;
    port::dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    u32 result = 0;
    for (int i = 0; i < 4; ++i) {
        // The base checks have already cut a longer list to the maximum.
        if (m_bad_blk_listed[i] > m_blk_bad_max) {
            char line[96];
            std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          int(m_bad_blk_listed[i]), int(SocketNumChange(i + 1)), int(m_blk_bad_max));
            m_api_p->EvtLogWrite(line);
            if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) result = 1;
            continue;
        }
        BuildTablePage(i);
    }
    port::dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    if (MapBlocks()) result = 1;
    return result;
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(int dut) {
    u8* page = m_table_page[dut];
    if (!page) return;
    std::memset(page, 0xFF, m_page_sz_bytes);
    if (m_dev_width == 8 || m_dev_width == 16) {
        BbtPage::PutPattern(page + kHeaderAt, false, true);
        if (m_dev_width == 16)
            for (u32 k = 0; k < kHeaderPairs; ++k) std::swap(page[kHeaderAt + 2 * k], page[kHeaderAt + 2 * k + 1]);
    } else {
        port::dbgprintf("Not Supportted !!! \n");
    }
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const u32 b = m_bad_blk_list[dut][k].bad_blk;
        if (b < kSectorBlocks) BbtPage::MarkBad(page, b);
    }
    u8* ecc = page + kRsEcc9CoveredBytes;
    RsEcc9(page, ecc);
    port::dbgprintf("\n ECC for Socket# %d: ", int(SocketNumChange(dut + 1)));
    for (u32 m = 0; m < kRsEcc9Bytes; ++m) port::dbgprintf("%02X ", unsigned(ecc[m]));
}

u32 BBMgr_NFC_GMPF_LinBBT::MapBlocks() {
    port::dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    return QmpPartitionScheme::MapBlocks();
}

u32 BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() { return 1; }
u16* BBMgr_NFC_GMPF_LinBBT::GetSpecialBBmark() { return m_nfc_bbmark; }
