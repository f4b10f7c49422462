// Scheme "Skip bad blocks MLC2": the skip mapping with pages 4 to 9, 126 and 127
// of logical block 0 left erased.
#include "MlcPageSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip bad blocks MLC2", 0x8a, "..\\BBMgr_Skip_MLC2.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MLC2";
}  // namespace

class BBMgr_Skip_MLC2 : public MlcPageSkip {
public:
    using MlcPageSkip::MlcPageSkip;
    ~BBMgr_Skip_MLC2() override { port::dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    std::span<const u16> WithheldPages() const override { return mlc_pages::kFourToNine; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_MLC2, kSchemeInfo)
