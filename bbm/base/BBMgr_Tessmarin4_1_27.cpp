// Scheme "Tessmarin4" (0x41): 4 or 5 language groups at the device's top by
// "Tessmarin4 - language cnt", no tail region, two table block pairs at
// logical 80/81 and 84/85, moved into Q + 2 and R + 2.
#include "base/TessmarinLayout.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Tessmarin4", 0x41, "..\\BBMgr_Tessmarin4_1_27.cpp"};
constexpr const char* kFile = "BBMgr_Tessmarin4_1_27";
constexpr const char* kLanguageCnt = "Tessmarin4 - language cnt";
constexpr u32 kPairs = 7;
// Management pieces: S, the seven pairs, the runs Q and R.
constexpr u32 kPieceS = 0, kPieceQ = 1 + kPairs, kPieceR = kPieceQ + 1;
// The regions below the groups end at 449 at the least.
constexpr u32 kRegionsEnd = 449;
}  // namespace

class BBMgr_Tessmarin4_1 : public TessmarinLayout {
public:
    using TessmarinLayout::TessmarinLayout;
    ~BBMgr_Tessmarin4_1() override { port::dbgprintf("BBMgr_Tessmarin4_1: dtor\n"); }

    void Initialize() override {
        u32 languages = 0;
        SFValueGetPrivate(kLanguageCnt, &languages, __LINE__, kFile);
        if (languages != 4 && languages != 5)
            m_api_p->ErrorThrow(ERR_RUNTIME, __LINE__, kFile, "Parameter out of range: Tessmarin4 - language cnt ");
        const u32 groupBase = m_dev_blocks - kGroupBlocks * languages;
        Layout layout;
        layout.pieceLengths.assign(1 + kPairs, 2);
        layout.pieceLengths[kPieceS] = 1;
        layout.pieceLengths.push_back(4);
        layout.pieceLengths.push_back(4);
        layout.collapsedLast = 128;
        layout.regions = {{1, 64}, {129, 384}, {385, 448}, {449, groupBase - 1}};
        layout.groups = languages;
        layout.groupBase = groupBase;
        layout.held = {{80, 0, 2}, {81, 1, 2}, {84, 10, 2}, {85, 11, 2}};
        layout.HeldGroups(20);
        layout.pairTables = {{80, 81, kPieceQ}, {84, 85, kPieceR}};
        layout.workSpaceBlocks = 20 + 30 * languages;
        layout.fixedSlots = {{1, kManagementBlock}, {22, 129}, {24, 385}, {26, 449}};
        layout.goodSlots = {{0, 1}, {23, 129}, {25, 385}};
        layout.pieceSlots = {{2, kPieceS, 0}};
        layout.PairSlots(3, kPieceS + 1, kPairs);
        layout.pieceSlots.insert(layout.pieceSlots.end(),
                                 {{17, kPieceQ, 0}, {18, kPieceQ, 4}, {19, kPieceR, 0}, {20, kPieceR, 4}, {21, kPieceR, 4}});
        LayoutInitialize(std::move(layout), kRegionsEnd + kGroupBlocks * languages);
    }

protected:
    const char* Unit() const override { return kFile; }
};

BB_REGISTER_SCHEME(BBMgr_Tessmarin4_1, kSchemeInfo)
