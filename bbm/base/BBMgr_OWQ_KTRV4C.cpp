// Scheme "OWQ File System for KTRV4C": the plain skip from block 0, the
// factory mark read at spare words 0, 1 and 5, and a socket whose block 0
// (MBBS) or block 1 (IFBS) is bad rejected.
#include <cstdio>
#include <iterator>

#include "BadBlockMgr.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"OWQ File System for KTRV4C", 0x92, "..\\BBMgr_OWQ_KTRV4C.cpp"};
constexpr const char* kFile = "BBMgr_OWQ_KTRV4C";
// Nine entries are taken; the first seven make the table.
constexpr u32 kTableEntries = 9;
constexpr u16 kTable[] = {BBMK_AND_LOW, BBMK_AND_LOW, BBMK_SKIP, BBMK_SKIP, BBMK_SKIP, BBMK_AND_LOW, BBMK_END};
}  // namespace

class BBMgr_OWQ_KTRV4C : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_OWQ_KTRV4C() override {
        port::dbgprintf("BBMgr_OWQ_KTRV4C:\tdtor\n");
        if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (m_special_bbmark) return;
        if (m_dev_width != 8 && m_dev_width != 16)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
        u16* table = static_cast<u16*>(
            MemAllocOrStop(kTableEntries * 2, "the special bad block mark table", __LINE__, kFile));
        for (u32 k = 0; k < std::size(kTable); ++k) table[k] = kTable[k];
        m_special_bbmark = table;
    }
    void BlockNumTranslate(u32 log, u32 phys[4]) override { SkipTranslateAll(log, phys, 0, __LINE__, kFile); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_special_bbmark; }

    u32 BadBlocksReadNotify() override {
        u32 result = BadBlockMgr::BadBlocksReadNotify();
        if (result) return result;
        for (int i = 0; i < 4; ++i) {
            for (u32 k = 0; k < m_bad_blk_listed[i]; ++k) {
                const u32 b = m_bad_blk_list[i][k].bad_blk;
                if (b > 1) continue;
                char line[48];
                std::snprintf(line, sizeof line, b == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                              i + 1);
                m_api_p->EvtLogWrite(line);
                if (m_api_p->DutFail(READ, u8(1u << i), 0, 0) == 0) result = 1;
            }
        }
        return result;
    }

private:
    u16* m_special_bbmark = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_OWQ_KTRV4C, kSchemeInfo)
