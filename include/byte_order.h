// Explicit byte-order access to multi-byte words held in byte arrays.
// The target is big-endian: every word "in memory" is stored big-endian.
#pragma once
#include <cstdint>

// Builds and splits words by shifting single bytes, so the result depends neither on the host's
// byte order nor on the alignment of p. Nothing checks a length: the caller must provide as many
// bytes as the word is wide. The 64-bit forms combine two 32-bit ones, and the pointer forms rest
// on those.
inline std::uint16_t load_be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t load_be32(const std::uint8_t* p) {
    // Widening before the shift keeps a top byte of 0x80 or more out of a signed int's sign bit.
    // Bytes 12 34 56 78 give 0x12345678.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
inline std::uint64_t load_be64(const std::uint8_t* p) {
    return (std::uint64_t{load_be32(p)} << 32) | load_be32(p + 4);
}
inline void store_be16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void store_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline void store_be64(std::uint8_t* p, std::uint64_t v) {
    store_be32(p, static_cast<std::uint32_t>(v >> 32));
    store_be32(p + 4, static_cast<std::uint32_t>(v));
}
inline std::uint16_t load_le16(const std::uint8_t* p) {
    // The low byte comes first: bytes 34 12 give 0x1234.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
inline void store_le16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void store_le32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A pointer in a byte buffer (a signal's payload): 64-bit big-endian here.
inline constexpr std::uint32_t kPtrBytes = 8;
// Writes kPtrBytes bytes whatever the host's pointer size; a 32-bit address gets four leading zero
// bytes.
inline void store_be_ptr(std::uint8_t* p, const void* v) {
    store_be64(p, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)));
}
inline void* load_be_ptr(const std::uint8_t* p) {
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(load_be64(p)));
}
