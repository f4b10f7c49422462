// The two spare-area layouts of the MTK platform's generated pages, written
// in place into a page buffer (main area, then spare area). Spare bytes a
// layout does not name keep their value; every multi-byte value is
// little-endian.
//
// Layout 1: 512-byte codes (GetECCVal) in 4-byte slots; the normal form ends
// with a 16-bit sum of the spare halfwords, the pattern form carries a u32
// value instead. Layout 2: per 16-byte section s, the 256-byte codes of main
// bytes 512s.. in spare bytes 16s+8..16s+13 and, in the pattern form, the
// 8-byte code of spare bytes 16s..16s+7 in 16s+14..16s+15.
#pragma once
#include "AlgTypes.h"

struct MtkPageGeometry {
    u32 main_bytes;
    u32 spare_bytes;
    // Four 512-byte sections of codes instead of one.
    bool large_page;
    // Sections of the pattern form on a large page.
    u32 large_pattern_sections = 2;
};

// A large page has a main area of exactly 2048 bus words.
MtkPageGeometry MtkBusPageGeometry(u32 main_words, u32 spare_words, u32 word_bytes);

// Whether the page holds the layout (1 or 2) in both forms: a main area as
// long as the codes cover and a spare area reaching past the last byte
// written.
bool MtkSpareLayoutFits(const MtkPageGeometry& page, int layout);

// Each writes nothing and answers false when the page does not hold its form.
bool SetSpareAreaValues(const MtkPageGeometry& page, const unsigned char* main, unsigned char* spare, bool pattern,
                        int value);
bool SetSpareAreaValues_Ver2(const MtkPageGeometry& page, const unsigned char* main, unsigned char* spare,
                             bool pattern, int value);
