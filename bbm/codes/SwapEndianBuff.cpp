/*
 * Swaps neighbouring bytes in place; a second call restores the buffer.
 */
#include "codes/SwapEndianBuff.h"

#include <utility>

void SwapEndianBuff(u8* buffer, unsigned long length) {
    for (unsigned long k = 0; k + 1 < length; k += 2) std::swap(buffer[k], buffer[k + 1]);
}
