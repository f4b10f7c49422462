#include "QmpPartitionMembers.h"

void QmpPartitionMembers::NameSlots(const PartitionSettingNames& names) {
    for (u32 k = 0; k < kQmpSlots; ++k) {
        m_part_start_name[k] = names.Start(k);
        m_part_end_name[k] = names.End(k);
        m_part_length_name[k] = names.Length(k);
    }
}

void QmpPartitionMembers::Release(FlashProgAPI* api) {
    FreePartitionMaps(api, m_blk_map);
    if (m_special_bbmark) api->MemFree(m_special_bbmark);
    m_special_bbmark = nullptr;
}
