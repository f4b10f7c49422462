#include "BelvaneStyleScheme.h"

void BelvaneStyleScheme::Initialize() {
    NameSlots(QmpPartitionNames());
    InitializeOrderedPartitions(QmpPartitionNames());
    SettingsMarkTableOnce(kBelvaneMarkEntries);
}
