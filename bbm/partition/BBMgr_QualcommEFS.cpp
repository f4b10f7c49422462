#include "partition/BBMgr_QualcommEFS.h"

#include "console.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"Qualcomm MSM6100 EFS style", 0x09, "..\\BBMgr_QualcommEFS.cpp"};
}  // namespace

BB_REGISTER_SCHEME(BBMgr_QualcommEFS, kSchemeInfo)

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { port::dbgprintf("BBMgr_QualcommEFS: dtor\n"); }

const char* BBMgr_QualcommEFS::Unit() const { return "BBMgr_QualcommEFS"; }

bool BBMgr_QualcommEFS::SocketRejected(int dut, std::string& line) const {
    return TooManyBadBlocks(dut, line) || FsStartBad(dut, line) || PaddingTooSmall(dut, line);
}
