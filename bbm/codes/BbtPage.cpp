#include "codes/BbtPage.h"

#include <cstring>

namespace {
constexpr unsigned Shift(u32 block) { return 2 * (block & 3u); }
}  // namespace

void ParseBlockNum(u32 block, u32& byteIndex, u32& byteValue) {
    byteIndex = block >> 2;
    byteValue = 0xFFu & ~(3u << Shift(block));
}

void BbtPage::Clear(u8* table, u32 blocks) { std::memset(table, 0xFF, TableBytes(blocks)); }

void BbtPage::SetBlock(u8* table, u32 block, BlockState state) {
    u8& byte = table[block >> 2];
    byte = u8((byte & ~(3u << Shift(block))) | (u32(state) << Shift(block)));
}

void BbtPage::MarkBad(u8* table, u32 block) {
    u32 index, value;
    ParseBlockNum(block, index, value);
    table[index] &= u8(value);
}

BbtPage::BlockState BbtPage::StateOf(const u8* table, u32 block) {
    return BlockState((table[block >> 2] >> Shift(block)) & 3u);
}

void BbtPage::PutPattern(u8* at, bool mirror, bool withVersion) {
    std::memcpy(at, mirror ? kMirrorPattern : kMainPattern, kPatternBytes);
    if (withVersion) at[kPatternBytes] = kVersion;
}
