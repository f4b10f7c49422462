// Scheme "1000 Logical Block Skip 2.0": zones numbered from logical block 0.
// A socket with more than 24 bad blocks in a zone is rejected: the zone's
// last logical blocks would land on blocks that the next zone's own logical
// blocks use.
#include "ZonedSkip.h"
#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"1000 Logical Block Skip 2.0", 0x36, "..\\BBMgr_1000_Logical_Block_Skip_2.cpp"};
constexpr const char* kFile = "BBMgr_1000_Logical_Block_Skip_2";
}  // namespace

class BBMgr_2_1000_LogBlock_Skip : public ZonedSkip {
public:
    using ZonedSkip::ZonedSkip;
    ~BBMgr_2_1000_LogBlock_Skip() override { port::dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

    void Initialize() override {
        m_zones = u16(WholeZones());
        ZonedSkip::Initialize();
    }

private:
    const char* Unit() const override { return kFile; }
    u32 LeadBlocks() const override { return 0; }
    u32 ZoneBadLimit() const override { return kZoneSpareBlocks; }
};

BB_REGISTER_SCHEME(BBMgr_2_1000_LogBlock_Skip, kSchemeInfo)
