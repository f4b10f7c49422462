// Scheme "MTK Android Nand Writer 6516" (0xee): the plain skip for the
// image, and one logical block after it on the device's last block with the
// platform's re-mark marker on four pages and each socket's bad block list
// on its last page.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "BBMgr_Skip.h"
#include "base/SocketPageBuffers.h"
#include "byte_order.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK Android Nand Writer 6516", 0xee, "..\\BBMgr_MTK_Android_NAND_6516.cpp"};
constexpr const char* kFile = "BBMgr_MTK_Android_NAND_6516";
constexpr char MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
constexpr u32 kMarkBytes = sizeof MARK;  // the text and its zero
constexpr u32 kDefaultMarkSetting = 0x0FFFFFFF;
constexpr u32 kDefaultMarkPosition = 24;
}  // namespace

class BBMgr_MTK6516 : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_MTK6516() override {
        m_bbt_buf.Release(m_api_p);
        port::dbgprintf("BBMgr_MTK6516: dtor\n");
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        u32 v = 0;
        if (m_api_p->SFValueGet("BB: mark position", &v))
            m_mark_position = v == kDefaultMarkSetting ? kDefaultMarkPosition : v;
        m_bbt_buf.Allocate(m_api_p, m_page_sz_bytes, "Not enough memory for the bad block list page", __LINE__, kFile);
        for (int i = 0; i < 4; ++i) std::memset(m_bbt_buf[i], 0, m_page_sz_bytes);
        PagesBuild();
        m_bbt_blk = u16(NumBlocksProgGet() - 1);
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, m_bbt_blk, 1);
        m_api_p->SectorSelectionUpdate();
        port::dbgprintf("BBMgr_MTK6516::Initialize\n");
    }

    u32 NumBlocksProgGet() override { return SkipBlocksProgGet() + 1; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    u32 BadBlocksReadNotify() override {
        m_bSetBBTable = 0;
        const u32 result = BadBlockMgr::BadBlocksReadNotify();
        port::dbgprintf("MARK = %s\n", MARK);
        m_bSetBBTable = 1;
        port::dbgprintf("m_bSetBBTable = %d\n", int(m_bSetBBTable));
        return result;
    }

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 log, u32 phys[4], u32 start) override {
        if (log == m_bbt_blk) {
            for (int i = 0; i < 4; ++i) phys[i] = m_dev_blocks - 1;
            return;
        }
        SkipTranslateAll(log, phys, start, __LINE__, kFile);
    }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        ImagePageDataGet(blk, page, mode, data, info, kFile);
        if (blk != m_bbt_blk) return 0;
        const u32 ppb = m_pages_per_blk;
        if (page == ppb - 1) {
            if (m_bSetBBTable) ListPagesServe(mode, data);
            return 0;
        }
        // The scheme's own copies rather than the host's window, which
        // stays as the host filled it.
        const bool marker = page == 0 || page == 1 || page == ppb - 4 || page == ppb - 2;
        u8* p = marker ? m_marker_page.get() : m_blank_page.get();
        for (int i = 0; i < 4; ++i) data[i] = p;
        return 0;
    }

    // Exchanges the bytes of each pair from 0 while the pair's first byte
    // lies below length (an odd length takes one byte beyond it).
    static void SwapBuff(u8* buffer, u32 length) {
        for (u32 k = 0; k < length; k += 2) std::swap(buffer[k], buffer[k + 1]);
    }

private:
    void PagesBuild() {
        for (auto* page : {&m_marker_page, &m_blank_page}) {
            if (!*page) page->reset(new (std::nothrow) u8[m_page_sz_bytes]);
            if (!*page) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Not enough memory for the marker page");
            std::memset(page->get(), 0xFF, m_page_sz_bytes);
        }
        u8* marker = m_marker_page.get();
        std::memcpy(marker, MARK, kMarkBytes);
        // A position past the spare area has no byte to clear.
        const u64 at = u64{m_mainarea_sz_bytes} + 2 * u64{m_mark_position};
        if (at < m_page_sz_bytes) marker[at] = 0x00;
        if (m_dev_word_size == 2) SwapBuff(marker, kMarkBytes);
    }

    void ListPagesServe(DATA_MODE_E& mode, u8* data[4]) {
        for (int i = 0; i < 4; ++i) {
            u8* buf = m_bbt_buf[i];
            std::memset(buf, 0, m_page_sz_bytes);
            const u32 n = std::min(m_bad_blk_listed[i], m_page_sz_bytes / 4);
            for (u32 k = 0; k < n; ++k) store_be32(buf + 4 * k, m_bad_blk_list[i][k].bad_blk);
            data[i] = buf;
        }
        mode = DATA_MODE_BUFFERS;
    }

    u16 m_bbt_blk = 0;
    u8 m_bSetBBTable = 0;
    u32 m_mark_position = kDefaultMarkPosition;
    SocketPageBuffers m_bbt_buf;          // host memory
    std::unique_ptr<u8[]> m_marker_page;  // module heap
    std::unique_ptr<u8[]> m_blank_page;   // module heap
};

BB_REGISTER_SCHEME(BBMgr_MTK6516, kSchemeInfo)
