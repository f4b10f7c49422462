// Scheme "Qualcomm MSM6100 style": the plain skip of Skip Bad Blocks under
// its own ID, and the base class of the multi-partition and platform schemes.
#pragma once
#include "BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void NewImageDataNotify() override;
    ~BBMgr_Qualcomm() override;
};
