// Scheme "Skip bad blocks MLC5": the skip mapping with pages 4 to 9, 126 and 127
// of logical block 0 left erased.
#include "MlcPageSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip bad blocks MLC5", 0xba, "..\\BBMgr_Skip_MLC5.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MLC5";
}  // namespace

class BBMgr_Skip_MLC5 : public MlcPageSkip {
public:
    using MlcPageSkip::MlcPageSkip;
    ~BBMgr_Skip_MLC5() override { port::dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    std::span<const u16> WithheldPages() const override { return mlc_pages::kFourToNine; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_MLC5, kSchemeInfo)
