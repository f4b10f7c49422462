#include "codes/MtkSpareLayout.h"

#include <algorithm>

#include "byte_order.h"
#include "codes/MtkPageEcc.h"

namespace {
constexpr u32 kLargePageWords = 2048;
constexpr u32 kCodeBlock = 512;  // main bytes per slot or section
constexpr u32 kSlotBytes = 4;
constexpr u32 kSectionBytes = 16;
constexpr u32 kNoValue = ~0u;

// Layout 1: `slots` codes of main bytes 512s.. at spare byte at + stride x s.
struct Layout1Form {
    u32 slots;
    u32 at;
    u32 stride;
    u32 value_at;
    bool checksum;
};

Layout1Form Layout1Of(const MtkPageGeometry& page, bool pattern) {
    if (pattern)
        return page.large_page ? Layout1Form{page.large_pattern_sections, 8, kSectionBytes, 4, false}
                               : Layout1Form{1, 0, kSlotBytes, 12, false};
    return page.large_page ? Layout1Form{4, 44, kSlotBytes, kNoValue, true} : Layout1Form{1, 8, kSlotBytes, kNoValue, true};
}

bool Layout1Fits(const MtkPageGeometry& page, const Layout1Form& f) {
    u32 end = f.slots ? f.at + f.stride * (f.slots - 1) + kSlotBytes : 0;
    if (f.value_at != kNoValue) end = std::max(end, f.value_at + 4);
    if (f.checksum) end += 2;  // the sum follows every other field
    return page.main_bytes >= kCodeBlock * f.slots && page.spare_bytes >= end;
}

u32 Layout2Sections(const MtkPageGeometry& page, bool pattern) {
    if (!page.large_page) return 1;
    return pattern ? page.large_pattern_sections : 4;
}

bool Layout2Fits(const MtkPageGeometry& page, bool pattern) {
    const u32 sections = Layout2Sections(page, pattern);
    const u32 end = sections ? kSectionBytes * (sections - 1) + (pattern ? 16 : 14) : 0;
    return page.main_bytes >= kCodeBlock * sections && page.spare_bytes >= end;
}

// Sum of the spare halfwords but the last, into the last.
void PutSpareSum(unsigned char* spare, u32 spare_bytes) {
    const u32 halfwords = spare_bytes / 2;
    u16 sum = 0;
    for (u32 h = 0; h + 1 < halfwords; ++h) sum = u16(sum + load_le16(spare + 2 * h));
    store_le16(spare + spare_bytes - 2, sum);
}
}  // namespace

MtkPageGeometry MtkBusPageGeometry(u32 main_words, u32 spare_words, u32 word_bytes) {
    return {main_words * word_bytes, spare_words * word_bytes, main_words == kLargePageWords};
}

bool MtkSpareLayoutFits(const MtkPageGeometry& page, int layout) {
    if (layout == 2) return Layout2Fits(page, false) && Layout2Fits(page, true);
    return Layout1Fits(page, Layout1Of(page, false)) && Layout1Fits(page, Layout1Of(page, true));
}

bool SetSpareAreaValues(const MtkPageGeometry& page, const unsigned char* main, unsigned char* spare, bool pattern,
                        int value) {
    const Layout1Form f = Layout1Of(page, pattern);
    if (!Layout1Fits(page, f)) return false;
    for (u32 s = 0; s < f.slots; ++s) GetECCVal(main + kCodeBlock * s, spare + f.at + f.stride * s);
    if (f.value_at != kNoValue) store_le32(spare + f.value_at, u32(value));
    if (f.checksum) PutSpareSum(spare, page.spare_bytes);
    return true;
}

bool SetSpareAreaValues_Ver2(const MtkPageGeometry& page, const unsigned char* main, unsigned char* spare,
                             bool pattern, int /*value*/) {
    if (!Layout2Fits(page, pattern)) return false;
    const u32 sections = Layout2Sections(page, pattern);
    for (u32 s = 0; s < sections; ++s) {
        unsigned char* section = spare + kSectionBytes * s;
        const unsigned char* block = main + kCodeBlock * s;
        make_ecc_256_ECC2(section + 8, block);
        make_ecc_256_ECC2(section + 11, block + 256);
        if (pattern) make_ecc_8_ECC2(section + 14, section);
    }
    return true;
}
