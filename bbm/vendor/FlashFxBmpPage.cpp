#include "vendor/FlashFxBmpPage.h"

#include <cstring>

#include "byte_order.h"
#include "codes/SwapEndianBuff.h"

namespace flashfx {

namespace {

constexpr u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
constexpr u32 kFirstBlockSizeCode = 15;  // 32 KB
constexpr u32 kLastBlockSizeCode = 21;   // 2 MB

template <class T>
void InsertParity(T& value, u8 sense, int pos, FlashProgAPI* api, const char* file) {
    if (pos < 0 || pos >= int(8 * sizeof(T))) {
        api->ErrorThrow(ERR_RUNTIME, __LINE__, file, "parity bit location invalid");
        return;
    }
    const T odd = WithOddParity(value, unsigned(pos));
    // Even parity is the odd result with the bit flipped.
    value = sense == 1 ? odd : T(odd ^ T(T(1) << pos));
}

}  // namespace

void InsertParityBit(u16& value, u8 sense, int pos, FlashProgAPI* api, const char* file) {
    InsertParity(value, sense, pos, api, file);
}

void InsertParityBit(u32& value, u8 sense, int pos, FlashProgAPI* api, const char* file) {
    InsertParity(value, sense, pos, api, file);
}

u32 BlockSizeCode(u32 main_bytes, u32 pages_per_blk) {
    const u32 block_bytes = main_bytes * pages_per_blk;
    for (u32 code = kFirstBlockSizeCode; code <= kLastBlockSizeCode; ++code)
        if (block_bytes == (1u << code)) return code;
    return block_bytes;
}

u16 PageSizeField(u32 main_bytes) { return main_bytes <= 512 ? 512 : 2048; }

BmpFields StandardFields(u32 dev_blocks, u32 reserve, u32 main_bytes, u32 pages_per_blk) {
    return {dev_blocks - reserve, BlockSizeCode(main_bytes, pages_per_blk), u16(reserve)};
}

bool BuildBmpPage(u8* page, const BmpGeometry& geometry, const BmpFields& fields, const u32* map, u32 copy) {
    std::memset(page, 0xFF, geometry.main_bytes + geometry.spare_bytes);
    if (geometry.main_bytes < kHeaderBytes) return false;

    // Built in the 8-bit form (little-endian fields), turned afterwards.
    const u32 first_reserved = WithOddParity(fields.first_reserved, 31);
    const u16 block_size = u16(WithOddParity(fields.block_size, 15));
    const u16 reserve = WithOddParity(fields.reserve, 15);
    std::memcpy(page, kSignature, sizeof kSignature);
    store_le32(page + 8, first_reserved);
    store_le16(page + 12, block_size);
    store_le16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
    store_le32(page + 16, first_reserved);
    store_le16(page + 20, block_size);
    store_le16(page + 22, PageSizeField(geometry.main_bytes));
    store_le16(page + 26, reserve);
    store_le16(page + 28, reserve);
    const u32 entries = MapEntries(geometry.main_bytes);
    for (u32 k = 0; k < entries; ++k) store_le32(page + kHeaderBytes + 4 * k, map[k]);

    if (geometry.word_size != 1) SwapEndianBuff(page, geometry.main_bytes);
    return true;
}

}  // namespace flashfx
