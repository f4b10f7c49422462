// Scheme "Tessmarin4" (0x33): three language groups, a tail region of 330
// blocks and one table block pair at logical 79/80, moved into T + 2.
#include "base/TessmarinLayout.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Tessmarin4", 0x33, "..\\BBMgr_Tessmarin4.cpp"};
constexpr const char* kFile = "BBMgr_Tessmarin4";
constexpr u32 kGroups = 3;
constexpr u32 kTailBlocks = 330;
constexpr u32 kPairs = 7;
constexpr u32 kRunPiece = kPairs;  // T, after the seven pairs
// The least device whose regions do not overlap.
constexpr u32 kMinBlocks = 2037;
}  // namespace

class BBMgr_Tessmarin4 : public TessmarinLayout {
public:
    using TessmarinLayout::TessmarinLayout;
    ~BBMgr_Tessmarin4() override { port::dbgprintf("BBMgr_Tessmarin4: dtor\n"); }

    void Initialize() override {
        const u32 n = m_dev_blocks;
        const u32 groupBase = n - kTailBlocks - kGroups * kGroupBlocks;
        Layout layout;
        layout.pieceLengths.assign(kPairs, 2);
        layout.pieceLengths.push_back(3);
        layout.collapsedLast = 192;
        layout.regions = {{1, 64}, {193, 448}, {449, 512}, {513, groupBase - 1}, {n - kTailBlocks, n - 1}};
        layout.groups = kGroups;
        layout.groupBase = groupBase;
        layout.HeldGroups(0);
        layout.held.push_back({79, 90, 2});
        layout.held.push_back({80, 91, 2});
        layout.pairTables = {{79, 80, kRunPiece}};
        layout.workSpaceBlocks = 100;
        layout.fixedSlots = {{1, kManagementBlock}, {19, 193}, {21, 449}, {23, 513}, {24, n - kTailBlocks}, {25, n}};
        layout.goodSlots = {{0, 1}, {20, 193}, {22, 449}};
        layout.PairSlots(2, 0, kPairs);
        layout.pieceSlots.insert(layout.pieceSlots.end(), {{16, kRunPiece, 0}, {17, kRunPiece, 3}, {18, kRunPiece, 3}});
        LayoutInitialize(std::move(layout), kMinBlocks);
    }

protected:
    const char* Unit() const override { return kFile; }
};

BB_REGISTER_SCHEME(BBMgr_Tessmarin4, kSchemeInfo)
