#include "codes/NAND_m_Ecc1Calculate.h"

#include <array>

namespace {
constexpr std::array<u8, 256> MakeParity() {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned p = 0;
        for (unsigned b = 0; b < 8; ++b) p ^= (v >> b) & 1u;
        t[v] = u8(p);
    }
    return t;
}
constexpr std::array<u8, 256> kParity = MakeParity();
}  // namespace

u16 NAND_m_Ecc1Calculate(const u8* data) {
    // Column parities are parities of the XOR of all bytes; each line parity
    // bit i is the XOR, over bytes of odd parity, of their index bit i.
    unsigned all = 0, line = 0;
    for (unsigned k = 0; k < kEcc1Bytes; ++k) {
        all ^= data[k];
        line ^= k & (0u - kParity[data[k]]);
    }
    const unsigned low = kParity[all & 0xAA] | kParity[all & 0xCC] << 1 | kParity[all & 0xF0] << 2 | line << 3 |
                         kParity[all & 0x55] << 12 | kParity[all & 0x33] << 13;
    // Bit 15: parity of bits 1 to 10 and 13.
    const unsigned check = kParity[(low >> 1) & 0xFF] ^ ((low >> 9) & 1u) ^ ((low >> 10) & 1u) ^ ((low >> 13) & 1u);
    return u16(low | check << 15);
}
