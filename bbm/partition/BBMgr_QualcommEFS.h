// Scheme "Qualcomm MSM6100 EFS style": the EFS regions with the padding left
// unmapped; a socket whose device FS start block is bad is rejected.
#pragma once
#include "partition/EfsRegionScheme.h"

class BBMgr_QualcommEFS : public EfsRegionScheme {
public:
    using EfsRegionScheme::EfsRegionScheme;
    ~BBMgr_QualcommEFS() override;

protected:
    const char* Unit() const override;
    bool SocketRejected(int dut, std::string& line) const override;
};
