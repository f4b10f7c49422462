// A bit-by-bit model of the 3-byte Hamming code of a 512-byte sector, for
// tests: every line and column parity straight from its definition.
#pragma once
#include <array>
#include <cstdint>

namespace testsupport {

struct SectorParities {
    int lp[18] = {};  // LP(2k): bytes whose address has bit k = 0; LP(2k+1): bit k = 1
    int cp[6] = {};   // CP(2k): bits whose position has bit k = 0; CP(2k+1): bit k = 1
};

// Of count bytes whose indexes take lineBits address bits (9 for a sector;
// the line parities above 2 * lineBits stay 0).
inline SectorParities ModelParities(const std::uint8_t* bytes, int count, int lineBits) {
    SectorParities m;
    for (int a = 0; a < count; ++a)
        for (int p = 0; p < 8; ++p) {
            const int bit = (bytes[a] >> p) & 1;
            for (int k = 0; k < lineBits; ++k) m.lp[2 * k + ((a >> k) & 1)] ^= bit;
            for (int k = 0; k < 3; ++k) m.cp[2 * k + ((p >> k) & 1)] ^= bit;
        }
    return m;
}
inline SectorParities ModelParities(const std::uint8_t* sector) { return ModelParities(sector, 512, 9); }

// The bits given most significant first, packed into a byte.
inline std::uint8_t PackBits(std::initializer_list<int> msb_first) {
    std::uint8_t v = 0;
    for (int b : msb_first) v = std::uint8_t(v << 1 | b);
    return v;
}

// The EccGen3 layout: LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16.
inline std::array<std::uint8_t, 3> ModelEccGen3(const SectorParities& m) {
    const int* l = m.lp;
    const int* c = m.cp;
    return {PackBits({l[7], l[6], l[5], l[4], l[3], l[2], l[1], l[0]}),
            PackBits({l[15], l[14], l[13], l[12], l[11], l[10], l[9], l[8]}),
            PackBits({c[5], c[4], c[3], c[2], c[1], c[0], l[17], l[16]})};
}
// The same from a sector, inverted on request.
inline std::array<std::uint8_t, 3> ModelEccGen3(const std::uint8_t* sector, bool invert) {
    std::array<std::uint8_t, 3> code = ModelEccGen3(ModelParities(sector));
    if (invert)
        for (auto& b : code) b = std::uint8_t(~b);
    return code;
}

// make_ecc_512's layout: EccGen3's with byte 0 as LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1.
inline std::array<std::uint8_t, 3> ModelMakeEcc512(const SectorParities& m) {
    std::array<std::uint8_t, 3> code = ModelEccGen3(m);
    const int* l = m.lp;
    code[0] = PackBits({l[7], l[6], l[5], l[4], l[2], l[3], l[0], l[1]});
    return code;
}
inline std::array<std::uint8_t, 3> ModelMakeEcc512(const std::uint8_t* sector) {
    return ModelMakeEcc512(ModelParities(sector));
}

// The 4-byte XSR code: the inverted EccGen3 layout, then 0xF0 for an even
// sector, 0xA0 for an odd one.
inline std::array<std::uint8_t, 4> ModelXsrCode4(const std::uint8_t* sector) {
    const std::array<std::uint8_t, 3> c = ModelEccGen3(sector, true);
    int total = 0;
    for (int a = 0; a < 512; ++a)
        for (int p = 0; p < 8; ++p) total ^= (sector[a] >> p) & 1;
    return {c[0], c[1], c[2], PackBits({1, !total, 1, !total, 0, 0, 0, 0})};
}
// The 3-byte XSR code of a bus of wordSize bytes, every bit inverted.
inline std::array<std::uint8_t, 3> ModelXsrCode3(const std::uint8_t* sector, int wordSize) {
    const SectorParities m = ModelParities(sector);
    const int* l = m.lp;
    const int* c = m.cp;
    std::array<std::uint8_t, 3> v =
        wordSize == 2 ? std::array<std::uint8_t, 3>{PackBits({l[13], l[12], l[11], l[10], l[9], l[8], l[7], l[6]}),
                                                    PackBits({c[3], c[2], c[1], c[0], l[17], l[16], l[15], l[14]}),
                                                    PackBits({l[5], l[4], l[3], l[2], l[1], l[0], c[5], c[4]})}
                      : std::array<std::uint8_t, 3>{PackBits({l[11], l[10], l[9], l[8], l[7], l[6], l[5], l[4]}),
                                                    PackBits({c[1], c[0], l[17], l[16], l[15], l[14], l[13], l[12]}),
                                                    PackBits({l[3], l[2], l[1], l[0], c[5], c[4], c[3], c[2]})};
    for (auto& b : v) b = std::uint8_t(~b);
    return v;
}

// The MX31 controller's 24-bit code of 512 data bytes, straight from its
// definition: LP2..LP17, CP0..CP5, LP0, LP1, every parity inverted.
inline std::uint32_t ModelMx31Code24(const std::uint8_t* data) {
    const SectorParities m = ModelParities(data, 512, 9);
    std::uint32_t v = 0;
    for (int k = 0; k < 16; ++k) v |= std::uint32_t(!m.lp[2 + k]) << k;
    for (int k = 0; k < 6; ++k) v |= std::uint32_t(!m.cp[k]) << (16 + k);
    return v | std::uint32_t(!m.lp[0]) << 22 | std::uint32_t(!m.lp[1]) << 23;
}
// Its 10-bit code of 3 spare bytes: LP2, LP3, CP0..CP5, LP0, LP1, inverted.
inline std::uint32_t ModelMx31Code10(const std::uint8_t* bytes) {
    const SectorParities m = ModelParities(bytes, 3, 2);
    std::uint32_t v = std::uint32_t(!m.lp[2]) | std::uint32_t(!m.lp[3]) << 1;
    for (int k = 0; k < 6; ++k) v |= std::uint32_t(!m.cp[k]) << (2 + k);
    return v | std::uint32_t(!m.lp[0]) << 8 | std::uint32_t(!m.lp[1]) << 9;
}

}  // namespace testsupport
