// Scheme "Samsung Windows CE style": the image one to one from block 0,
// shifted by one page, the last (maximum bad block count + 1) blocks kept in
// reserve, bad blocks replaced from the top of it downward, and per socket a
// block information table (one 16-bit word per device block) in the highest
// good block, the BBFI block, whose page 0 holds the image's first page. Made
// for the flash driver of a Windows CE target.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "byte_order.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Samsung Windows CE style", 0x10, "..\\BBMgr_SamMS.cpp"};
constexpr const char* kFile = "BBMgr_SamMS";
constexpr u16 kGoodBlock = 0xFFFF;
// Spare bytes 8-10 of a filled table page carry the code of its first sector.
constexpr u32 kEccAt = 8;
constexpr u32 kEccSectorBytes = 512;
}  // namespace

class BBMgr_SamMS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_SamMS() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Where block's entry lies in a table (its first byte, low byte first).
    u8* GetPointerToBlockInBBFI(u8* table, u32 block) const { return table + 2 * EntryIndex(block); }

private:
    struct SocketTable {
        u32 bbfi_block;
        u32 bad_count;
        u32 next;  // the next replacement candidate
        u8* table;
    };

    u32 BbfiLogical() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // The entry's 16-bit word: word 0 is the count, then the blocks, stepping
    // over the spare words of each table page.
    u64 EntryIndex(u32 block) const {
        const u64 k = block < m_mainarea_sz - 1 ? 0 : (u64{block} + 1) / m_mainarea_sz;
        return 1 + u64{block} + k * m_spare_sz;
    }
    u64 TablePageWords() const { return u64{m_mainarea_sz} + m_spare_sz; }
    u64 TableBytesNeeded() const;
    void CheckLayout();
    void AllocIfMissing(u8*& buffer, u32 bytes, const char* what);
    void FetchImagePage(u64 offset, u8* dest);
    bool Listed(int dut, u32 blk) const;
    u32 BuildTable(int dut);
    void WriteTablePageSpare(u8* table, u64 page);
    u32 Reject(int dut);

    SocketTable m_socket[4] = {};
    u8* m_first_page = nullptr;      // page 0 of the image
    u8* m_next_page = nullptr;       // an image page fetched from outside the window
    u8* m_spare_template = nullptr;  // the spare area of the image's first page
    u32 m_table_size = 0;
    u32 m_spare_size = 0;
};

BB_REGISTER_SCHEME(BBMgr_SamMS, kSchemeInfo)

BBMgr_SamMS::~BBMgr_SamMS() {
    port::dbgprintf("BBMgr_SamMS: dtor\n");
    for (SocketTable& s : m_socket)
        if (s.table) m_api_p->MemFree(s.table);
    for (u8* p : {m_first_page, m_next_page, m_spare_template})
        if (p) m_api_p->MemFree(p);
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
    const u32 below_reserve = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return std::min(m_img_blocks, below_reserve);
}

void BBMgr_SamMS::AllocIfMissing(u8*& buffer, u32 bytes, const char* what) {
    if (!buffer) buffer = static_cast<u8*>(MemAllocOrStop(std::max<u32>(bytes, 1), what, __LINE__, kFile));
}

void BBMgr_SamMS::FetchImagePage(u64 offset, u8* dest) {
    ImagePageInfo record{};
    record.pBuf = dest;
    // A short answer would leave an earlier page's bytes to be programmed.
    if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(u32(offset), record, m_page_sz_bytes) < m_page_sz_bytes)
        m_api_p->ErrorThrow(ERR_CONFIG, __LINE__, kFile, "ImageBufGet Failed");
}

u64 BBMgr_SamMS::TableBytesNeeded() const {
    const u64 last = EntryIndex(m_dev_blocks - 1);
    u64 need = 2 * (last + 1);
    // The highest table page the entries fill gets its spare and code.
    if (last + 1 >= m_mainarea_sz) {
        const u64 page_start = 2 * ((last + 1 - m_mainarea_sz) / TablePageWords()) * TablePageWords();
        need = std::max({need, page_start + 2 * u64{m_mainarea_sz} + std::max<u64>(m_spare_size, kEccAt + 3),
                         page_start + kEccSectorBytes});
    }
    return need;
}

void BBMgr_SamMS::CheckLayout() {
    const u64 N = m_dev_blocks, X = m_blk_bad_max;
    char msg[96];
    if (X >= N) {
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "RBA area exceeds device size.");
        return;
    }
    if (m_img_blocks < N - X) {
        std::snprintf(msg, sizeof msg, "Image of %d blocks is below %d: the BBFI block would not be programmed",
                      int(m_img_blocks), int(N - X));
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg);
        return;
    }
    if (N + 1 > u64{m_pages_per_blk - 1} * m_mainarea_sz || TableBytesNeeded() > m_table_size) {
        std::snprintf(msg, sizeof msg, "BBFI table of %d blocks does not fit %d table pages", int(N),
                      int(m_pages_per_blk - 1));
        m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, msg);
    }
}

