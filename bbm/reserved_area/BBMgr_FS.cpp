// Scheme "File System style": the image one to one from block 0, a reserved
// area of as many blocks as the maximum bad block count at the device end,
// each listed bad block replaced from it, and the replacements in a map table
// over the image's first page (block 0 page 0 from byte 8), where the
// target's file system finds them.
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "console.h"
#include "reserved_area/ListedReplacement.h"
#include "reserved_area/PairSwap.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"File System style", 0x0b, "..\\BBMgr_FS.cpp"};
constexpr const char* kFile = "BBMgr_FS";
// The image's own bytes that stay in front of the map table.
constexpr u32 kMapStart = 8;
constexpr u32 kEntryBytes = 4;
}  // namespace

class BBMgrFS : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgrFS() override;

    void Initialize() override;
    void BlockNumTranslate(u32 log, u32 phys[4]) override;
    u32 NumBlocksProgGet() override { return m_img_blocks < m_usRBAStartNo ? m_img_blocks : m_usRBAStartNo; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override;
    u32 BadBlocksReadNotify() override;

    // Replacement blocks and map tables of all sockets; 1 when a rejection
    // left no socket.
    u32 BMPBufferGenerate();

private:
    void CheckAreas();
    void Reject(const char* line, int dut, u16 expected, u32& result);
    u32 MapEntriesRoom() const { return m_fs_page_size > kMapStart ? (m_fs_page_size - kMapStart) / kEntryBytes : 0; }
    void Replace(BadBlkTable* list, u32 n) const;
    void WriteMap(u8* map, const BadBlkTable* list, u32 n);

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_fs_page_size = 0;  // bytes of one page buffer, spare included
    u8* m_fs_map[4] = {};
    u8* m_fs_map_page0[4] = {};
};

BB_REGISTER_SCHEME(BBMgrFS, kSchemeInfo)

BBMgrFS::~BBMgrFS() {
    port::dbgprintf("BBMgrFS: dtor\n");
    for (int i = 0; i < 4; ++i) {
        if (m_fs_map[i]) m_api_p->MemFree(m_fs_map[i]);
        if (m_fs_map_page0[i]) m_api_p->MemFree(m_fs_map_page0[i]);
        m_fs_map[i] = m_fs_map_page0[i] = nullptr;
    }
}

void BBMgrFS::Initialize() {
    m_api_p->EvtLogWrite("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    m_fs_page_size = m_page_sz_bytes;
    BadBlockMgr::Initialize();

    // Buffers of an earlier Initialize are kept as they are.
    for (int i = 0; i < 4; ++i) {
        if (!m_fs_map[i]) {
            m_fs_map[i] = static_cast<u8*>(m_api_p->MemAlloc(m_fs_page_size));
            if (!m_fs_map[i]) {
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Allocation of FS map Failed.");
                return;
            }
            std::memset(m_fs_map[i], 0xFF, m_fs_page_size);
        }
        if (!m_fs_map_page0[i]) {
            m_fs_map_page0[i] = static_cast<u8*>(m_api_p->MemAlloc(m_fs_page_size));
            if (!m_fs_map_page0[i]) {
                m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Allocation of FS map page 0 Failed.");
                return;
            }
        }
    }

    // The map table lives in block 0: it must be good, whatever the settings say.
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (u32& listed : m_bad_blk_listed) listed = 0;

    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", int(m_usRBAStartNo),
                  int(m_usRBABlkAmount));
    m_api_p->EvtLogWrite(line);
    m_api_p->EvtLogWrite("m_usUBAStartNo=0");
    CheckAreas();

    const u64 max_user = u64{m_dev_blocks - m_usRBABlkAmount} * m_pages_per_blk * m_fs_page_size;
    const u32 max_user_u32 = max_user > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(max_user);
    std::snprintf(line, sizeof line, "Max user data size = %u bytes", unsigned(max_user_u32));
    m_api_p->EvtLogWrite(line);
    UserDataSizeCheck(max_user_u32);
}

