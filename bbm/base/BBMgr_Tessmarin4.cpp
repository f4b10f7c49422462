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
        for (u32 m = 0; m < kGroups; ++m) {
            u32 ws = 30 * m;
            for (u32 offset : {0u, 1u, 2u, 3u, 68u, 69u})
                layout.held.push_back({groupBase + m * kGroupBlocks + offset, ws++, 6});
        }
        layout.held.push_back({79, 90, 2});
        layout.held.push_back({80, 91, 2});
        layout.pairTables = {{79, 80, kRunPiece}};
        layout.workSpaceBlocks = 100;
        LayoutInitialize(std::move(layout), kMinBlocks);
    }

protected:
    const char* Unit() const override { return kFile; }

    void StoreFixedSlots(int dut) override {
        Store_Address_Into_Managment_Block(dut, 1, kManagementBlock);
        Store_Address_Into_Managment_Block(dut, 19, 193);
        Store_Address_Into_Managment_Block(dut, 21, 449);
        Store_Address_Into_Managment_Block(dut, 23, 513);
        Store_Address_Into_Managment_Block(dut, 24, m_dev_blocks - kTailBlocks);
        Store_Address_Into_Managment_Block(dut, 25, m_dev_blocks);
    }

    void StoreSearchedSlots(int dut) override {
        Store_Address_Into_Managment_Block(dut, 0, Search_Valid_Block(dut, 1));
        Store_Address_Into_Managment_Block(dut, 20, Search_Valid_Block(dut, 193));
        Store_Address_Into_Managment_Block(dut, 22, Search_Valid_Block(dut, 449));
        for (u32 m = 0; m < kPairs; ++m) {
            Store_Address_Into_Managment_Block(dut, 2 * m + 2, PieceStart(dut, m));
            Store_Address_Into_Managment_Block(dut, 2 * m + 3, PieceStart(dut, m) + 2);
        }
        const u32 t = PieceStart(dut, kRunPiece);
        Store_Address_Into_Managment_Block(dut, 16, t);
        Store_Address_Into_Managment_Block(dut, 17, t + 3);
        Store_Address_Into_Managment_Block(dut, 18, t + 3);
    }
};

BB_REGISTER_SCHEME(BBMgr_Tessmarin4, kSchemeInfo)
