#include "codes/Mx31SpareEcc.h"

#include <array>

#include "byte_order.h"
#include "codes/HammingParities.h"

namespace {
constexpr u32 kCode24 = 0xFFFFFF;
constexpr u16 kCode10 = 0x3FF;

constexpr std::array<u8, 256> kParityCodes = [] {
    std::array<u8, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned code = 0, all = 0;
        for (unsigned b = 0; b < 8; ++b) {
            const unsigned bit = (v >> b) & 1u;
            all ^= bit;
            for (unsigned k = 0; k < 3; ++k) code ^= bit << (2 * k + ((b >> k) & 1u));
        }
        t[v] = u8(code | all << 6);
    }
    return t;
}();
}  // namespace

u8 parity_code(u8 byte) { return kParityCodes[byte]; }

u32 make_ecc_512byte(const u8* data) {
    const u32 s = HammingSectorParities(data);
    const u32 code = ((s >> 2) & 0xFFFF) | ((s >> 18) & 0x3F) << 16 | (s & 0x3) << 22;
    return code ^ kCode24;
}

u32 make_ecc_256word(const u16* words) {
    u8 bytes[kMx31DataBytes];
    for (u32 m = 0; m < kMx31DataBytes / 2; ++m) store_le16(bytes + 2 * m, words[m]);
    return make_ecc_512byte(bytes);
}

u16 make_ecc_3byte(const u8* bytes) {
    const u32 p0 = parity_code(bytes[0]) >> 6, p1 = parity_code(bytes[1]) >> 6, p2 = parity_code(bytes[2]) >> 6;
    const u32 columns = parity_code(u8(bytes[0] ^ bytes[1] ^ bytes[2])) & 0x3F;
    // Byte indexes 0, 1, 2: LP0 = {0, 2}, LP1 = {1}, LP2 = {0, 1}, LP3 = {2}.
    const u32 code = (p0 ^ p1) | p2 << 1 | columns << 2 | (p0 ^ p2) << 8 | p1 << 9;
    return u16(code ^ kCode10);
}

void Mx31DataCodePut(u8* sector) {
    const u32 code = make_ecc_512byte(sector);
    sector[kMx31DataCodeAt] = u8(code);
    sector[kMx31DataCodeAt + 1] = u8(code >> 8);
    sector[kMx31DataCodeAt + 2] = u8(code >> 16);
}

void Mx31SpareEcc(u8* sector) {
    Mx31DataCodePut(sector);
    store_le16(sector + kMx31SpareCodeAt, make_ecc_3byte(sector + kMx31DataBytes));
}
