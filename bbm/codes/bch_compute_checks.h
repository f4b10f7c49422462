// The 13 BCH check bytes (t = 8 over GF(2^13)) of a 512-byte sector of the
// bad block list and status pages: m(x) takes the bytes in order, each most
// significant bit first; the checks hold x^103 down to x^0, most significant
// bit first.
#pragma once
#include <array>

#include "AlgTypes.h"
#include "codes/Gf13T8Generator.h"

class BchEncoder;

constexpr u32 kBchChecksDataBytes = 512;  // 4096 data bits
constexpr u32 kBchChecksBytes = 13;       // 104 parity bits

namespace bch_checks {
// g(x)'s coefficients x^103 down to x^0, most significant bit first; x^104 is implicit.
inline constexpr std::array<u8, kBchChecksBytes> _bgenpoly_data = [] {
    std::array<u8, kBchChecksBytes> bytes{};
    for (u32 n = 0; n < 8 * kBchChecksBytes; ++n)
        if (kGf13T8GeneratorDigits[103 - n] == '1') bytes[n / 8] |= u8(0x80 >> (n % 8));
    return bytes;
}();

// Row v of the byte-wise division: v(x) * x^104 mod g(x), in the checks' form.
std::array<u8, kBchChecksBytes> _encode_LUT_data(u8 v);
}  // namespace bch_checks

// The code with its parameters (m = 13, t = 8, 4096 data bits, 104 parity bits), built once.
const BchEncoder& initialize_BCH();
// Checks of 512 data bytes into 13 bytes.
void bch_compute_checks(const u8* data, u8* checks);
