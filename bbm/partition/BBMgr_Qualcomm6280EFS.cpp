// Scheme "Qualcomm MSM6280 EFS style": the MSM6100 EFS style with its own
// socket tests: no more listed blocks anywhere than the padding holds, and a
// bad device FS start block only moves the file-system region on.
#include <cstdio>

#include "console.h"
#include "partition/BBMgr_QualcommEFS.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm MSM6280 EFS style", 0x38, "..\\BBMgr_Qualcomm6280EFS.cpp"};
}  // namespace

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_Qualcomm6280EFS() override { port::dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

protected:
    bool SocketRejected(int dut, std::string& line) const override {
        const u32 listed = m_bad_blk_listed[dut];
        if (listed > m_blk_bad_max || listed > m_efs_padding) {
            char text[96];
            std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n", int(listed),
                          int(SocketNumChange(dut + 1)));
            line = text;
            return true;
        }
        return PaddingTooSmall(dut, line);
    }
};

BB_REGISTER_SCHEME(BBMgr_Qualcomm6280EFS, kSchemeInfo)
