// Generator of the binary BCH code over GF(2^13) (x^13 + x^4 + x^3 + x + 1)
// that corrects 8 bits: the product of the minimal polynomials of alpha,
// alpha^3, ..., alpha^15, of degree 104. Several sector codes divide by it,
// each in its own byte and bit order.
#pragma once
#include <string_view>

class BchGenerator;

// Character j is the coefficient of x^j.
inline constexpr std::string_view kGf13T8GeneratorDigits =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

const BchGenerator& Gf13T8Generator();
