// Scheme "MTK File Trans format" (0x63): code partitions skip-mapped from
// block 0, an FDM 4 file system in regions of 256 blocks, and the boot
// header, partition list, block map and pattern pages with spare layout 1.
#include "console.h"
#include "mtk/MtkFdmScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK File Trans format", 0x63, "..\\BBMgr_MTK.cpp"};
constexpr MtkFdmScheme::Options kOptions{"BBMgr_MTK", "MFlag", false, true, false, 2};
}  // namespace

class BBMgr_MTK : public MtkFdmScheme {
public:
    template <class... Args>
    explicit BBMgr_MTK(Args... args) : MtkFdmScheme(kOptions, args...) {
        port::dbgprintf("BBMgr_MTK: ctor\n");
    }
    ~BBMgr_MTK() override { port::dbgprintf("BBMgr_MTK: dtor\n"); }
};

BB_REGISTER_SCHEME(BBMgr_MTK, kSchemeInfo)
