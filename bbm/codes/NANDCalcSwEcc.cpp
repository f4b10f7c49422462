#include "codes/NANDCalcSwEcc.h"

namespace {
constexpr u32 Parity(u32 v) {
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}
}  // namespace

u32 NANDCalcSwEcc(const u8* data, u32 count) {
    // Every term is a XOR over the bytes: the XOR of all bytes gives the
    // column parities, the XOR of the odd-weight bytes' indexes the rest.
    u32 column = 0, index = 0, odd = 0;
    for (u32 i = 0; i < count; ++i) {
        column ^= data[i];
        if (Parity(data[i])) {
            index ^= i & 0x1FF;
            odd ^= 1;
        }
    }
    const u32 complemented = index ^ (odd ? 0x1FFu : 0u);
    const u32 e0 = Parity(column & 0xAA) | Parity(column & 0xCC) << 1 | Parity(column & 0xF0) << 2 | (index & 0x1F) << 3;
    const u32 e1 = ((index >> 5) & 0x0F) | Parity(column & 0x55) << 4 | Parity(column & 0x33) << 5 |
                   Parity(column & 0x0F) << 6 | (complemented & 1u) << 7;
    const u32 e2 = (complemented >> 1) & 0xFF;
    return e2 << 16 | e1 << 8 | e0;
}
