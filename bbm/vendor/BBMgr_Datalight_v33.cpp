#include "vendor/BBMgr_Datalight_v33.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "byte_order.h"
#include "codes/Crc32.h"
#include "console.h"
#include "reserved_area/ListedReplacement.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Datalight FlashFX Pro 3.3", 0xce, "..\\BBMgr_Datalight_v33.cpp"};
constexpr const char* kFile = "BBMgr_Datalight_v33";
constexpr u32 kFixedHeaderBytes = 48;
constexpr u32 kCrcOffset = 44;
constexpr u32 kSlotFree = 0xFFFFFFFFu;
constexpr u32 kSlotHeader = 0x10000000u;  // status 1: a header block
constexpr u8 kSignature[8] = {'d', 'B', 'B', 'M', '5', '.', '0', '0'};

// The smallest n >= 1 with 2^n >= bytes.
u8 PageShift(u32 bytes) {
    u8 n = 1;
    while (n < 32 && (u64{1} << n) < bytes) ++n;
    return n;
}

std::unique_ptr<u8[]> ModuleHeapBuffer(u32 bytes) { return std::unique_ptr<u8[]>(new (std::nothrow) u8[bytes]); }
}  // namespace

BB_REGISTER_SCHEME(BBMgrDatalight_v33, kSchemeInfo)

BBMgrDatalight_v33::BBMgrDatalight_v33(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                                       u32 page_size, u32 spare_sz, FlashProgAPI* api, u8 dev_width, u32 die_start,
                                       u32 die_img_start, u32 die_end, u32 die_img_end, u32 dev_user_max,
                                       u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_sz, api, dev_width, die_start,
                  die_img_start, die_end, die_img_end, dev_user_max, bb_mark_offset) {
    for (int i = 0; i < 4; ++i) {
        m_HeaderPhyBlock[i] = dev_blocks - 2;
        m_HeaderPhyBlockNext[i] = dev_blocks - 1;
    }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { port::dbgprintf("BBMgrDatalight_v33: dtor\n"); }

void BBMgrDatalight_v33::Initialize() {
    const u32 n_dev = m_dev_blocks, n_img = m_img_blocks;
    u32 r = n_dev * 24 >> 10;
    u32 v = 0;
    if (m_api_p->SFValueGet("BB: max allowed", &v) && v < n_dev) r = v;
    m_blk_bad_max = r;
    m_ReservedAreaBlocks = r + 2;
    port::dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", unsigned(r), unsigned(m_ReservedAreaBlocks));
    m_SerialNumber = 0;
    m_api_p->SFValueGet("Serial Number", &m_SerialNumber);
    port::dbgprintf("Serial Number = 0x%X\n", unsigned(m_SerialNumber));

    BadBlockMgr::Initialize();
    m_HeaderBytes = m_ReservedAreaBlocks * 4 + kFixedHeaderBytes;
    for (int i = 0; i < 4; ++i) {
        if (!m_HeaderBuf[i]) m_HeaderBuf[i] = ModuleHeapBuffer(m_HeaderBytes + m_page_sz_bytes);
        if (!m_PageBuf[i]) m_PageBuf[i] = ModuleHeapBuffer(m_page_sz_bytes);
        // The page buffer carries the header to the engine: required as well.
        if (!m_HeaderBuf[i] || !m_PageBuf[i]) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "NO enough memory gotten\n");
            return;
        }
        std::memset(m_HeaderBuf[i].get(), 0xFF, m_HeaderBytes + m_page_sz_bytes);
        std::memset(m_PageBuf[i].get(), 0xFF, m_page_sz_bytes);
    }

    char line[256];
    int len;
    if (n_img < n_dev) {
        len = std::snprintf(line, sizeof line,
                            "WARNNING!!!!Only #%d blocks had been supported by the algo while this chips has #%d "
                            "blocks, Please note the block#%dth within your data file have to be empty, otherwise "
                            "this BBM CANNOT work properly!\n",
                            int(n_img), int(n_dev), int(n_img - 2));
        MgrLogMsg(line, len);
    }
    len = std::snprintf(line, sizeof line,
                        "Please note the blocks from #%d to #%d of data file will be truncated as this is bad block "
                        "reserved area!\n",
                        int(n_dev - r), int(n_dev - 1));
    MgrLogMsg(line, len);

    for (u32 f = n_dev; f-- > n_dev - r;)
        if (f < n_img && f != HeaderLogBlk()) m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, f, 0);
    m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, HeaderLogBlk(), 1);
    m_api_p->SectorSelectionUpdate();
    m_api_p->EvtLogWrite("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 log, u32 phys[4]) {
    if (log == HeaderLogBlk()) {
        for (int i = 0; i < 4; ++i) phys[i] = m_HeaderPhyBlock[i];
        port::dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n", int(phys[0]),
                        int(phys[1]), int(phys[2]), int(phys[3]));
        return;
    }
    for (int i = 0; i < 4; ++i) phys[i] = ListedReplacementOr(m_bad_blk_list[i], m_bad_blk_listed[i], log, log);
}

u32 BBMgrDatalight_v33::BelowListed(int dut, u32 blk, bool& moved) const {
    bool found = true;
    while (found) {
        found = false;
        for (u32 k = 0; k < m_bad_blk_listed[dut]; ++k)
            if (m_bad_blk_list[dut][k].bad_blk == blk) {
                --blk;
                found = moved = true;
            }
    }
    return blk;
}

