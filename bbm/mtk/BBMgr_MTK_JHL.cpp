// Scheme "MTK JHL/RK7/VN3 Style": the MTK JHL layout in its first form.
#include "mtk/MtkJhlScheme.h"

namespace {
constexpr SchemeInfo kSchemeInfo{"MTK JHL/RK7/VN3 Style", 0xb2, "BBMgr_MTK_JHL"};
}  // namespace

class BBMgr_MTK_JHL : public MtkJhlRevision<MtkJhlScheme::Revision::Jhl> {
    using MtkJhlRevision::MtkJhlRevision;
};

BB_REGISTER_SCHEME(BBMgr_MTK_JHL, kSchemeInfo)
