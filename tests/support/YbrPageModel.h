// A model of the pages of the YBR NAND Training scheme for tests: the
// fields written over the image page, on its pair-swapped form on a 16-bit
// bus, then the parities of the eight 256-byte chunks of main bytes
// 0..2047 into the spare groups of their 512-byte sectors.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "MtkCodeModel.h"

namespace ybrmodel {

using Bytes = std::vector<std::uint8_t>;

// P1 low, P1 high, P0 low, P0 high of a 256-byte chunk, not inverted.
inline std::array<std::uint8_t, 4> ChunkCode(const std::uint8_t* chunk) {
    const testsupport::AddressParities m = testsupport::ModelAddressParities(chunk, 256, 11);
    return {std::uint8_t(m.odd), std::uint8_t(m.odd >> 8), std::uint8_t(m.even), std::uint8_t(m.even >> 8)};
}

// The built page from the image page, fields at offset at.
inline Bytes ModelPage(const std::uint8_t* image, std::uint32_t pageBytes, std::uint32_t mainBytes, bool swap,
                       std::uint32_t at, const Bytes& fields) {
    Bytes p(image, image + pageBytes);
    const auto pairs = [&] {
        if (swap)
            for (std::uint32_t k = 0; k + 1 < pageBytes; k += 2) std::swap(p[k], p[k + 1]);
    };
    pairs();
    std::copy(fields.begin(), fields.end(), p.begin() + at);
    for (std::uint32_t j = 0; j < 8; ++j) {
        const auto c = ChunkCode(&p[256 * j]);
        std::copy(c.begin(), c.end(), p.begin() + mainBytes + 16 * (j / 2) + (j % 2 ? 12 : 8));
    }
    pairs();
    return p;
}

}  // namespace ybrmodel
