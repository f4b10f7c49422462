// The block map page (BMP page) that the FlashFX translation layer reads at
// start-up to find its reserved blocks, and the parity rule of its numeric
// fields. Shared by the FlashFX Pro 3.0 family of schemes.
#pragma once
#include "AlgTypes.h"
#include "ProgAPI.h"

namespace flashfx {

// Map entry values. Entry k describes physical block N - 1 - k.
inline constexpr u32 kMapFree = 0xFFFFFFFFu;         // good reserved block, unused
inline constexpr u32 kMapBmpBlock = 0x7FFFFFFFu;     // holds a BMP copy
inline constexpr u32 kMapReservedBad = 0x7FFFFFFEu;  // bad block inside the reserve
inline constexpr u32 MapReplacement(u32 user_blk) { return 0x80000000u | user_blk; }
inline constexpr u32 MapIndex(u32 dev_blocks, u32 blk) { return dev_blocks - 1 - blk; }

inline constexpr u32 kHeaderBytes = 32;
// Map entries a page of main_bytes holds (none when the header does not fit).
inline constexpr u32 MapEntries(u32 main_bytes) {
    return main_bytes < kHeaderBytes ? 0 : (main_bytes - kHeaderBytes) / 4;
}

// value with bit pos set or cleared so that the whole value has an odd
// number of ones (pos must lie inside T).
template <class T>
constexpr T WithOddParity(T value, unsigned pos) {
    const T bit = T(T(1) << pos);
    T rest = T(value & T(~bit));
    unsigned ones = 0;
    for (T v = rest; v != 0; v = T(v & T(v - 1))) ++ones;
    return (ones & 1u) ? rest : T(rest | bit);
}

// Clears bit pos of value and sets it again when the other bits hold an even
// number of ones and sense is 1 (odd parity), or an odd number and sense is
// anything else (even parity). A position outside the value raises 553
// "parity bit location invalid" naming file.
void InsertParityBit(u16& value, u8 sense, int pos, FlashProgAPI* api, const char* file);
void InsertParityBit(u32& value, u8 sense, int pos, FlashProgAPI* api, const char* file);

// Block size code: the main-area bytes of one block as a power of two 15..21
// (32 KB to 2 MB), or the byte count itself otherwise.
u32 BlockSizeCode(u32 main_bytes, u32 pages_per_blk);
// Page size field: 512 up to a 512-byte main area, else 2048.
u16 PageSizeField(u32 main_bytes);

// The numeric header fields before their parity bits are inserted.
struct BmpFields {
    u32 first_reserved;  // offsets 8 and 16, parity at bit 31
    u32 block_size;      // offsets 12 and 20: worked on as 32 bits, parity at bit 15
    u16 reserve;         // offsets 26 and 28, parity at bit 15
};
// The usual fields: reserve R at the end of dev_blocks, block size code.
BmpFields StandardFields(u32 dev_blocks, u32 reserve, u32 main_bytes, u32 pages_per_blk);

// Geometry of the page buffer: main area then spare area.
struct BmpGeometry {
    u32 main_bytes;
    u32 spare_bytes;
    u32 word_size;  // 1: 8-bit bus form; anything else: 16-bit bus form
};

// Builds BMP copy (0 or 1) into page (main + spare bytes): header, the
// MapEntries(main_bytes) entries of map, 0xFF elsewhere. On a 16-bit bus
// every byte pair stands exchanged against the 8-bit form. A main area
// without room for the header leaves the page all 0xFF and answers false.
bool BuildBmpPage(u8* page, const BmpGeometry& geometry, const BmpFields& fields, const u32* map, u32 copy);

}  // namespace flashfx
