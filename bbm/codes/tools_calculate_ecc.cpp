#include "codes/tools_calculate_ecc.h"

#include <array>

namespace {

constexpr std::array<u8, 256> kByteParity = [] {
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u32 p = 0;
        for (u32 b = v; b; b >>= 1) p ^= b & 1u;
        t[v] = u8(p);
    }
    return t;
}();

// Column parities of the XOR of all bytes: CP(2k+1) over the bit positions
// with bit k set, CP(2k) over the others.
constexpr std::array<u8, 256> kColumnParity = [] {
    constexpr u8 kOddPositions[3] = {0xAA, 0xCC, 0xF0};
    std::array<u8, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u32 cp = 0;
        for (u32 k = 0; k < 3; ++k) {
            cp |= u32(kByteParity[v & u8(~kOddPositions[k])]) << (2 * k);
            cp |= u32(kByteParity[v & kOddPositions[k]]) << (2 * k + 1);
        }
        t[v] = u8(cp);
    }
    return t;
}();

}  // namespace

u32 tools_calculate_ecc(const u8* data, u32 len) {
    // The parity of the bytes whose index has bit k set is bit k of the XOR
    // of the indices of the odd-parity bytes; the other half follows from the
    // parity of all bytes.
    u32 odd_indices = 0, all_parity = 0;
    u8 column = 0;
    for (u32 i = 0; i < len; ++i) {
        const u32 p = kByteParity[data[i]];
        odd_indices ^= p ? i : 0;
        all_parity ^= p;
        column ^= data[i];
    }
    u32 line = 0;
    for (u32 k = 0; (1u << k) < len; ++k) {
        const u32 high = (odd_indices >> k) & 1u;
        line |= (all_parity ^ high) << (2 * k);
        line |= high << (2 * k + 1);
    }
    return u32(kColumnParity[column]) << 16 | line;
}
