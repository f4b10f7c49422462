// The division runs in the logarithm domain of the field's own tables: per
// data byte one log look-up of the feedback and eight power look-ups.
#include "codes/RsEcc10.h"

namespace {
constexpr u32 kParity = 8;

// Coefficients of g as logarithms; kNoTerm where the coefficient is 0.
constexpr u32 kNoTerm = ~0u;
}  // namespace

RsEcc10::RsEcc10() {
    const BinaryGaloisField field(m_field);
    m_gen[0] = 1;
    for (u32 i = 1; i <= kParity; ++i) {
        m_gen[i] = 1;
        const u32 root = field.AlphaFromIndex(int(i));
        for (u32 m = i - 1; m >= 1; --m)
            m_gen[m] = m_gen[m] != 0 ? m_gen[m - 1] ^ field.Multiply(root, m_gen[m]) : m_gen[m - 1];
        m_gen[0] = field.AlphaFromIndex(int(i * (i + 1) / 2));
    }
}

void RsEcc10::Encode(const u8* main, u8 ecc[kRsEcc10Bytes]) const {
    const u32 period = m_field.Elements() - 1;
    u32 gen_log[kParity];
    for (u32 k = 0; k < kParity; ++k) gen_log[k] = m_gen[k] != 0 ? m_field.Log(m_gen[k]) : kNoTerm;

    // p[k] is the coefficient of x^k; byte 0 is the highest power.
    u32 p[kParity] = {};
    for (u32 j = 0; j < kRsEcc10DataBytes; ++j) {
        const u32 feedback = main[j] ^ p[kParity - 1];
        for (u32 k = kParity - 1; k > 0; --k) p[k] = p[k - 1];
        p[0] = 0;
        if (feedback == 0) continue;
        const u32 log = m_field.Log(feedback);
        for (u32 k = 0; k < kParity; ++k) {
            if (gen_log[k] == kNoTerm) continue;
            u32 sum = log + gen_log[k];
            if (sum >= period) sum -= period;
            p[k] ^= m_field.Power(sum);
        }
    }
    // P0 first, each symbol bit 0 first: four symbols fill five bytes.
    u32 acc = 0;
    int bits = 0;
    u32 out = 0;
    for (u32 k = 0; k < kParity; ++k) {
        acc |= p[k] << bits;
        for (bits += 10; bits >= 8; bits -= 8, acc >>= 8) ecc[out++] = u8(acc);
    }
}
