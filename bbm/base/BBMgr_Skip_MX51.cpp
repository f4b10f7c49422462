// Scheme "Skip_MX51": the KVT boot structure of an MX51 target in the top
// four blocks of 4096 + 224-byte-page devices, in the MX51 controller's
// sectors (512 data bytes and 26 spare bytes, the first 524 covered by a
// 14-byte BCH code), and a bad block table page ("BADT") in page 0 of the
// block that the KVT names last.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/BBMgr_KvtTopBlocks.h"
#include "base/SocketPageBuffers.h"
#include "byte_order.h"
#include "codes/ECC_Skip_MX51_14BYTE.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip_MX51", 0xb1, "..\\BBMgr_Skip_MX51.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MX51";
constexpr u32 kMainBytes = 4096, kSpareBytes = 224;
constexpr u32 kMainWords = 4096;  // the main area for which the marker offset setting counts
constexpr u32 kKvtPages = 4;      // 17280 bytes
constexpr u32 kSectorSpare = kMx51SectorBytes - 512;
constexpr u32 kMarkEntries = 200;
constexpr u32 kMarkEnd = kMarkEntries - 1;
constexpr u8 kWordAt40[4] = {0x02, 0x00, 0x00, 0xCB};
constexpr u32 kOneAt56 = 56, kOneAt60 = 60;
constexpr u8 kTableSignature[4] = {'B', 'A', 'D', 'T'};
constexpr u32 kTableCountAt = 4, kTableListAt = 8;
constexpr u32 kTableEntriesMax = (kMx51CoveredBytes - kTableListAt) / 4;  // 129
}  // namespace

class BBMgr_Skip_MX51 : public BBMgr_KvtTopBlocks {
public:
    BBMgr_Skip_MX51(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max, u32 page_size, u32 spare_sz,
                    FlashProgAPI* api, u8 dev_width, u32 die_start, u32 die_img_start, u32 die_end, u32 die_img_end,
                    u32 dev_user_max, u32 bb_mark_offset)
        : BBMgr_KvtTopBlocks(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width,
                             die_start, die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset, kKvtPages,
                             kSectorSpare) {
        port::dbgprintf("page pattern: %d + %d\n", int(m_main_bytes), int(m_spare_bytes));
        u32 setting = 0;
        if (!m_api_p->SFValueGet("Bad Block Marker Offset", &setting)) return;
        if (setting != 0 && setting != 2 && setting != 3) return;
        if (m_page_size != kMainWords)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = setting == 0 ? 0 : setting == 2 ? 96 : 183;
    }

    ~BBMgr_Skip_MX51() override {
        port::dbgprintf("BBMgr_Skip_MX51: dtor\n");
        m_page_buf.Release(m_api_p);
        if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_main_bytes != kMainBytes || m_spare_bytes != kSpareBytes) {
            port::dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        // Settings, bus and image are checked before list 1 is touched.
        u32 markIndex = 0, markValid = 0;
        m_api_p->SFValueGet("Bad Block Marker Offset", &markIndex);
        m_api_p->SFValueGet("Special BB Mark Valid", &markValid);
        if (m_dev_width != 8 && m_dev_width != 16)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "device data width specified neither 16 nor 8!?");
        // The last entry holds the end code; one past it lies outside the table.
        if (markValid && markIndex >= kMarkEnd)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Bad Block Marker Offset is past the mark table");
        if (KvtLoad(__LINE__, kFile) >= 0) {
            m_api_p->EvtLogWrite("Wrong KVT Signature in data file");
            port::dbgprintf("Wrong KVT Signature.\n");
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        TableBlockFind();
        MapsAllocate(__LINE__, kFile);
        ProgramListEdit();
        if (!m_special_bbmark) MarkTableBuild(markValid ? markIndex : 0);
        m_page_buf.Allocate(m_api_p, m_page_total_bytes, "No Enough memory allocated\n", __LINE__, kFile);
    }

    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_special_bbmark; }

    u32 BadBlocksReadNotify() override {
        if (u32 r = BadBlockMgr::BadBlocksReadNotify()) return r;
        MapsBuildWithTop();
        for (int i = 0; i < 4; ++i) {
            u8* copy = KvtCopy(i);
            std::memcpy(copy + m_kvt.BufferOffset(40), kWordAt40, sizeof kWordAt40);
            KvtPatch(i);
            m_kvt.Store(copy, kOneAt56, 1);
            m_kvt.Store(copy, kOneAt60, 1);
            for (u32 at : {0u, kMx51SectorBytes}) ECC_Skip_MX51_14BYTE(copy + at, copy + at + kMx51CoveredBytes);
        }
        return 0;
    }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        if (KvtPageDataGet(blk, page, mode, data)) return 0;
        if (m_has_table_block && blk == m_table_block && page == 0) return TablePageGet(blk, page, mode, data, info);
        return MappedPageDataGet(blk, page, mode, data, info);
    }

