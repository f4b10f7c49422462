// Partition tables as job settings for the multi-partition scheme tests:
// every slot's Start, End and Length named "<prefix><n> Start" and so on,
// with free slots at all ones.
#pragma once
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "sim/host/SimHost.h"

namespace testsupport {

struct PartitionSlot {
    u32 slot;  // 0-based
    u32 start, end, length;
};

struct PartitionNaming {
    std::string prefix = "QMP Partition ";
    u32 firstNumber = 1;
    u32 slots = 16;
    std::string Name(u32 slot, const char* field) const {
        return prefix + std::to_string(slot + firstNumber) + " " + field;
    }
};

// Sets every slot of naming: the given ones as given, the others free.
inline void SetPartitions(sim::SimHost& host, const std::vector<PartitionSlot>& used, const PartitionNaming& naming = {}) {
    for (u32 k = 0; k < naming.slots; ++k) {
        PartitionSlot s{k, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
        for (const PartitionSlot& u : used)
            if (u.slot == k) s = u;
        host.SetSetting(naming.Name(k, "Start"), s.start);
        host.SetSetting(naming.Name(k, "End"), s.end);
        host.SetSetting(naming.Name(k, "Length"), s.length);
    }
}

// Blocks first to last, inclusive.
inline std::vector<u32> BlockRange(u32 first, u32 last) {
    std::vector<u32> v;
    for (u32 b = first; b <= last; ++b) v.push_back(b);
    return v;
}

// The blocks of each inclusive range, one range after the other.
inline std::vector<u32> BlockRanges(std::initializer_list<std::pair<u32, u32>> ranges) {
    std::vector<u32> v;
    for (const auto& [first, last] : ranges)
        for (u32 b = first; b <= last; ++b) v.push_back(b);
    return v;
}

// The blocks of the host's program list (list 1) that are not selected.
inline std::vector<u32> ProgramListDeselected(const sim::SimHost& host, u32 blocks) {
    std::vector<u32> out;
    for (u32 b = 0; b < blocks; ++b)
        if (!host.Selected(SECTOR_LIST_PROGRAM, b)) out.push_back(b);
    return out;
}

}  // namespace testsupport
