// Bit-by-bit models of the Monahans and Dorvanel sector codes, for tests:
// every parity straight from its definition.
#pragma once
#include <array>
#include <cstdint>

#include "HammingModel.h"

namespace codemodel {

// The 6-byte Monahans code: 256 words (low byte first for word size 1),
// even and odd bit streams, 22 parities each, interleaved into 48 bits.
inline std::array<std::uint8_t, 6> Monahans6(const std::uint8_t* sector, int wordSize) {
    std::uint64_t v = 0;
    for (int stream = 0; stream < 2; ++stream) {
        int cp[6] = {}, lp[8] = {}, lpn[8] = {};
        for (int j = 0; j < 256; ++j) {
            const int word = wordSize == 1 ? sector[2 * j] | sector[2 * j + 1] << 8
                                           : sector[2 * j] << 8 | sector[2 * j + 1];
            for (int q = 0; q < 8; ++q) {
                const int bit = (word >> (2 * q + stream)) & 1;
                for (int k = 0; k < 3; ++k) cp[2 * k + ((q >> k) & 1)] ^= bit;
                for (int k = 0; k < 8; ++k) ((j >> k) & 1 ? lp : lpn)[k] ^= bit;
            }
        }
        int m[22];
        m[0] = cp[0], m[1] = cp[2], m[2] = cp[4];
        m[11] = cp[1], m[12] = cp[3], m[13] = cp[5];
        for (int k = 0; k < 8; ++k) m[3 + k] = lpn[k], m[14 + k] = lp[k];
        for (int i = 0; i < 22; ++i) v |= std::uint64_t(m[i]) << (2 * i + stream);
    }
    std::array<std::uint8_t, 6> c{};
    for (int b = 0; b < 6; ++b) c[b] = std::uint8_t(v >> (8 * b));
    return c;
}

// Compute256 of 256 bytes, complemented: LPk with index bit k set, LPk' clear.
inline std::array<std::uint8_t, 3> Compute256(const std::uint8_t* d) {
    const testsupport::SectorParities m = testsupport::ModelParities(d, 256, 8);
    const int* l = m.lp;  // l[2k] = LPk', l[2k+1] = LPk
    const int* c = m.cp;
    using testsupport::PackBits;
    return {std::uint8_t(~PackBits({l[15], l[14], l[13], l[12], l[11], l[10], l[9], l[8]})),
            std::uint8_t(~PackBits({l[7], l[6], l[5], l[4], l[3], l[2], l[1], l[0]})),
            std::uint8_t(~PackBits({c[5], c[4], c[3], c[2], c[1], c[0], 0, 0}))};
}

// The AtmelECC code: each half with its byte pairs exchanged.
inline std::array<std::uint8_t, 6> Atmel6(const std::uint8_t* sector) {
    std::array<std::uint8_t, 6> out{};
    for (int h = 0; h < 2; ++h) {
        std::uint8_t half[256];
        for (int i = 0; i < 256; ++i) half[i] = sector[256 * h + (i ^ 1)];
        const auto c = Compute256(half);
        for (int b = 0; b < 3; ++b) out[3 * h + b] = c[b];
    }
    return out;
}

struct DorvanelCode {
    std::uint32_t ecc;
    std::uint8_t crc;
};
// E from the byte parities, K the low byte of the reflected CRC-16 0x1021
// started at 0xFFFF, one bit per step.
inline DorvanelCode Dorvanel(const std::uint8_t* d) {
    std::uint16_t reg = 0xFFFF;
    for (int i = 0; i < 512; ++i)
        for (int b = 0; b < 8; ++b) {
            const bool feedback = ((reg ^ (d[i] >> b)) & 1) != 0;
            reg = std::uint16_t(reg >> 1);
            if (feedback) reg ^= 0x8408;
        }
    const testsupport::SectorParities m = testsupport::ModelParities(d);
    std::uint32_t e = std::uint32_t(m.cp[1] | m.cp[3] << 1 | m.cp[5] << 2) |
                      std::uint32_t(m.cp[0] | m.cp[2] << 1 | m.cp[4] << 2) << 16;
    for (int k = 0; k < 9; ++k) e |= std::uint32_t(m.lp[2 * k + 1]) << (3 + k) | std::uint32_t(m.lp[2 * k]) << (19 + k);
    return {e, std::uint8_t(reg)};
}

}  // namespace codemodel
