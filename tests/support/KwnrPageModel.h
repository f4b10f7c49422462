// A model of the bad block list page and the status page of scheme 0xed,
// built from their layout with the bitwise CRC and the bit-serial BCH of
// the code models, for the scheme's bench and job tests.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "CodeModels.h"

namespace kwnrmodel {

using Page = std::vector<std::uint8_t>;

inline void PutBe16(Page& p, std::size_t at, std::uint32_t v) {
    p[at] = std::uint8_t(v >> 8);
    p[at + 1] = std::uint8_t(v);
}
inline void PutLe16(Page& p, std::size_t at, std::uint32_t v) {
    p[at] = std::uint8_t(v);
    p[at + 1] = std::uint8_t(v >> 8);
}
// The checks of main bytes 512k to 512k + 511 at spare 4 + 14k, k = 0 to 3.
inline void PutChecks(Page& p, std::uint32_t mainBytes) {
    for (std::uint32_t k = 0; k < 4; ++k) {
        const auto c = codemodel::Bch13T8Checks(p.data() + 512 * k, 512);
        std::copy(c.begin(), c.end(), p.begin() + mainBytes + 4 + 14 * k);
    }
}

// BA DD B1 0C, the count and the blocks high byte first, the CRC low byte first.
inline Page ListPage(std::uint32_t pageBytes, std::uint32_t mainBytes, const std::vector<std::uint32_t>& list) {
    Page p(pageBytes, 0xFF);
    const std::uint8_t magic[] = {0xBA, 0xDD, 0xB1, 0x0C};
    std::copy(std::begin(magic), std::end(magic), p.begin());
    PutBe16(p, 4, std::uint32_t(list.size()));
    for (std::size_t j = 0; j < list.size(); ++j) PutBe16(p, 6 + 2 * j, list[j]);
    const std::size_t n = 6 + 2 * list.size();
    PutLe16(p, n, codemodel::Crc16Bitwise(p.data(), n));
    PutChecks(p, mainBytes);
    return p;
}

// "STAT", the count, 00 01 00 01, zeros at 10-15 and 1266-1269, the CRC of
// bytes 0-2019 at 2020.
inline Page StatusPage(std::uint32_t pageBytes, std::uint32_t mainBytes, std::uint32_t count) {
    Page p(pageBytes, 0xFF);
    const std::uint8_t head[] = {'S', 'T', 'A', 'T', 0, 0, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    std::copy(std::begin(head), std::end(head), p.begin());
    PutBe16(p, 4, count);
    std::fill(p.begin() + 1266, p.begin() + 1270, 0x00);
    PutLe16(p, 2020, codemodel::Crc16Bitwise(p.data(), 2020));
    PutChecks(p, mainBytes);
    return p;
}

}  // namespace kwnrmodel
