// Scheme "Skip Bad Blocks for MLC": the skip mapping with pages 2 to 5, 126 and 127
// of logical block 0 left erased.
#include "MlcPageSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Skip Bad Blocks for MLC", 0x62, "..\\BBMgr_Skip_MLC.cpp"};
constexpr const char* kFile = "BBMgr_Skip_MLC";
}  // namespace

class BBMgr_Skip_MLC : public MlcPageSkip {
public:
    using MlcPageSkip::MlcPageSkip;
    ~BBMgr_Skip_MLC() override { port::dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

private:
    const char* Unit() const override { return kFile; }
    std::span<const u16> WithheldPages() const override { return mlc_pages::kFirstMlc; }
};

BB_REGISTER_SCHEME(BBMgr_Skip_MLC, kSchemeInfo)
