/*
 * Sector checks and single-byte table rows come from one shared encoder, built on first use, so
 * both have the same form.
 */
#include "codes/bch_compute_checks.h"

#include "codes/BchEncoder.h"

namespace {
constexpr BchMessageForm kMessage{BchByteOrder::InOrder, BchBitOrder::MsbFirst, false};
constexpr BchParityForm kParity{kBchChecksBytes, false, false, false, BchBitOrder::MsbFirst, false};
}  // namespace

const BchEncoder& initialize_BCH() {
    static const BchEncoder code(Gf13T8Generator(), kMessage, kParity);
    return code;
}

void bch_compute_checks(const u8* data, u8* checks) { initialize_BCH().Encode(data, kBchChecksDataBytes, checks); }

std::array<u8, kBchChecksBytes> bch_checks::_encode_LUT_data(u8 v) {
    // The checks of the one-byte message v are v(x) * x^104 mod g(x).
    std::array<u8, kBchChecksBytes> row;
    // For v = 1 the row is x^104 mod g(x), the same bytes as _bgenpoly_data.
    initialize_BCH().Encode(&v, 1, row.data());
    return row;
}
