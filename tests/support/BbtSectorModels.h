// Independent models of the flash bad block table pages that carry the
// GF(2^9) Reed-Solomon sector code, for tests: each page built straight in
// the layout the flash holds.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "RsEcc9Model.h"

namespace codemodel {

// Two bits per block from byte 0, cleared for each bad block.
inline void ClearBadEntries(std::vector<std::uint8_t>& page, const std::vector<std::uint32_t>& bad) {
    for (std::uint32_t b : bad) page[b / 4] &= std::uint8_t(~(3u << (2 * (b % 4))));
}

// The code of a sector's bytes 0-518 into its bytes 519-527.
inline void PutSectorCode(std::uint8_t* sector) {
    const auto ecc = RsEcc9Model(sector);
    std::copy(ecc.begin(), ecc.end(), sector + 519);
}

// Multiple Partition Uboot's table page (kind 1 "Bbt0", 2 "1tbB"): sector s
// = 512 bytes of entries, then (sector 0) the pattern, 01, FF, FF or (the
// others) seven 0xFF, then its code; 0xFF after the last whole sector.
inline std::vector<std::uint8_t> UbootTablePage(std::uint32_t mainBytes, std::uint32_t spareBytes, int kind,
                                                const std::vector<std::uint32_t>& bad) {
    const std::uint32_t sectors = std::min(mainBytes / 512, spareBytes / 16);
    std::vector<std::uint8_t> entries(mainBytes, 0xFF);
    ClearBadEntries(entries, bad);
    std::vector<std::uint8_t> page(mainBytes + spareBytes, 0xFF);
    for (std::uint32_t s = 0; s < sectors; ++s) {
        std::uint8_t* sector = page.data() + 528 * s;
        std::copy_n(entries.data() + 512 * s, 512, sector);
        if (s == 0) {
            std::copy_n(kind == 1 ? "Bbt0" : "1tbB", 4, sector + 512);
            sector[516] = 0x01;
        }
        PutSectorCode(sector);
    }
    return page;
}

// Multi-Partition w NFC an BBT's table page: 512 bytes of entries, the
// header of the bus ("Bbt0" 01 FF FF, or 62 42 30 74 FF 01 FF on 16 bits),
// the code, then 0xFF to the end of the page.
inline std::vector<std::uint8_t> LinBbtTablePage(std::uint32_t pageBytes, std::uint32_t width,
                                                 const std::vector<std::uint32_t>& bad) {
    std::vector<std::uint8_t> page(pageBytes, 0xFF);
    ClearBadEntries(page, bad);
    const std::vector<std::uint8_t> header = width == 8 ? std::vector<std::uint8_t>{'B', 'b', 't', '0', 0x01, 0xFF, 0xFF}
                                                        : std::vector<std::uint8_t>{0x62, 0x42, 0x30, 0x74, 0xFF, 0x01, 0xFF};
    std::copy(header.begin(), header.end(), page.begin() + 512);
    PutSectorCode(page.data());
    return page;
}

}  // namespace codemodel