void BBMgrFS::CheckAreas() {
    // In 64 bits: a reserve above the device must not wrap past a check.
    const u64 N = m_dev_blocks, I = m_img_blocks, R = m_usRBAStartNo, S = m_usRBABlkAmount;
    const struct {
        bool fails;
        const char* message;
    } checks[] = {
        {I > N, "Image blks exceed device blks"},
        {N == 0, "UBA area exceeds device size."},
        {R + S > N, "RBA area exceeds device size."},
        {R == 0, "UBA start block is in RBA area."},
    };
    for (const auto& c : checks)
        if (c.fails) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, c.message);
            return;
        }
}

u32 BBMgrFS::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    return result ? result : BMPBufferGenerate();
}

void BBMgrFS::Reject(const char* line, int dut, u16 expected, u32& result) {
    m_api_p->EvtLogWrite(line);
    if (m_api_p->DutFail(READ, u8(1u << dut), 0, expected) == 0) result = 1;
}

u32 BBMgrFS::BMPBufferGenerate() {
    u32 result = 0;
    char line[96];
    for (int i = 0; i < 4; ++i) {
        BadBlkTable* list = m_bad_blk_list[i];
        const u32 n = m_bad_blk_listed[i];
        if (n > m_blk_bad_max) {
            std::snprintf(line, sizeof line,
                          "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n", int(n),
                          i + 1);
            Reject(line, i, 1, result);
            continue;
        }
        // More entries than the page holds would run past the map buffer.
        if (n > MapEntriesRoom()) {
            std::snprintf(line, sizeof line, "Map table too small, room for %d entries, need:%d on DUT%d",
                          int(MapEntriesRoom()), int(n), i + 1);
            Reject(line, i, 1, result);
            continue;
        }
        for (u32 j = 0; j < n; ++j)
            if (list[j].bad_blk == 0) {
                std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.", i + 1);
                Reject(line, i, 0, result);
                break;
            }
        Replace(list, n);
        WriteMap(m_fs_map[i], list, n);
    }
    return result;
}

void BBMgrFS::Replace(BadBlkTable* list, u32 n) const {
    // One pass over the list per entry, the offset kept over the whole list:
    // it steps over every listed reserved block when the list is ascending.
    u32 k = 0;
    for (u32 j = 0; j < n; ++j) {
        u32 v = m_usRBAStartNo + j + k;
        for (u32 e = 0; e < n; ++e)
            if (list[e].bad_blk == v) {
                ++k;
                ++v;
            }
        list[j].repl_blk = v;
    }
}

void BBMgrFS::WriteMap(u8* map, const BadBlkTable* list, u32 n) {
    if (!map || m_fs_page_size < kMapStart) return;
    std::memset(map + kMapStart, 0xFF, m_fs_page_size - kMapStart);
    for (u32 j = 0; j < n; ++j) {
        u8* at = map + kMapStart + kEntryBytes * j;
        // Little-endian fields reach a 16-bit bus high byte first unless the
        // host exchanges the pairs itself.
        const bool high_first = gbbm::SchemeSwapsPairs(m_api_p, m_dev_word_size);
        const auto put = high_first ? store_be16 : store_le16;
        put(at, u16(list[j].bad_blk));
        put(at + 2, u16(list[j].repl_blk));
    }
}

void BBMgrFS::BlockNumTranslate(u32 log, u32 phys[4]) {
    for (int i = 0; i < 4; ++i) phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], log, log);
}

u32 BBMgrFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    ImagePageDataGet(blk, page, mode, data, info, kFile);
    if (blk != 0 || page != 0) return 0;
    // The image's first bytes, then the socket's map table to the end of the page.
    const u8* image = data[0];
    const u32 head = m_fs_page_size < kMapStart ? m_fs_page_size : kMapStart;
    for (int i = 0; i < 4; ++i) {
        u8* out = m_fs_map_page0[i];
        std::memcpy(out, image, head);
        std::memcpy(out + head, m_fs_map[i] + head, m_fs_page_size - head);
        data[i] = out;
    }
    mode = DATA_MODE_BUFFERS;
    return 0;
}
