// Scheme "Qualcomm MSM EFS Skip": the EFS regions with the boot region's walk
// going on through the padding. Padding blocks left without a block below the
// device FS start are also taken off the erase list.
#include "console.h"
#include "partition/EfsRegionScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm MSM EFS Skip", 0x2b, "..\\BBMgr_QualcommSkipEFS.cpp"};
}  // namespace

class BBMgr_QualcommSkipEFS : public EfsRegionScheme {
public:
    using EfsRegionScheme::EfsRegionScheme;
    ~BBMgr_QualcommSkipEFS() override { port::dbgprintf("BBMgr_QualcommSkipEFS: dtor\n"); }

protected:
    const char* Unit() const override { return "BBMgr_QualcommSkipEFS"; }
    bool SocketRejected(int dut, std::string& line) const override {
        return TooManyBadBlocks(dut, line) || PaddingTooSmall(dut, line);
    }
    // Listed blocks from the device FS start on stay for the file-system walk.
    void PaddingWalk(int, Walk& walk, u32* map) override {
        const u32 end = m_efs_img_start < m_dev_blocks ? m_efs_img_start : m_dev_blocks;
        for (u32 log = m_efs_boot_size; log < end; ++log) {
            while (walk.candidate < m_efs_dev_start && walk.cursor < walk.list.count &&
                   walk.list[walk.cursor] == walk.candidate)
                ++walk.candidate, ++walk.cursor;
            if (walk.candidate < m_efs_dev_start) {
                map[log] = walk.candidate < m_dev_blocks ? u32(walk.candidate) : kNoBlock;
            } else {
                map[log] = kNoBlock;
                m_api_p->SectorSelectedSet(SECTOR_LIST_ERASE, log, 0);
            }
            ++walk.candidate;
        }
    }
};

BB_REGISTER_SCHEME(BBMgr_QualcommSkipEFS, kSchemeInfo)
