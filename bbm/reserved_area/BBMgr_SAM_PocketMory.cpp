#include "reserved_area/BBMgr_SAM_PocketMory.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/QmpPartitionTable.h"
#include "codes/PocketMoryPageCode.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung PocketMory Filesystem", 0x6f, "..\\BBMgr_SAM_PocketMory.cpp"};
constexpr const char* kFile = "BBMgr_SAM_PocketMory";
constexpr u32 kNoOwner = 0xFFFFFFFFu;
constexpr u32 kSectorBytes = 512;

const PartitionSettingNames& PocketMoryNames() {
    static const PartitionSettingNames names("PocketMory ", 1, BBMgr_SAMSUNG_Pocketmory::kPartitions,
                                             {"Start", "End", "Length", "Option"});
    return names;
}

// Where MakeSpareData puts its fields, per main area size.
struct SpareLayout {
    u32 mainBytes;
    u32 sectorCodes;  // first sector code; codes 8 bytes apart, each followed by 0x00
    u32 headerCode;   // the header's code, 0x00, then a copy of those 8 bytes
};
constexpr SpareLayout kSpareLayouts[] = {{2048, 16, 48}, {4096, 24, 88}};
constexpr u32 kHeaderFirst = 4;  // header bytes 0-11 are spare bytes 4-15
constexpr u32 kHeaderKByte = 8;  // spare byte of K
}  // namespace

BB_REGISTER_SCHEME(BBMgr_SAMSUNG_Pocketmory, kSchemeInfo)

BBMgr_SAMSUNG_Pocketmory::BBMgr_SAMSUNG_Pocketmory(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                                   u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width,
                                                   u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                                                   u32 dev_user_max, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset),
      m_blank(m_page_sz_bytes) {
    port::dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
}

BBMgr_SAMSUNG_Pocketmory::~BBMgr_SAMSUNG_Pocketmory() {
    port::dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n");
    for (int s = 0; s < 4; ++s) {
        if (m_block_map[s]) m_api_p->MemFree(m_block_map[s]);
        for (u8* cxt : m_vfl_cxt[s])
            if (cxt) m_api_p->MemFree(cxt);
    }
}

void BBMgr_SAMSUNG_Pocketmory::Stop(u16 line, const char* text) { m_api_p->ErrorThrow(ERR_RUNTIME, line, kFile, text); }

// ---- Initialize ----

void BBMgr_SAMSUNG_Pocketmory::Initialize() {
    port::dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    SettingsRead();
    BanksSet();
    LimitsCheck();
    GapsDeselect();
    BuffersTake();
}