void BBMgr_SamMS::Initialize() {
    m_spare_size = m_spare_sz_bytes;
    m_table_size = m_pages_per_blk ? (m_pages_per_blk - 1) * m_page_sz_bytes : 0;
    // Everything refused before a buffer is taken.
    CheckLayout();

    AllocIfMissing(m_first_page, m_page_sz_bytes, "the image's first page");
    AllocIfMissing(m_next_page, m_page_sz_bytes, "the next image page");
    AllocIfMissing(m_spare_template, m_spare_size, "the spare template");
    FetchImagePage(0, m_first_page);
    std::memcpy(m_spare_template, m_first_page + m_mainarea_sz_bytes, m_spare_size);
    for (SocketTable& s : m_socket) {
        if (s.table) continue;
        AllocIfMissing(s.table, m_table_size, "the BBFI table");
        // Blocks translate to themselves until a power-up builds the table.
        std::memset(s.table, 0xFF, m_table_size);
    }
    BadBlockMgr::Initialize();
}

bool BBMgr_SamMS::Listed(int dut, u32 blk) const {
    const BadBlkTable* list = m_bad_blk_list[dut];
    for (u32 j = 0; list && j < m_bad_blk_listed[dut]; ++j)
        if (list[j].bad_blk == blk) return true;
    return false;
}

u32 BBMgr_SamMS::Reject(int dut) {
    char line[64];
    std::snprintf(line, sizeof line, "Number of bad blocks exceeds maximum on dut%d", int(SocketNumChange(dut + 1)));
    m_api_p->EvtLogWrite(line);
    return m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0 ? 1 : 0;
}

u32 BBMgr_SamMS::BadBlocksReadNotify() {
    u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    for (int i = 0; i < 4; ++i) result |= BuildTable(i);
    return result;
}

u32 BBMgr_SamMS::BuildTable(int dut) {
    SocketTable& s = m_socket[dut];
    const u32 N = m_dev_blocks, X = m_blk_bad_max;
    if (!s.table) return 0;
    s.bad_count = 0;
    std::memset(s.table, 0xFF, m_table_size);

    // The highest good block, no lower than the reserve's bottom.
    const std::int64_t lowest = std::int64_t{N} - 1 - X;
    std::int64_t b = std::int64_t{N} - 1;
    while (Listed(dut, u32(b))) {
        ++s.bad_count;
        if (--b < lowest) break;
    }
    s.bbfi_block = u32(b);
    if (s.bad_count >= X) return Reject(dut);

    u16 next = u16(s.bbfi_block - 1);
    for (u32 blk = 0; blk < N; ++blk) {
        u16 entry = kGoodBlock;
        if (Listed(dut, blk)) {
            ++s.bad_count;
            while (Listed(dut, next) && s.bad_count <= X) {
                --next;
                ++s.bad_count;
            }
            entry = next--;
        }
        const u64 index = EntryIndex(blk);
        store_le16(s.table + 2 * index, entry);
        if (index % TablePageWords() == m_mainarea_sz - 1) WriteTablePageSpare(s.table, index / TablePageWords());
    }
    s.next = next;
    const u32 result = s.bad_count >= X ? Reject(dut) : 0;
    store_le16(s.table, u16(s.bad_count));
    // The count is known last: table page 0's code must cover it too.
    if (EntryIndex(N - 1) >= m_mainarea_sz - 1) WriteTablePageSpare(s.table, 0);
    return result;
}

void BBMgr_SamMS::WriteTablePageSpare(u8* table, u64 page) {
    u8* main = table + 2 * page * TablePageWords();
    u8* spare = main + 2 * u64{m_mainarea_sz};
    std::memcpy(spare, m_spare_template, m_spare_size);
    make_ecc_512(main);
    std::memcpy(spare + kEccAt, ecc_gen, sizeof ecc_gen);
}

void BBMgr_SamMS::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log >= m_dev_blocks - m_blk_bad_max) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (log == BbfiLogical()) {
            phys[i] = m_socket[i].bbfi_block;
            continue;
        }
        const u16 entry = m_socket[i].table ? load_le16(GetPointerToBlockInBBFI(m_socket[i].table, log)) : kGoodBlock;
        phys[i] = entry == kGoodBlock ? log : entry;
    }
}

u32 BBMgr_SamMS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    mode = DATA_MODE_IMAGE;
    if (blk == BbfiLogical()) {
        mode = DATA_MODE_BUFFERS;
        if (page == 0) {
            data[0] = data[1] = data[2] = data[3] = m_first_page;
            return 0;
        }
        const u64 at = u64{page - 1} * m_page_sz_bytes;
        if (at + m_page_sz_bytes > m_table_size) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Bad pBFFI");
            return 0;
        }
        for (int i = 0; i < 4; ++i) data[i] = m_socket[i].table + at;
        return 0;
    }
    // Each page holds the image's next one: the first image page sits in the BBFI block.
    if (page + 1 != m_pages_per_blk) return ImagePageDataGet(blk, page + 1, mode, data, info, kFile);
    if (blk + 1 != info.firstBlock + info.numBlocks) return ImagePageDataGet(blk + 1, 0, mode, data, info, kFile);
    if (blk >= NumBlocksProgGet()) {
        m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
        return 0;
    }
    FetchImagePage((u64{blk} + 1) * m_pages_per_blk * m_page_sz_bytes, m_next_page);
    data[0] = data[1] = data[2] = data[3] = m_next_page;
    return 0;
}