private:
    // The block of record r - 1 for the last r whose block is 0 while r - 1's is not.
    void TableBlockFind() {
        m_has_table_block = false;
        for (u32 r = 1; r < KvtBootStructure::kRecords; ++r)
            if (m_rec_block[r] == 0 && m_rec_block[r - 1] != 0) {
                m_table_block = m_rec_block[r - 1];
                m_has_table_block = true;
            }
    }

    // Blocks N - maximum bad - 3 .. N - 5 deselected, N - 3 .. N - 1 selected;
    // the data blocks and N - 4 keep the host's choice.
    void ProgramListEdit() {
        const std::int64_t n = m_dev_blocks;
        for (std::int64_t b = n - m_blk_bad_max - 3; b <= n - 5; ++b)
            if (b >= 0) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 0);
        for (std::int64_t b = n - 3; b < n; ++b)
            if (b >= 0) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, u32(b), 1);
        m_api_p->SectorSelectionUpdate();
    }

    void MarkTableBuild(u32 extraEntry) {
        u16* table =
            static_cast<u16*>(MemAllocOrStop(kMarkEntries * 2, "the special bad block mark table", __LINE__, kFile));
        for (u32 k = 0; k < kMarkEntries; ++k) table[k] = BBMK_SKIP;
        const u16 code = m_dev_width == 8 ? BBMK_AND_LOW : BBMK_AND_WORD;
        table[0] = table[extraEntry] = code;
        table[kMarkEnd] = BBMK_END;
        m_special_bbmark = table;
    }

    // Each socket with listed bad blocks gets the image page with its count,
    // its list and the page code; the image must already say "BADT" there.
    u32 TablePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
        const u32 r = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        const u8* image = data[0];
        mode = DATA_MODE_BUFFERS;
        // A request ended early leaves no socket with a pointer it was not built for.
        for (int i = 0; i < 4; ++i) data[i] = nullptr;
        for (int i = 0; i < 4; ++i) {
            if (MapEntry(i, blk) == kUnmapped) continue;
            u8* buf = m_page_buf[i];
            std::memcpy(buf, image, m_page_total_bytes);
            const u32 listed = m_bad_blk_listed[i];
            if (listed != 0) {
                if (std::memcmp(buf, kTableSignature, sizeof kTableSignature) != 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "BBT Signature is not correct in SKT%d",
                                  int(SocketNumChange(u32(i) + 1)));
                    m_api_p->EvtLogWrite(text);
                    if (m_api_p->DutFail(READ, u8(1u << i), 0, 1) == 0) return r;
                }
                store_le32(buf + kTableCountAt, listed);
                const u32 shown = listed < kTableEntriesMax ? listed : kTableEntriesMax;
                for (u32 k = 0; k < shown; ++k) store_le32(buf + kTableListAt + 4 * k, m_bad_blk_list[i][k].bad_blk);
                ECC_Skip_MX51_14BYTE(buf, buf + kMx51CoveredBytes);
            }
            data[i] = buf;
        }
        return r;
    }

    SocketPageBuffers m_page_buf;
    u16* m_special_bbmark = nullptr;
    u32 m_table_block = 0;
    bool m_has_table_block = false;
};

BB_REGISTER_SCHEME(BBMgr_Skip_MX51, kSchemeInfo)
