// Exchanging the two bytes of every 16-bit pair of a buffer: the byte order
// that schemes writing little-endian words over a 16-bit bus need, since the
// engine sends buffer bytes 2k and 2k + 1 as the high and low byte of bus
// word k.
#pragma once
#include "AlgTypes.h"

// Exchanges bytes 2k and 2k + 1 of every whole pair below length (an odd
// last byte stays where it is: nothing past the buffer is touched).
void SwapEndianBuff(u8* buffer, unsigned long length);
