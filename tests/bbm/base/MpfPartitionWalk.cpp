// The partition walk of the multi-partition map: single blocks, pairs and a
// converted numbering, on plain lists.
#include <gtest/gtest.h>

#include <vector>

#include "base/MpfPartitionMap.h"

namespace {
constexpr u32 kDevBlocks = 256;

struct Walked {
    std::vector<u32> map = std::vector<u32>(kDevBlocks, kNoBlock);
    bool dataPastEnd = false;
};

Walked Walk(const std::vector<u32>& list, u32 start, u32 end, u32 length, PairRange pairs = {}) {
    Walked w;
    w.dataPastEnd = WalkPartition(list, u32(list.size()), start, end, start, w.map.data(), kDevBlocks,
                                  [](u64 p) { return p; }, pairs, length);
    return w;
}

std::vector<u32> Entries(const Walked& w, u32 first, u32 last) {
    return std::vector<u32>(w.map.begin() + first, w.map.begin() + last + 1);
}

struct PairCase {
    const char* name;
    std::vector<u32> list;
    PairRange pairs;
    u32 end, length;
    std::vector<u32> expected;  // entries from logical 96
    bool dataPastEnd;
};

TEST(MpfPartitionWalk, PairsFollowThePhysicalCursorAndPassListedPairsWhole) {
    const std::vector<PairCase> cases = {
        {"one listed block of a pair", {97, 101, 102}, {100, 103}, 120, 10,
         {96, 98, 99, 100, 103, 104, 105, 106, 107}, false},
        {"two pairs passed", {100, 101, 110}, {100, 119}, 130, 20,
         {96, 97, 98, 99, 102, 103, 104, 105, 106, 107, 108, 109, 112, 113}, false},
        {"pairs push data past End within the count", {100, 103}, {100, 103}, 107, 10,
         {96, 97, 98, 99, 104, 105, 106, 107, 108, 109, 110, 111}, true},
        {"range not inside the partition walks singly", {100, 103}, {100, 109}, 107, 10,
         {96, 97, 98, 99, 101, 102, 104, 105, 106, 107, 108, 109}, false},
        {"no pairs", {100}, {}, 107, 12, {96, 97, 98, 99, 101, 102, 103, 104, 105, 106, 107, 108}, true},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Walked w = Walk(c.list, 96, c.end, c.length, c.pairs);
        EXPECT_EQ(Entries(w, 96, 96 + u32(c.expected.size()) - 1), c.expected);
        EXPECT_EQ(w.dataPastEnd, c.dataPastEnd);
    }
}

TEST(MpfPartitionWalk, DataBelowTheNextStartMustStayBelowIt) {
    struct Case {
        const char* name;
        std::vector<u32> list;
        u32 length;
        u64 nextStart;
        bool outside;
    };
    // Partition [96, 127]; the next partition's data from nextStart.
    const Case cases[] = {
        {"no bad block, data up to the next Start", {}, 8, 104, false},
        {"a bad block pushes the last data block onto it", {98}, 8, 104, true},
        {"a bad block in the room left below it", {98}, 7, 104, false},
        {"data logical blocks from the next Start on are the next partition's walk", {}, 12, 104, false},
        {"no next partition", {98, 99, 100}, 20, kNoNextPartition, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u32> map(kDevBlocks, kNoBlock);
        EXPECT_EQ(WalkPartition(c.list, u32(c.list.size()), 96, 127, 96, map.data(), kDevBlocks,
                                [](u64 p) { return p; }, {}, c.length, c.nextStart),
                  c.outside);
    }
}

TEST(MpfPartitionWalk, ConvertedPositionsPastTheDeviceGetNoBlock) {
    std::vector<u32> map(kDevBlocks, kNoBlock);
    const std::vector<u32> list = {2};
    WalkPartition(list, 1, 0, 3, 0, map.data(), kDevBlocks, [](u64 p) { return p ^ 0xFE; });
    EXPECT_EQ(Entries({map, false}, 0, 3), (std::vector<u32>{0xFE, 0xFF, 0xFD, 0xFA}));
    WalkPartition(list, 1, 0, 3, 0, map.data(), kDevBlocks, [](u64 p) { return p + 254; });
    EXPECT_EQ(Entries({map, false}, 0, 3), (std::vector<u32>{254, 255, kNoBlock, kNoBlock}));
}

}  // namespace
