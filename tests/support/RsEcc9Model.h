// A slow, plain model of the GF(2^9) Reed-Solomon table-sector code for
// tests: its own field, the covered bytes cut into symbols and divided by
// long division, the remainder packed and inverted as the sector stores it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "CodeModels.h"

namespace codemodel {

inline const Field& RsEcc9Field() {
    static const Field f(9, 0x211);
    return f;
}

// The 462 symbols of the 519 covered bytes, inverted, bit 0 of byte 0 first.
inline std::vector<std::uint32_t> RsEcc9Symbols(const std::uint8_t* covered) {
    std::vector<std::uint32_t> symbols(462, 0);
    for (std::uint32_t bit = 0; bit < 8 * 519; ++bit)
        if ((~covered[bit / 8] >> (bit % 8)) & 1) symbols[bit / 9] |= 1u << (bit % 9);
    return symbols;
}

// Parity p0..p7 (p_k the coefficient of x^k), by long division.
inline std::vector<std::uint32_t> RsEcc9ParityModel(const std::uint8_t* covered) {
    return RsRemainder(RsEcc9Field(), RsEcc9Symbols(covered), RsGenerator(RsEcc9Field(), 8));
}

// The 9 stored bytes: p7 first, each symbol bit 0 first, inverted.
inline std::array<std::uint8_t, 9> RsEcc9Model(const std::uint8_t* covered) {
    const std::vector<std::uint32_t> p = RsEcc9ParityModel(covered);
    std::array<std::uint8_t, 9> e{};
    for (std::uint32_t bit = 0; bit < 72; ++bit)
        if ((p[7 - bit / 9] >> (bit % 9)) & 1) e[bit / 8] |= std::uint8_t(1u << (bit % 8));
    for (auto& b : e) b ^= 0xFF;
    return e;
}

}  // namespace codemodel