void BBMgr_SAMSUNG_Pocketmory::SettingsRead() {
    const PartitionSettingNames& names = PocketMoryNames();
    for (u32 k = 0; k < kPartitions; ++k) {
        SFValueGetPrivate(names.Start(k), &m_start[k], __LINE__, kFile);
        SFValueGetPrivate(names.End(k), &m_end[k], __LINE__, kFile);
        SFValueGetPrivate(names.Length(k), &m_length[k], __LINE__, kFile);
        SFValueGetPrivate(names.Name(3, k), &m_option[k], __LINE__, kFile);
        if (m_end[k] > m_dev_blocks && m_end[k] != 0xFFFFFFFFu)
            Stop(__LINE__, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SAMSUNG_Pocketmory::BanksSet() {
    const u32 option = m_option[0];
    m_dwTotBankNum = 1;
    if (option & 0x0F000000u) m_dwTotBankNum *= 2;
    if (option & 0xF0000000u) m_dwTotBankNum *= 2;
    port::dbgprintf("m_dwTotBankNum = %d\n", int(m_dwTotBankNum));
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        m_phys_base[b] = b * (m_dev_blocks / m_dwTotBankNum);
        m_log_base[b] = b * (End(7) + 1);
    }
}

// The layouts the maps, the context table, the flags and the bitmap can
// hold; a job outside them stops before the lists are touched.
void BBMgr_SAMSUNG_Pocketmory::LimitsCheck() {
    using i64 = long long;
    const i64 d = m_dev_blocks;
    if (i64(Start(7)) - Start(6) > i64(PocketMoryVflContext::kTableEntries))
        Stop(__LINE__, "PocketMory 7 Start - PocketMory 6 Start exceeds the 800 entries of the VFL table.");
    if (i64(Start(6)) - Start(5) > i64(2 * PocketMoryVflContext::kFlagBytes))
        Stop(__LINE__, "PocketMory 6 Start - PocketMory 5 Start exceeds the 8 blocks of the VFL flags.");
    if (m_dev_blocks > kMaxDeviceBlocks) Stop(__LINE__, "Device has more than 16384 blocks.");
    for (u32 n = 1; n <= kPartitions; ++n) {
        const i64 gap = n == 7   ? i64(End(7)) - Start(7) - Length(7) + 1
                        : n == 1 ? i64(Start(1))
                                 : i64(Start(n)) - Start(n - 1) - Length(n - 1);
        if (gap < 0) {
            char text[96];
            std::snprintf(text, sizeof text, "PocketMory partitions out of order: negative gap at partition %u.",
                          unsigned(n));
            Stop(__LINE__, text);
        }
    }
    if (m_img_blocks > m_dev_blocks) Stop(__LINE__, "Image has more blocks than the device.");
    if (i64(m_dwTotBankNum) * (i64(End(7)) + 1) > d) Stop(__LINE__, "PocketMory banks reach past the block map.");
    const i64 lastBase = m_phys_base[m_dwTotBankNum - 1];
    if (i64(Start(3)) + Length(3) + 1 >= d) Stop(__LINE__, "PocketMory 3 pairs reach past the block map.");
    if (lastBase + Start(4) + Length(4) + 1 >= d) Stop(__LINE__, "PocketMory 4 replacements reach past the block map.");
    if (lastBase + Start(7) + Length(7) + 1 >= d) Stop(__LINE__, "PocketMory 7 replacements reach past the block map.");
    if (m_mainarea_sz_bytes < PocketMoryVflContext::kBytes)
        Stop(__LINE__, "Main area smaller than the 2012-byte VFL context.");
}

void BBMgr_SAMSUNG_Pocketmory::GapsDeselect() {
    for (u32 n = kPartitions; n >= 1; --n) {
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 base = m_log_base[b];
            u32 first, last;
            if (n == 7) {
                m_dwPad[6] = End(7) - Start(7) - Length(7) + 1;
                first = base + Start(7) + Length(7);
                last = base + End(7);
            } else {
                m_dwPad[n - 1] = n == 1 ? Start(1) : Start(n) - Start(n - 1) - Length(n - 1);
                first = base + Start(n) - m_dwPad[n - 1];
                last = base + Start(n) - 1;
            }
            port::dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", int(b), int(base), int(n - 1),
                            int(m_dwPad[n - 1]));
            if (m_dwPad[n - 1] != 0)
                for (u32 blk = first; blk <= last; ++blk) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, blk, 0);
            m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, base + Start(5), 1);
        }
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, 0, 1);
    }
    m_api_p->SectorSelectionUpdate();
}

void BBMgr_SAMSUNG_Pocketmory::BuffersTake() {
    for (int s = 0; s < 4; ++s) {
        if (!m_block_map[s])
            m_block_map[s] = static_cast<u32*>(MemAllocOrStop(4 * m_dev_blocks, "the block map", __LINE__, kFile));
        std::memset(m_block_map[s], 0xFF, 4 * size_t(m_dev_blocks));
        if (!m_page_buf[s]) {
            m_page_buf[s].reset(new (std::nothrow) u8[m_page_sz_bytes]);
            if (!m_page_buf[s]) Stop(__LINE__, "Not enough memory for the page buffer");
        }
        std::memset(m_page_buf[s].get(), 0xFF, m_page_sz_bytes);
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            if (!m_vfl_cxt[s][b])
                m_vfl_cxt[s][b] =
                    static_cast<u8*>(MemAllocOrStop(PocketMoryVflContext::kBytes, "the VFL context", __LINE__, kFile));
            std::memset(m_vfl_cxt[s][b], 0xFF, PocketMoryVflContext::kBytes);
        }
    }
    if (!m_blank.HasReferencePage()) Stop(__LINE__, "Not enough memory for the blank page");
}

