#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "codes/BchEncoder.h"
#include "codes/ECC_Skip_iMX51_8BYTE.h"

namespace {
using Bytes = std::vector<u8>;
using Bits = std::vector<int>;

constexpr const char* kT4Digits = "11010101011000011101010111000010000011000100101000101";
constexpr const char* kT8Digits =
    "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011111101010001";

Bits Coefficients(std::string_view digits) {
    Bits g;
    for (char c : digits) g.push_back(c == '1');
    return g;
}

// The shift register: for each message bit d, f = d XOR the top bit, shift
// up, XOR g's low coefficients in when f is 1. Answers r[k] = coeff of x^k.
Bits SerialRemainder(const Bits& g, const Bits& message) {
    const size_t d = g.size() - 1;
    Bits r(d, 0);
    for (int bit : message) {
        const int f = bit ^ r[d - 1];
        for (size_t k = d - 1; k > 0; --k) r[k] = r[k - 1];
        r[0] = 0;
        if (f)
            for (size_t k = 0; k < d; ++k) r[k] ^= g[k];
    }
    return r;
}

// Message bits, highest power first, as a form says they enter.
Bits MessageBits(const Bytes& data, const BchMessageForm& form) {
    Bytes order;
    for (size_t i = 0; i < data.size(); ++i) {
        const bool paired = form.bytes == BchByteOrder::SwappedPairs && (i ^ 1) < data.size();
        order.push_back(paired ? data[i ^ 1] : data[i]);
    }
    Bits bits;
    for (u8 b : order)
        for (int j = 0; j < 8; ++j) {
            const int pos = form.bits == BchBitOrder::MsbFirst ? 7 - j : j;
            bits.push_back(((b >> pos) & 1) ^ int(form.inverted));
        }
    return bits;
}

// The parity field from its bit-string definition.
Bytes ParityField(const Bits& r, const BchParityForm& form) {
    const size_t d = r.size();
    Bits s;
    for (size_t n = 0; n < d; ++n) s.push_back(r[form.lowestFirst ? n : d - 1 - n] ^ int(form.inverted));
    while (s.size() < form.bytes * 8) s.push_back(form.fillerOnes);
    Bytes out(form.bytes, 0);
    for (size_t n = 0; n < s.size(); ++n) {
        const int bit = form.bits == BchBitOrder::MsbFirst ? 7 - int(n % 8) : int(n % 8);
        out[n / 8] |= u8(s[n] << bit);
    }
    if (form.swappedPairs)
        for (size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

Bytes Encode(const BchEncoder& code, const Bytes& data) {
    Bytes parity(code.ParityBytes());
    code.Encode(data.data(), data.size(), parity.data());
    return parity;
}

Bytes RandomBytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b) x = u8(rng());
    return b;
}

Bytes Filled(size_t n, u8 v) { return Bytes(n, v); }
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Bytes kTail{0x01, 0xFF, 0xFF, 0xFF};
Bytes Pattern(const char* p) { return Bytes(p, p + 4); }

// GF(2^13) over x^13 + x^4 + x^3 + x + 1, for root checks.
struct Field13 {
    std::vector<int> exp, log;
    Field13() : exp(2 * 8191), log(8192) {
        int v = 1;
        for (int i = 0; i < 8191; ++i) {
            exp[i] = exp[i + 8191] = v;
            log[v] = i;
            v <<= 1;
            if (v & 0x2000) v ^= 0x201B;
        }
    }
    int Mul(int a, int b) const { return a && b ? exp[log[a] + log[b]] : 0; }
    // p(alpha^i) for coefficients listed highest power first.
    int Eval(const Bits& highFirst, int i) const {
        int acc = 0;
        const int x = exp[i % 8191];
        for (int c : highFirst) acc = Mul(acc, x) ^ c;
        return acc;
    }
};

Bits Reversed(Bits b) { return Bits(b.rbegin(), b.rend()); }

// The 8-byte code exactly as the boot ROM's definition gives it: 16-bit
// little-endian words, bits 15..0, inverted; q(12+k) = NOT r_k, q11..q0 = 1;
// byte 2w holds the low half of output word w.
Bytes IMX51Model(const Bytes& data) {
    Bits message;
    for (size_t j = 0; j < data.size() / 2; ++j) {
        const unsigned word = data[2 * j] | (data[2 * j + 1] << 8);
        for (int b = 15; b >= 0; --b) message.push_back(int((word >> b) & 1) ^ 1);
    }
    const Bits r = SerialRemainder(Coefficients(kT4Digits), message);
    std::array<int, 64> q{};
    for (int k = 0; k < 52; ++k) q[12 + k] = r[k] ^ 1;
    for (int k = 0; k < 12; ++k) q[k] = 1;
    Bytes out(8);
    for (int w = 0; w < 4; ++w) {
        unsigned word = 0;
        for (int b = 0; b < 16; ++b) word |= unsigned(q[48 - 16 * w + b]) << b;
        out[2 * w] = u8(word);
        out[2 * w + 1] = u8(word >> 8);
    }
    return out;
}

TEST(IMX51SectorCode, TablePageVectors) {
    const Bytes erased = Filled(512, 0xFF);
    Bytes bad05 = erased;
    bad05[0] = 0xFC;
    bad05[1] = 0xF3;
    struct Case {
        const char* what;
        Bytes sector;
        Bytes ecc;
    } cases[] = {
        {"erased sector", Filled(520, 0xFF), Filled(8, 0xFF)},
        {"main, no bad block", Concat(Concat(erased, Pattern("Bbt0")), kTail),
         {0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F}},
        {"mirror, no bad block", Concat(Concat(erased, Pattern("1tbB")), kTail),
         {0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}},
        {"main, blocks 0 and 5 bad", Concat(Concat(bad05, Pattern("Bbt0")), kTail),
         {0x52, 0xAE, 0x66, 0x6B, 0xE9, 0x69, 0xFF, 0xAF}},
        {"mirror, blocks 0 and 5 bad", Concat(Concat(bad05, Pattern("1tbB")), kTail),
         {0x24, 0x9D, 0x80, 0x4C, 0x15, 0x5C, 0xFF, 0x6F}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.sector.size(), kIMX51SectorBytes) << c.what;
        Bytes ecc(8, 0);
        ECC_Skip_iMX51_8BYTE(c.sector.data(), ecc.data());
        EXPECT_EQ(ecc, c.ecc) << c.what;
        EXPECT_EQ(IMX51Model(c.sector), c.ecc) << c.what;
    }
}

TEST(IMX51SectorCode, RandomSectorsMatchTheShiftRegister) {
    std::mt19937 rng(15);
    for (int n = 0; n < 40; ++n) {
        const Bytes sector = RandomBytes(rng, kIMX51SectorBytes);
        Bytes ecc(8, 0);
        ECC_Skip_iMX51_8BYTE(sector.data(), ecc.data());
        ASSERT_EQ(ecc, IMX51Model(sector)) << "sector " << n;
    }
}

TEST(BchGenerator, DigitsAndValueAgree) {
    const BchGenerator fromDigits = BchGenerator::FromDigits(kT4Digits);
    const BchGenerator fromValue = BchGenerator::FromValue(0x14523043AB86ABull);
    ASSERT_EQ(fromDigits.Degree(), 52u);
    ASSERT_EQ(fromValue.Degree(), 52u);
    for (unsigned k = 0; k <= 52; ++k) EXPECT_EQ(fromDigits.Coefficient(k), fromValue.Coefficient(k)) << k;
    EXPECT_EQ(BchGenerator::FromDigits(kT8Digits).Degree(), 104u);
}

// Both generators vanish at alpha^1 .. alpha^2t, and so does every code word.
TEST(BchGenerator, RootsInGF8192) {
    const Field13 f;
    struct Case {
        const char* digits;
        int roots;
    } cases[] = {{kT4Digits, 8}, {kT8Digits, 16}};
    std::mt19937 rng(3);
    for (const auto& c : cases) {
        const Bits g = Coefficients(c.digits);
        for (int i = 1; i <= c.roots; ++i) EXPECT_EQ(f.Eval(Reversed(g), i), 0) << c.digits << " alpha^" << i;

        const BchEncoder code(BchGenerator::FromDigits(c.digits), {}, {u32(g.size() - 1 + 7) / 8});
        const Bytes data = RandomBytes(rng, 512);
        Bits word = MessageBits(data, {});
        const Bytes parity = Encode(code, data);
        for (size_t k = 0; k + 1 < g.size(); ++k) word.push_back((parity[k / 8] >> (7 - k % 8)) & 1);
        for (int i = 1; i <= c.roots; ++i) EXPECT_EQ(f.Eval(word, i), 0) << c.digits << " code word at alpha^" << i;
    }
}

// Vectors of the other sector codes built on this encoder: each is one
// message and parity form.
TEST(BchEncoder, OtherCodesVectors) {
    auto t8FromBytes = [] {
        // Coefficients x^103 .. x^0 packed high bit first; x^104 implicit.
        const u8 low[13] = {0x15, 0xF9, 0x14, 0xE0, 0x7B, 0x0C, 0x13, 0x87, 0x41, 0xC5, 0xC4, 0xFB, 0x23};
        std::string digits(105, '0');
        for (int k = 0; k < 104; ++k) digits[k] = (low[(103 - k) / 8] >> (7 - (103 - k) % 8)) & 1 ? '1' : '0';
        digits[104] = '1';
        return BchGenerator::FromDigits(digits);
    };
    const BchGenerator t8 = BchGenerator::FromDigits(kT8Digits);
    const BchMessageForm swappedInverted{BchByteOrder::SwappedPairs, BchBitOrder::MsbFirst, true};
    struct Case {
        const char* what;
        BchGenerator g;
        BchMessageForm message;
        BchParityForm parity;
        Bytes data;
        Bytes expected;
    } cases[] = {
        {"14-byte, 524 x FF", t8, swappedInverted, {14, true, true, false, BchBitOrder::MsbFirst, true},
         Filled(524, 0xFF), Filled(14, 0xFF)},
        {"14-byte, 524 x 00", t8, swappedInverted, {14, true, true, false, BchBitOrder::MsbFirst, true},
         Filled(524, 0x00),
         {0x34, 0xC6, 0x10, 0xDA, 0x92, 0x29, 0xEC, 0x4C, 0x8F, 0xFE, 0xA0, 0xEC, 0xFF, 0x1D}},
        {"13-byte in order, 512 x FF", t8FromBytes(), {}, {13}, Filled(512, 0xFF),
         {0x10, 0xAE, 0xD1, 0xF6, 0x12, 0x6C, 0x65, 0x3D, 0x68, 0x86, 0x1A, 0xDB, 0x4A}},
        {"13-byte in order, 512 x 00", t8, {}, {13}, Filled(512, 0x00), Filled(13, 0x00)},
        {"7-byte left-aligned, one byte 01", BchGenerator::FromValue(0x3CF650C4FC8BFDull), {}, {7}, {0x01},
         {0xE7, 0xB2, 0x86, 0x27, 0xE4, 0x5F, 0xE8}},
        {"52-bit low bit first, byte 0 = 01", BchGenerator::FromValue(0x14523043AB86ABull),
         {BchByteOrder::InOrder, BchBitOrder::LsbFirst, false}, {7, false, false, false, BchBitOrder::LsbFirst},
         Concat(Bytes{0x01}, Filled(519, 0)), {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F, 0x0E}},
    };
    for (const auto& c : cases) {
        const BchEncoder code(c.g, c.message, c.parity);
        EXPECT_EQ(Encode(code, c.data), c.expected) << c.what;
    }

    // 515 bytes taken 1, 0, 3, 2, ..., 511, 510, then 514, 513, 512, each
    // low bit first; byte i bit j of the parity is x^(8i+j).
    const BchEncoder code(t8, {BchByteOrder::SwappedPairs, BchBitOrder::LsbFirst, false},
                          {13, false, false, true, BchBitOrder::LsbFirst});
    const Bytes ones = Filled(515, 0xFF);
    BchDivision division(code);
    division.Feed(ones.data(), 512);
    const u8 tail[3] = {ones[514], ones[513], ones[512]};
    division.Feed(tail, 3, BchByteOrder::InOrder);
    Bytes parity(13);
    division.Parity(parity.data());
    EXPECT_EQ(parity, (Bytes{0xC5, 0x27, 0xB4, 0xB1, 0xFF, 0xF9, 0xD5, 0xAA, 0x7B, 0xF6, 0xF9, 0x83, 0x43}));
}

// Every form, on generators of one, two and four register words, against the
// bit-serial model; lengths that leave bytes outside the four-byte steps.
TEST(BchEncoder, EveryFormMatchesTheShiftRegister) {
    std::mt19937 rng(2026);
    std::string wide(201, '0');
    for (auto& c : wide) c = rng() & 1 ? '1' : '0';
    wide.front() = wide.back() = '1';
    const std::string generators[] = {kT4Digits, "1" + std::string(31, '0') + "1" /* degree 32 */, kT8Digits, wide};
    for (const auto& digits : generators) {
        const Bits g = Coefficients(digits);
        const u32 minBytes = u32(g.size() - 1 + 7) / 8;
        for (int form = 0; form < 64; ++form) {
            const BchMessageForm message{form & 1 ? BchByteOrder::SwappedPairs : BchByteOrder::InOrder,
                                         form & 2 ? BchBitOrder::LsbFirst : BchBitOrder::MsbFirst, bool(form & 4)};
            const BchParityForm parity{minBytes + u32(form >> 5), bool(form & 8), bool(form & 16), bool(form & 32),
                                       form & 2 ? BchBitOrder::MsbFirst : BchBitOrder::LsbFirst, bool(form & 1)};
            const BchEncoder code(BchGenerator::FromDigits(digits), message, parity);
            for (size_t length : {size_t(0), size_t(1), size_t(7), size_t(520), size_t(515)}) {
                const Bytes data = RandomBytes(rng, length);
                const Bytes expected = ParityField(SerialRemainder(g, MessageBits(data, message)), parity);
                ASSERT_EQ(Encode(code, data), expected)
                    << "degree " << g.size() - 1 << " form " << form << " length " << length;
            }
        }
    }
}

// Pieces fed one after another divide as the whole message does.
TEST(BchEncoder, DivisionInPieces) {
    std::mt19937 rng(9);
    const BchEncoder& code = IMX51SectorCode();
    const Bytes sector = RandomBytes(rng, kIMX51SectorBytes);
    for (size_t cut : {size_t(2), size_t(6), size_t(512), size_t(518)}) {
        BchDivision division(code);
        division.Feed(sector.data(), cut);
        division.Feed(sector.data() + cut, sector.size() - cut);
        Bytes parity(8);
        division.Parity(parity.data());
        EXPECT_EQ(parity, IMX51Model(sector)) << "cut at " << cut;
    }
}
}  // namespace
