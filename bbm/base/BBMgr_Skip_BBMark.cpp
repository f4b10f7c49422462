// Scheme "Skip with Specail Bad Block Mark": the plain skip, the factory mark
// read through a 32-entry table built from the job's settings: spare words 0,
// 5 and "Bad Block Marker Offset", on a 16-bit bus the whole word or one byte
// of it by "Bad Block Mark Masks".
#include "PlainSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip with Specail Bad Block Mark", 0x3c, "..\\BBMgr_Skip_BBMark.cpp"};
constexpr const char* kFile = "BBMgr_Skip_BBMark";
constexpr u32 kTableEntries = 32;
constexpr u32 kEndEntry = kTableEntries - 1;
constexpr u32 kSecondMarkWord = 5;
constexpr u32 kFirstClearedWord = 1, kLastClearedWord = 4;

// Entry code of the mark words on a 16-bit bus; BBMK_SKIP for a mask the
// setting does not know (the table then compares no word).
u16 WordCode(u32 masks) {
    switch (masks) {
        case 0: return BBMK_AND_WORD;
        case 1: return BBMK_AND_LOW;
        case 2: return BBMK_AND_HIGH;
        default: return BBMK_SKIP;
    }
}
}  // namespace

class BBMgr_Skip_BBMark : public PlainSkip {
public:
    using PlainSkip::PlainSkip;
    ~BBMgr_Skip_BBMark() override {
        port::dbgprintf("BBMgr_Skip_BBMark: dtor\n");
        if (m_special_bbmark) m_api_p->MemFree(m_special_bbmark);
    }

    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_special_bbmark) MarkTableBuild();
    }
    u32 HasSpecialBBmark() override { return 1; }
    u16* GetSpecialBBmark() override { return m_special_bbmark; }

private:
    const char* Unit() const override { return kFile; }

    // Settings and bus width are checked before the table is taken, so a
    // refused Initialize leaves no half-built table for the next one to keep.
    void MarkTableBuild() {
        u32 offset = 0, masks = 0;
        SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, kFile);
        m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
        if (offset >= kTableEntries)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Bad Block Marker Offset is past the mark table");
        if (m_dev_width != 8 && m_dev_width != 16)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "device data width specified niether 16 nor 8!?");

        u16* table = static_cast<u16*>(
            MemAllocOrStop(kTableEntries * 2, "the special bad block mark table", __LINE__, kFile));
        for (u32 k = 0; k < kTableEntries; ++k) table[k] = BBMK_SKIP;
        if (m_dev_width == 8) {
            table[0] = table[kSecondMarkWord] = table[offset] = BBMK_AND_LOW;
        } else if (const u16 code = WordCode(masks); code != BBMK_SKIP) {
            table[0] = table[kSecondMarkWord] = table[offset] = code;
            for (u32 k = kFirstClearedWord; k <= kLastClearedWord; ++k) table[k] = BBMK_SKIP;
        }
        // An offset on the last entry gives way to the end code.
        table[kEndEntry] = BBMK_END;
        m_special_bbmark = table;
    }

    u16* m_special_bbmark = nullptr;
};

BB_REGISTER_SCHEME(BBMgr_Skip_BBMark, kSchemeInfo)