void BBMgrDatalight_v33::Refuse(int dut, const char* format, bool& stop) {
    char line[64];
    std::snprintf(line, sizeof line, format, dut);
    m_api_p->EvtLogWrite(line);
    m_refused[dut] = true;
    if (m_api_p->DutFail(READ, u8(1u << dut), 0, 1) == 0) stop = true;
}

bool BBMgrDatalight_v33::SocketAllocate(int dut, bool& stop) {
    const u32 n_dev = m_dev_blocks, rba_start = n_dev - m_blk_bad_max;
    bool moved = false;
    const u32 next = BelowListed(dut, n_dev - 1, moved);
    if (moved && next <= rba_start) {
        Refuse(dut, "FAILED to found m_HeaderPhyBlockNext at dut%d", stop);
        return false;
    }
    moved = false;
    const u32 hdr = BelowListed(dut, next - 1, moved);
    if (moved && hdr < rba_start) {
        Refuse(dut, "FAILED to found m_HeaderPhyBlock at dut%d", stop);
        return false;
    }
    m_HeaderPhyBlockNext[dut] = next;
    m_HeaderPhyBlock[dut] = hdr;

    BadBlkTable* list = m_bad_blk_list[dut];
    bool first = true;
    u32 candidate = 0;
    for (u32 j = 0; j < m_bad_blk_listed[dut]; ++j) {
        if (list[j].bad_blk > rba_start) {
            list[j].repl_blk = list[j].bad_blk;
            continue;
        }
        candidate = first ? n_dev - 1 : candidate - 1;
        first = false;
        for (bool stepping = true; stepping;) {
            const u32 before = candidate;
            if (candidate == next) --candidate;
            if (candidate == hdr) --candidate;
            bool ignored = false;
            candidate = BelowListed(dut, candidate, ignored);
            stepping = candidate != before;
        }
        // Below the reserve the replacement would be an image block of its
        // own, programmed twice.
        if (candidate < rba_start) {
            Refuse(dut, "FAILED to found replacement block at dut%d", stop);
            return false;
        }
        list[j].repl_blk = candidate;
    }
    return true;
}

u32 BBMgrDatalight_v33::BadBlocksReadNotify() {
    const u32 result = BadBlockMgr::BadBlocksReadNotify();
    if (result) return result;
    bool stop = false;
    for (int i = 0; i < 4 && !stop; ++i) {
        m_refused[i] = false;
        SocketAllocate(i, stop);
    }
    return stop ? 1 : BMPBufferGenerate();
}

void BBMgrDatalight_v33::HeaderBuild(int dut) {
    u8* h = m_HeaderBuf[dut].get();
    const u32 n_dev = m_dev_blocks, ra = m_ReservedAreaBlocks;
    std::memset(h, 0xFF, m_HeaderBytes);
    std::memcpy(h, kSignature, sizeof kSignature);
    store_le32(h + 8, m_SerialNumber);
    store_le32(h + 12, 12);
    store_le16(h + 16, u16(m_pages_per_blk));
    h[18] = PageShift(m_mainarea_sz_bytes);
    h[19] = 0;
    store_le32(h + 20, ra & 0xFFFF);
    store_le32(h + 24, n_dev - ra);
    store_le32(h + 28, ra);
    store_le32(h + 32, 1);
    store_le32(h + 36, m_HeaderPhyBlockNext[dut] & 0xFFFFFF);
    store_le32(h + 40, 0);
    store_le32(h + kCrcOffset, 0);
    // Slot k (1 .. RA) describes block N - k.
    auto slot = [&](u32 blk, u32 value) {
        const u32 k = n_dev - blk;
        if (k >= 1 && k <= ra) store_le32(h + kCrcOffset + 4 * k, value);
    };
    for (u32 j = 0; j < m_bad_blk_listed[dut]; ++j)
        slot(m_bad_blk_list[dut][j].repl_blk, m_bad_blk_list[dut][j].bad_blk & 0x0FFFFFFF);
    slot(m_HeaderPhyBlock[dut], kSlotHeader | (m_HeaderPhyBlock[dut] & 0x0FFFFFFF));
    slot(m_HeaderPhyBlockNext[dut], kSlotHeader | (m_HeaderPhyBlockNext[dut] & 0x0FFFFFFF));
    store_le32(h + kCrcOffset, Crc32(h, m_HeaderBytes));
    if (m_dev_word_size == 2) BBMgr_SwapEndian(h, m_HeaderBytes & ~1u, nullptr, 16);
}

u32 BBMgrDatalight_v33::BMPBufferGenerate() {
    for (int i = 0; i < 4; ++i) {
        // The page buffer carries the header to the engine: required as well.
        if (!m_HeaderBuf[i] || !m_PageBuf[i]) {
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "NO enough memory gotten\n");
            return 15;
        }
        if (!m_refused[i]) HeaderBuild(i);
    }
    return 0;
}

u32 BBMgrDatalight_v33::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) {
    const u32 result = ImagePageDataGet(blk, page, mode, data, info, kFile);
    if (!IsHeaderPage(blk, page)) return result;
    const u32 m = m_mainarea_sz_bytes;
    const u8* image = data[0];
    for (int i = 0; i < 4; ++i) {
        u8* out = m_PageBuf[i].get();
        std::memcpy(out, image, m_page_sz_bytes);
        std::memcpy(out, m_HeaderBuf[i].get() + size_t(page) * m, m);
        data[i] = out;
    }
    mode = DATA_MODE_BUFFERS;
    return result;
}
