// Scheme "Skip with KVT": a KVT boot structure in page 0 of each of the last
// four image blocks, which go to the four highest good blocks of the device;
// data blocks are skip-mapped from block 0. Each socket's page 0 of those
// blocks gets its own block numbers and fresh 24-bit MX31 codes. For 8-bit
// devices with 2112-byte pages; the mark is read at spare bytes 0 and 53.
#include <cstdint>
#include <cstring>

#include "BadBlockMgr.h"
#include "base/KvtBootStructure.h"
#include "base/SocketPageBuffers.h"
#include "codes/Mx31SpareEcc.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with KVT", 0x54, "..\\BBMgr_Skip_KVT.cpp"};
constexpr const char* kFile = "BBMgr_Skip_KVT";
constexpr u32 kPageBytes = 2048 + 64;
constexpr u32 kKvtBlocks = 4;
constexpr u32 kCodedSectors = 4;
constexpr u32 kMarkEntries = 56;
constexpr u32 kSecondMarkByte = 53;
// Records 0 .. n - 1 are mapped from the bottom, n at most this.
constexpr u32 kBottomRecordsMax = 14;
constexpr u32 kTopRecord = 15;
}  // namespace

class BBMgr_Skip_KVT : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Skip_KVT() override {
        port::dbgprintf("BBMgr_Skip_KVT: dtor\n");
        m_page_buf.Release(m_api_p);
        if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        // The mark table knows spare bytes only.
        if (m_dev_width != 8)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
        // The page is patched as four 528-byte controller sectors.
        if (m_page_bytes != kPageBytes) {
            port::dbgprintf("BBM Skip with KVT only support device with 2048 + 64 bytes page size.\n");
            m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
            return;
        }
        if (!m_special_bbmark) {
            u16* table = static_cast<u16*>(
                MemAllocOrStop(kMarkEntries * 2, "the special bad block mark table", __LINE__, kFile));
            for (u32 k = 0; k < kMarkEntries; ++k) table[k] = BBMK_SKIP;
            table[0] = table[kSecondMarkByte] = BBMK_AND_LOW;
            table[kSecondMarkByte + 1] = BBMK_END;
            m_special_bbmark = table;
        }
        m_page_buf.Allocate(m_api_p, m_page_bytes, "Allocation of KVT Failed.", __LINE__, kFile);
    }

    void BlockNumTranslate(u32 log, u32 phys[4]) override { BlockNumTranslate(log, phys, 0); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    // Read-back covers the data blocks only.
    u32 NumBlocksReadGet() override {
        const u32 p = NumBlocksProgGet();
        return p > kKvtBlocks ? p - kKvtBlocks : 0;
    }
    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_special_bbmark; }

    // Data blocks by the skip from start; the KVT blocks from the top.
    virtual void BlockNumTranslate(u32 log, u32 phys[4], u32 start) {
        const u32 p = NumBlocksProgGet();
        if (!IsKvtBlock(log) && log < p) {
            SkipTranslateAll(log, phys, start, __LINE__, kFile);
            return;
        }
        bool beyond = false;
        for (int i = 0; i < 4; ++i) {
            const std::int64_t b = TopBlockOf(i, log);
            phys[i] = u32(b);
            beyond |= b < 0 || b >= std::int64_t{m_dev_blocks};
        }
        if (beyond) m_api_p->ErrorThrow(ERR_PAGE_RANGE, __LINE__, kFile, nullptr);
    }

    u32 PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& info) override {
        const u32 r = BadBlockMgr::PageDataGet(blk, page, mode, data, info);
        if (page != 0 || !IsKvtBlock(blk)) return r;
        const u8* image = data[0];
        mode = DATA_MODE_BUFFERS;
        for (int i = 0; i < 4; ++i) {
            std::memcpy(m_page_buf[i], image, m_page_bytes);
            KvtPatch(i, m_page_buf[i]);
            data[i] = m_page_buf[i];
        }
        return r;
    }

private:
    bool IsKvtBlock(u32 blk) const {
        const u32 p = SkipBlocksProgGet();
        return p >= kKvtBlocks && blk >= p - kKvtBlocks && blk < p;
    }

    // Last image block on N - 1, the one before on N - 2, ..., then down
    // past the socket's bad blocks from its last listed one (ascending list).
    std::int64_t TopBlockOf(int dut, u32 log) const {
        std::int64_t b = std::int64_t{m_dev_blocks} - (std::int64_t{SkipBlocksProgGet()} - log);
        const BadBlkTable* list = m_bad_blk_list[dut];
        for (u32 k = list ? m_bad_blk_listed[dut] : 0; k-- > 0 && list[k].bad_blk >= b;) --b;
        return b;
    }

    void KvtPatch(int dut, u8* page) const {
        const BadBlkTable* list = m_bad_blk_list[dut];
        const u32 listed = list ? m_bad_blk_listed[dut] : 0;

        u32 e = m_kvt.Load(page, KvtBootStructure::kBlockAt);
        for (u32 j = 0; j < listed && list[j].bad_blk <= e; ++j) ++e;
        m_kvt.Store(page, KvtBootStructure::kBlockAt, e);
        m_kvt.Store(page, KvtBootStructure::kBadCountAt, listed);

        u32 f[KvtBootStructure::kRecords];
        for (u32 r = 0; r < KvtBootStructure::kRecords; ++r) f[r] = m_kvt.RecordBlock(page, r);
        // The bottom records are those whose blocks rise from record 0.
        u32 n = kBottomRecordsMax;
        for (u32 r = 1; r <= kBottomRecordsMax; ++r)
            if (f[r] <= f[r - 1]) {
                n = r;
                break;
            }
        for (u32 k = 0; k < listed; ++k)
            for (u32 r = 0; r < n; ++r)
                if (f[r] >= list[k].bad_blk) ++f[r];
        for (u32 k = listed; k-- > 0;)
            if (list[k].bad_blk >= f[kTopRecord]) --f[kTopRecord];
        for (u32 r = 0; r < n; ++r) m_kvt.RecordBlockSet(page, r, f[r]);
        m_kvt.RecordBlockSet(page, kTopRecord, f[kTopRecord]);

        // Spare bytes 9 and 10 keep the image's values.
        for (u32 s = 0; s < kCodedSectors; ++s) Mx31DataCodePut(page + s * kMx31SectorBytes);
    }

    KvtBootStructure m_kvt{kMx31SpareBytes};
    SocketPageBuffers m_page_buf;
    u16* m_special_bbmark = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_Skip_KVT, kSchemeInfo)
