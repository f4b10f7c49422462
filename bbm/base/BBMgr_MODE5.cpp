// Scheme "Drevisk Mode5 style": the header-page skip with the header
// "NAND002GMODE5" and a two-byte count; it selects the header block on both
// of the host's lists itself.
#include "DreviskHeaderSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Drevisk Mode5 style", 0x48, "..\\BBMgr_MODE5.cpp"};
constexpr DreviskHeaderLayout kLayout{"BBMgr_MODE5", "NAND002GMODE5", 2};
}  // namespace

class BBMgr_MODE5 : public DreviskHeaderSkip {
public:
    using DreviskHeaderSkip::DreviskHeaderSkip;
    ~BBMgr_MODE5() override { port::dbgprintf("BBMgr_MODE5: dtor\n"); }

    void Initialize() override {
        DreviskHeaderSkip::Initialize();
        if (NumBlocksProgGet() == 0) return;  // no block to select
        const u32 header = NumBlocksProgGet() - 1;
        m_api_p->SectorSelectedSet(SECTOR_LIST_PROGRAM, header, 1);
        m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, header, 1);
        m_api_p->SectorSelectionUpdate();
    }

protected:
    const DreviskHeaderLayout& Layout() const override { return kLayout; }
};

BB_REGISTER_SCHEME(BBMgr_MODE5, kSchemeInfo)
