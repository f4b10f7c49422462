#include "SpecialBBMarkBuilder.h"

#include <cstdio>

namespace {
constexpr u32 kSecondMarkWord = 5;
constexpr u32 kSmallMainBytes = 512;
}  // namespace

u16 MarkAndCode(FlashProgAPI* api, const char* file, u32 devWidth) {
    if (devWidth == 8) return BBMK_AND_LOW;
    if (devWidth == 16) return BBMK_AND_WORD;
    api->ErrorThrow(ERR_RUNTIME, __LINE__, file, "device data width specified niether 16 nor 8!?");
    return BBMK_AND_WORD;
}

u16* AllocMarkTable(FlashProgAPI* api, const char* file, u32 entries) {
    void* p = api->MemAlloc(2 * entries);
    if (!p) api->ErrorThrow(ERR_RUNTIME, __LINE__, file, "Not enough memory for the bad block mark table");
    return static_cast<u16*>(p);
}

void CheckMarkRoom(FlashProgAPI* api, const char* file, u32 entries, u32 endAt, const MarkEntries& marks) {
    for (u32 k = 0; k < marks.count; ++k) {
        if (endAt < entries && marks.at[k] < endAt) continue;
        char msg[96];
        std::snprintf(msg, sizeof msg, "Bad block mark table of %u entries has no room for entry %u", entries,
                      marks.at[k]);
        api->ErrorThrow(ERR_RUNTIME, __LINE__, file, msg);
        return;
    }
}

void LayMarkTable(FlashProgAPI* api, const char* file, u16* table, u32 entries, u32 endAt, const MarkEntries& marks,
                  u16 code) {
    CheckMarkRoom(api, file, entries, endAt, marks);
    for (u32 k = 0; k < entries; ++k) table[k] = BBMK_SKIP;
    table[endAt] = BBMK_END;
    for (u32 k = 0; k < marks.count; ++k) table[marks.at[k]] = code;
}

u16* BuildFixedMarkTable(FlashProgAPI* api, const char* file, u32 entries, u32 endAt, const MarkEntries& marks,
                         u32 devWidth) {
    const u16 code = MarkAndCode(api, file, devWidth);
    CheckMarkRoom(api, file, entries, endAt, marks);
    u16* table = AllocMarkTable(api, file, entries);
    if (table) LayMarkTable(api, file, table, entries, endAt, marks, code);
    return table;
}

u16* BuildWords0And5MarkTable(FlashProgAPI* api, const char* file, u32 devWidth) {
    return BuildFixedMarkTable(api, file, 9, 6, {0, kSecondMarkWord}, devWidth);
}

u16* BuildSettingsMarkTable(FlashProgAPI* api, const char* file, u32 entries, u32 devWidth, u32 mainWords) {
    u32 valid = 0, offset = 0, masks = 0;
    api->SFValueGet("Special BB Mark Valid", &valid);
    api->SFValueGet("Bad Block Marker Offset", &offset);
    api->SFValueGet("Bad Block Mark Masks", &masks);

    u16 code = MarkAndCode(api, file, devWidth);
    const u32 end = entries ? entries - 1 : 0;
    if (valid && (entries == 0 || offset >= end)) {
        char msg[112];
        std::snprintf(msg, sizeof msg, "Bad Block Marker Offset %u is outside the bad block mark table of %u entries",
                      offset, entries);
        api->ErrorThrow(ERR_RUNTIME, __LINE__, file, msg);
        return nullptr;
    }
    MarkEntries marks{0};
    if (mainWords * (devWidth / 8) == kSmallMainBytes) marks.Add(kSecondMarkWord);
    if (valid) marks.Add(offset);
    // Only a 16-bit bus chooses the byte of the marked words.
    if (valid && devWidth == 16 && masks == 1) code = BBMK_AND_LOW;
    if (valid && devWidth == 16 && masks == 2) code = BBMK_AND_HIGH;
    CheckMarkRoom(api, file, entries, end, marks);
    u16* table = AllocMarkTable(api, file, entries);
    if (table) LayMarkTable(api, file, table, entries, end, marks, code);
    return table;
}
