#include "codes/CalcCRC.h"

#include <array>

namespace {
constexpr u16 kPoly = 0x8005;
constexpr u16 kStart = 0x4F4E;

constexpr std::array<u16, 256> MakeTable() {
    std::array<u16, 256> t{};
    for (u32 v = 0; v < 256; ++v) {
        u16 crc = u16(v << 8);
        for (int b = 0; b < 8; ++b) crc = u16((crc & 0x8000) ? (crc << 1) ^ kPoly : crc << 1);
        t[v] = crc;
    }
    return t;
}
constexpr std::array<u16, 256> kTable = MakeTable();
}  // namespace

u16 CalcCRC(const u8* data, u32 length) {
    u16 crc = kStart;
    for (u32 i = 0; i < length; ++i) crc = u16((crc << 8) ^ kTable[(crc >> 8) ^ data[i]]);
    return crc;
}
