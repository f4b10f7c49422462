// Bit-by-bit models of the MTK page codes, for tests: the parities of the bit
// addresses straight from their definition, packed as each code packs them.
#pragma once
#include <array>
#include <cstdint>

namespace testsupport {

// Bit k of even: XOR of the data bits whose address 8i + j has bit k clear;
// of odd: those with bit k set; for k = 0 .. addressBits - 1.
struct AddressParities {
    std::uint32_t even = 0;
    std::uint32_t odd = 0;
};
inline AddressParities ModelAddressParities(const std::uint8_t* bytes, int count, int addressBits) {
    AddressParities m;
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 8; ++j) {
            const std::uint32_t bit = (bytes[i] >> j) & 1u;
            const int a = 8 * i + j;
            for (int k = 0; k < addressBits; ++k) {
                if ((a >> k) & 1)
                    m.odd ^= bit << k;
                else
                    m.even ^= bit << k;
            }
        }
    return m;
}

inline std::array<std::uint8_t, 4> ModelGetECCVal(const std::uint8_t* data) {
    const AddressParities m = ModelAddressParities(data, 512, 12);
    return {std::uint8_t(m.even & 0xFF), std::uint8_t(m.even >> 8), std::uint8_t(m.odd & 0xFF),
            std::uint8_t(m.odd >> 8)};
}

inline std::array<std::uint8_t, 3> ModelEcc256(const std::uint8_t* data) {
    const AddressParities m = ModelAddressParities(data, 256, 11);
    const std::uint32_t e = ~m.even & 0x7FF, o = ~m.odd & 0x7FF;
    const std::uint32_t v = e << 12 | o;
    return {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// Address bit 6 of an 8-byte block is clear in every address.
inline std::array<std::uint8_t, 2> ModelEcc8(const std::uint8_t* data) {
    const AddressParities m = ModelAddressParities(data, 8, 7);
    return {std::uint8_t(~m.even & 0x7F), std::uint8_t(~m.odd & 0x7F)};
}

}  // namespace testsupport
