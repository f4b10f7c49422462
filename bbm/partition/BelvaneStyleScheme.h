// The Belvane multiple partition layouts: the Qualcomm Multiple Partition
// table, list walk and maps with a mark table of 64 entries whatever the page
// geometry, marked by the mark settings. Schemes of this layout derive from it
// and add their traces (it prints none) and page answers.
#pragma once
#include "base/QmpPartitionScheme.h"

constexpr u32 kBelvaneMarkEntries = 64;

class BelvaneStyleScheme : public QmpPartitionScheme {
public:
    using QmpPartitionScheme::QmpPartitionScheme;
    void Initialize() override;
};
