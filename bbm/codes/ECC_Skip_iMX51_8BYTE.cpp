#include "codes/ECC_Skip_iMX51_8BYTE.h"

#include "codes/BchEncoder.h"

namespace {
// Coefficients of x^0 to x^52: the product of the minimal polynomials of
// alpha, alpha^3, alpha^5 and alpha^7 over x^13 + x^4 + x^3 + x + 1.
constexpr const char* kGenerator = "11010101011000011101010111000010000011000100101000101";

// The controller reads the sector as 16-bit little-endian words, high bit
// first, and keeps erased flash (all ones) a valid code word by inverting
// both the message and the parity; the parity's 52 bits are padded with ones
// to four words, stored low byte first.
constexpr BchMessageForm kMessage{BchByteOrder::SwappedPairs, BchBitOrder::MsbFirst, true};
constexpr BchParityForm kParity{kIMX51EccBytes, true, true, false, BchBitOrder::MsbFirst, true};
}  // namespace

const BchEncoder& IMX51SectorCode() {
    static const BchEncoder code(BchGenerator::FromDigits(kGenerator), kMessage, kParity);
    return code;
}

void ECC_Skip_iMX51_8BYTE(const unsigned char* data, unsigned char* ecc) {
    IMX51SectorCode().Encode(data, kIMX51SectorBytes, ecc);
}
