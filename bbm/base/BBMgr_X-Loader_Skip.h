// Scheme "X-Loader Skip": Generic Multiple Partition under its own ID.
#pragma once
#include "BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
};
