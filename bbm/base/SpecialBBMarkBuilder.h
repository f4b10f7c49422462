// Building a scheme's SpecialBBMarkTable: one code per spare-area bus word
// in read order, ended by BBMK_END. The length, the marked entries and their
// code are parameters; no entry is ever written at or past the end code.
#pragma once
#include <initializer_list>

#include "BadBlockMgr.h"

// The AND code of a mark on this bus: the low byte on an 8-bit bus, the whole
// word on a 16-bit bus; any other width stops with 553.
u16 MarkAndCode(FlashProgAPI* api, const char* file, u32 devWidth);

// A table of entries codes from the host heap; no memory: 553 naming it.
u16* AllocMarkTable(FlashProgAPI* api, const char* file, u32 entries);

// The entries a table marks, at most four.
struct MarkEntries {
    u32 at[4] = {};
    u32 count = 0;
    MarkEntries(std::initializer_list<u32> list) {
        for (u32 e : list) Add(e);
    }
    void Add(u32 e) {
        if (count < 4) at[count++] = e;
    }
};

// Stops with 553 when a mark lies at or past endAt or endAt past the table.
void CheckMarkRoom(FlashProgAPI* api, const char* file, u32 entries, u32 endAt, const MarkEntries& marks);
// Every entry BBMK_SKIP but the end code at endAt and code at each mark,
// after CheckMarkRoom.
void LayMarkTable(FlashProgAPI* api, const char* file, u16* table, u32 entries, u32 endAt, const MarkEntries& marks,
                  u16 code);

// A fixed table of entries codes from the host heap: the end code at endAt,
// the AND code of the bus at each mark; another width stops with 553 before
// the table is taken.
u16* BuildFixedMarkTable(FlashProgAPI* api, const char* file, u32 entries, u32 endAt, const MarkEntries& marks,
                         u32 devWidth);
// The 9-entry table that compares spare words 0 and 5, its end code at entry 6.
u16* BuildWords0And5MarkTable(FlashProgAPI* api, const char* file, u32 devWidth);

// The mark table of the settings "Special BB Mark Valid", "Bad Block Marker
// Offset" and "Bad Block Mark Masks" (each optional, 0 when absent), of
// entries codes with the end code last: spare word 0 always marked, word 5
// too on 512-byte main areas, the offset when Valid; on a 16-bit bus Masks 1
// compares the low bytes of the marked words, 2 the high bytes. An offset at
// or past the end code stops with 553, as does a table without room for its
// marks; both before the table is taken.
u16* BuildSettingsMarkTable(FlashProgAPI* api, const char* file, u32 entries, u32 devWidth, u32 mainWords);