// ---- Power-up ----

u32 BBMgr_SAMSUNG_Pocketmory::Reject(int dut, const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_api_p->EvtLogWrite(line);
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0 ? 1 : 0;
}

u32 BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result != 0) return result;
    for (int s = 0; s < 4; ++s)
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            if (!CheckInitialBad(m_phys_base[b], s))
                result |= Reject(s, "System block is bad, %d bad block in socket %d \n", int(m_phys_base[b]), 4 - s);
    if (result == 0) result = MapBlocks();
    return result;
}

bool BBMgr_SAMSUNG_Pocketmory::CheckInitialBad(u32 block, int dut) const {
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
        if (m_bad_blk_list[dut][k].bad_blk == block) return false;
    return true;
}

u32 BBMgr_SAMSUNG_Pocketmory::ListedIn(int dut, u64 first, u64 last) const {
    u32 n = 0;
    for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k) {
        const u32 x = m_bad_blk_list[dut][k].bad_blk;
        if (x >= first && x <= last) ++n;
    }
    return n;
}

u32 BBMgr_SAMSUNG_Pocketmory::MakeVFLCxtLs() {
    u32 result = 0;
    const u32 planes = Planes();
    for (int s = 0; s < 4; ++s)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            PocketMoryVflContext cxt = Context(s, b);
            const u32 base = m_phys_base[b];
            auto bad = [&](u32 x) { return !CheckInitialBad(x + base, s); };
            cxt.Reset(b, Start(7) / planes);
            for (u32 x = Start(6); x < Start(7); ++x) {
                const bool isBad = bad(x);
                cxt.SetEntry(x - Start(6), isBad ? 0xFFFF : 0);
                if (isBad) cxt.CountBad();
            }
            // The bad blocks of partitions 4 and 7 of this bank, in order.
            u32 l = 0;
            bool full = false;
            auto listBad = [&](u32 first, u32 end) {
                for (u32 x = first; x < end; ++x) {
                    if (!bad(x)) continue;
                    cxt.CountBad();
                    if (l < PocketMoryVflContext::kTableEntries)
                        cxt.SetEntry(l++, u16(x));
                    else
                        full = true;
                    cxt.MarkGroupBad(x);
                }
            };
            listBad(Start(4), Start(5));
            listBad(Start(7), BankBlocks());
            if (full)
                result |= Reject(s, "More than %d bad blocks for the VFL table on DUT%d \n",
                                 int(PocketMoryVflContext::kTableEntries), 4 - s);
            for (u32 x = Start(5); x < Start(6); x += planes) {
                const bool isBad = bad(x);
                cxt.SetFlag((x - Start(5)) / 2,
                            isBad ? PocketMoryVflContext::kFlagBad : PocketMoryVflContext::kFlagGood);
                if (isBad) cxt.CountBad();
            }
            cxt.SetPlaneCount(planes);
        }
    return result;
}

// Partition 4 or 7 of every bank, pairs from first up to first + length:
// a bad block goes to the reserved block its table entry names.
void BBMgr_SAMSUNG_Pocketmory::VflMap(int dut, u32 first, u32 length) {
    u32* map = m_block_map[dut];
    for (u32 x = first; x <= first + length; x += 2)
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            PocketMoryVflContext cxt = Context(dut, b);
            for (u32 y : {x, x + 1}) {
                u32 phys = m_phys_base[b] + y;
                if (!CheckInitialBad(phys, dut))
                    for (u32 k = 0; k < PocketMoryVflContext::kTableEntries; ++k)
                        if (cxt.Entry(k) == y) {
                            phys = Start(6) + m_phys_base[b] + k;
                            break;
                        }
                map[m_log_base[b] + y] = phys;
            }
        }
}

