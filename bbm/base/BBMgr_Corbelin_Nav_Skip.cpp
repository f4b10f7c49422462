// Scheme "Corbelin Navigation large blocks": the plain skip from block 0 on an
// 8-bit bus, the factory mark read at spare byte 5 through a 64-entry table.
#include "BadBlockMgr.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Corbelin Navigation large blocks", 0x96, "..\\BBMgr_Corbelin_Nav_Skip.cpp"};
constexpr const char* kFile = "BBMgr_Corbelin_Nav_Skip";
constexpr u32 kTableEntries = 64;
constexpr u32 kMarkByte = 5;
}  // namespace

class BBMgr_Corbelin_Nav_Skip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    ~BBMgr_Corbelin_Nav_Skip() override {
        port::dbgprintf("BBMgr_Corbelin_Nav_Skip: dtor\n");
        if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    }

    void Initialize() override {
        if (!m_special_bbmark) {
            // Refused before anything is taken, so a later Initialize refuses too.
            if (m_dev_width != 8) m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, nullptr);
            u16* table = static_cast<u16*>(
                MemAllocOrStop(kTableEntries * 2, "the special bad block mark table", __LINE__, kFile));
            for (u32 k = 0; k < kTableEntries; ++k) table[k] = BBMK_SKIP;
            table[kMarkByte] = BBMK_AND_LOW;
            table[kTableEntries - 1] = BBMK_END;
            m_special_bbmark = table;
        }
        BadBlockMgr::Initialize();
    }
    void BlockNumTranslate(u32 log, u32 phys[4]) override { SkipTranslateAll(log, phys, 0, __LINE__, kFile); }
    u32 NumBlocksProgGet() override { return SkipBlocksProgGet(); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_special_bbmark; }

private:
    u16* m_special_bbmark = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_Corbelin_Nav_Skip, kSchemeInfo)
