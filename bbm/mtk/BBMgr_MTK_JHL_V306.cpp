// Scheme "MTK JHL/RK7/VN3 Style V306": the MTK JHL layout revised for images
// with a B-Image.
#include "mtk/MtkJhlScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK JHL/RK7/VN3 Style V306", 0xb9, "BBMgr_MTK_JHL_V306"};
}  // namespace

class BBMgr_MTK_JHL_V306 : public MtkJhlRevision<MtkJhlScheme::Revision::V306> {
    using MtkJhlRevision::MtkJhlRevision;
};

BB_REGISTER_SCHEME(BBMgr_MTK_JHL_V306, kSchemeInfo)