u32 BBMgr_SAMSUNG_Pocketmory::MapBlocks() {
    u32 result = MakeVFLCxtLs();
    for (int s = 0; s < 4; ++s) {
        u32* map = m_block_map[s];
        m_block_owner[s].assign(m_dev_blocks, kNoOwner);
        for (u32 b = 0; b < m_dwTotBankNum; ++b)
            for (u32 k = 0; k < BankBlocks(); ++k) map[m_log_base[b] + k] = m_phys_base[b] + k;

        if (ListedIn(s, Start(2), End(2)) > (long long)End(2) - Start(2) - Length(2) + 1)
            result |= Reject(s, "Not enough blocks in TOC on DUT%d \n", 4 - s);
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            const u32 base = m_phys_base[b];
            const u32 n = ListedIn(s, u64(base) + Start(4), u64(base) + End(4)) +
                          ListedIn(s, u64(base) + Start(7), u64(base) + End(7));
            if (n > (long long)End(6) - Start(6))
                result |= Reject(s, "Not enough blocks in VFS reserved area on DUT%d \n", 4 - s);
        }

        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            u32 k = Start(2);
            while (k < End(2) && !CheckInitialBad(k + m_phys_base[b], s)) ++k;
            map[m_log_base[b] + Start(2)] = m_phys_base[b] + k;
        }

        u32 w = Start(3);
        for (u32 x = Start(3); x <= Start(3) + Length(3); x += 2)
            if (CheckInitialBad(x, s) && CheckInitialBad(x + 1, s)) {
                map[w] = x;
                map[w + 1] = x + 1;
                w += 2;
            }

        VflMap(s, Start(4), Length(4));
        for (u32 b = 0; b < m_dwTotBankNum; ++b) {
            PocketMoryVflContext cxt = Context(s, b);
            for (u32 B = 0; B < PocketMoryVflContext::kFlagBytes; ++B)
                if (cxt.Flag(B) == PocketMoryVflContext::kFlagGood) {
                    cxt.SetVflBlockIndex((B + 3) % 4);
                    map[m_log_base[b] + Start(5)] = m_phys_base[b] + Start(5) + B;
                    break;
                }
        }
        VflMap(s, Start(7), Length(7));
    }
    return result;
}

// ---- Translation and pages ----

void BBMgr_SAMSUNG_Pocketmory::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int s = 0; s < 4; ++s) phys[s] = m_block_map[s][log];
}

void BBMgr_SAMSUNG_Pocketmory::MakeSpareData(const u8* main, u32 mainBytes, u8* spare, u8 kind) {
    spare[0] = 0xFF;
    spare[1] = 0x00;
    spare[2] = spare[3] = 0xFF;
    for (const SpareLayout& layout : kSpareLayouts) {
        if (layout.mainBytes != mainBytes) continue;
        std::memset(spare + kHeaderFirst, 0xFF, layout.sectorCodes - kHeaderFirst);
        spare[kHeaderKByte] = kind == kFlagPageSpare ? 0xFF : 0x00;
        for (u32 s = 0; s < mainBytes / kSectorBytes; ++s) {
            u8* code = spare + layout.sectorCodes + 8 * s;
            enc_reg(kSectorBytes, main + kSectorBytes * s, code);
            code[kPocketMoryCodeBytes] = 0x00;
        }
        // The header: the spare bytes from 4 up to its code, 0xFF to 512 bytes.
        u8 header[kSectorBytes];
        std::memset(header, 0xFF, sizeof header);
        std::memcpy(header, spare + kHeaderFirst, layout.headerCode - kHeaderFirst);
        u8* code = spare + layout.headerCode;
        enc_reg(kSectorBytes, header, code);
        code[kPocketMoryCodeBytes] = 0x00;
        std::memcpy(code + 8, code, 8);
    }
}

