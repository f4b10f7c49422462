/*
 * Both entry points hand their bytes to one encoder, built on the first call and shared
 * afterwards, so enc_mult's register values follow the same bit order and parity form as enc_reg's
 * codes.
 */
#include "codes/PocketMoryPageCode.h"

#include "codes/BchEncoder.h"

namespace {
// Bit k is the coefficient of x^k.
constexpr u64 kGenerator = 0x3CF650C4FC8BFDull;
constexpr BchMessageForm kMessage{BchByteOrder::InOrder, BchBitOrder::MsbFirst, false};
constexpr BchParityForm kParity{kPocketMoryCodeBytes, false, false, false, BchBitOrder::MsbFirst, false};
}  // namespace

const BchEncoder& PocketMoryPageCode() {
    static const BchEncoder code(BchGenerator::FromValue(kGenerator), kMessage, kParity);
    return code;
}

void enc_reg(u32 length, const u8* data, u8* result) { PocketMoryPageCode().Encode(data, length, result); }

void enc_mult(u8 t, u8* out) { PocketMoryPageCode().Encode(&t, 1, out); }
