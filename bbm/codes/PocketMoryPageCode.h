// The 7-byte cyclic code that guards each 512-byte piece of the PocketMory
// file system's own pages: the remainder of m(x) * x^53 by a degree-53
// generator (x + 1 times a factor of x^8191 + 1), byte 0 and bit 7 first,
// nothing inverted, stored left-aligned (the last byte's low three bits 0).
#pragma once
#include "AlgTypes.h"

class BchEncoder;

constexpr u32 kPocketMoryCodeBytes = 7;

// The encoder's configuration.
const BchEncoder& PocketMoryPageCode();
// The code of length data bytes into result (7 bytes).
void enc_reg(u32 length, const u8* data, u8* result);
// M(t): the seven bytes the register takes in for the byte t (the code of
// the one-byte message t).
void enc_mult(u8 t, u8* out);