void BBMgr_SAMSUNG_Pocketmory::FlagPageMake(int dut, u32 bank) {
    u8* buf = m_page_buf[dut].get();
    std::memset(buf, 0xFF, m_page_sz_bytes);
    for (u32 i = 0; i < PocketMoryVflContext::kFlagBytes; ++i) buf[i] = Context(dut, bank).Flag(i);
    MakeSpareData(buf, m_mainarea_sz_bytes, buf + m_mainarea_sz_bytes, kFlagPageSpare);
}

void BBMgr_SAMSUNG_Pocketmory::ContextPageMake(int dut, u32 bank) {
    u8* buf = m_page_buf[dut].get();
    std::memset(buf, 0x00, m_mainarea_sz_bytes);
    std::memset(buf + m_mainarea_sz_bytes, 0xFF, m_spare_sz_bytes);
    Context(dut, bank).WriteLittleEndian(buf);
    MakeSpareData(buf, m_mainarea_sz_bytes, buf + m_mainarea_sz_bytes, kContextPageSpare);
}

bool BBMgr_SAMSUNG_Pocketmory::BlockFree(int dut, u32 blk, u32 page) {
    const u32 phys = m_block_map[dut][blk];
    if (phys >= m_dev_blocks || !CheckInitialBad(phys, dut)) {
        char line[96];
        std::snprintf(line, sizeof line, "Logical block %d maps to bad block %d on DUT%d \n", int(blk), int(phys),
                      int(4 - dut));
        m_api_p->EvtLogWrite(line);
    } else if (m_block_owner[dut][phys] == kNoOwner || m_block_owner[dut][phys] == blk) {
        m_block_owner[dut][phys] = blk;
        return true;
    } else {
        char line[96];
        std::snprintf(line, sizeof line, "Logical block %d maps to block %d of logical block %d on DUT%d \n", int(blk),
                      int(phys), int(m_block_owner[dut][phys]), int(4 - dut));
        m_api_p->EvtLogWrite(line);
    }
    m_api_p->DutFail(READ, u8(1u << dut), (phys << 12) | page, 1);
    return false;
}

void BBMgr_SAMSUNG_Pocketmory::PageWritesCheck(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4]) {
    if (m_block_owner[0].empty()) return;  // no maps yet
    const u16 active = theLM_Phapi.ActiveDUTMaskGet();
    for (int s = 0; s < 4; ++s) {
        if (!(active & (1u << s)) || !data[s] || BlockFree(s, blk, page)) continue;
        if (mode == DATA_MODE_IMAGE) {
            // The other sockets still get the image page.
            for (int i = 1; i < 4; ++i) data[i] = data[0];
            mode = DATA_MODE_BUFFERS;
        }
        data[s] = nullptr;
    }
}

u32 BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_IMAGE;
    const u32 r = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
    for (u32 b = 0; b < m_dwTotBankNum; ++b) {
        const bool flagPage = blk == m_log_base[b] && page == kFlagPage;
        const bool contextPage = blk == m_log_base[b] + Start(5) && page == 0;
        if (!flagPage && !contextPage) continue;
        mode = DATA_MODE_BUFFERS;
        for (int s = 0; s < 4; ++s) {
            if (flagPage)
                FlagPageMake(s, b);
            else
                ContextPageMake(s, b);
            data[s] = m_page_buf[s].get();
        }
    }
    if (mode == DATA_MODE_IMAGE && m_blank.Erased(data[0])) {
        for (int s = 0; s < 4; ++s) data[s] = nullptr;
        return r;
    }
    PageWritesCheck(blk, page, mode, data);
    return r;
}
