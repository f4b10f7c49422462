#include "codes/BinaryGaloisField.h"

namespace {
constexpr u32 kPrimitive[17] = {0,     0,     0x7,   0xB,   0x13,   0x25,   0x43,   0x89,  0x11D,
                                0x211, 0x409, 0x805, 0x1053, 0x201B, 0x4443, 0x8003, 0x1100B};

int OrderOf(u64 v) {
    int order = 0;
    while (v >>= 1) ++order;
    return order;
}
}  // namespace

u32 BinaryGaloisField::PrimitivePolynomial(u32 degree) { return degree < 17 ? kPrimitive[degree] : 0; }

BinaryGaloisField::BinaryGaloisField(Degree degree)
    : m_polynomial(PrimitivePolynomial(degree.value)), m_generator(2), m_elements(1u << degree.value),
      m_element{}, m_power{}, m_log{} {
    for (u32 i = 0; i < m_elements; ++i) m_element[i] = u16(i);
    m_power[0] = 1;
    m_log[0] = 1;
    for (u32 i = 1; i < m_elements; ++i) {
        m_power[i] = u16(Multiply(m_power[i - 1], m_generator));
        m_log[m_power[i]] = u16(i);
    }
}

u32 BinaryGaloisField::Multiply(u32 a, u32 b) const {
    u64 product = 0;
    for (u32 bits = a & 0xFFFF, shift = 0; bits != 0; bits >>= 1, ++shift)
        if (bits & 1) product ^= u64{b} << shift;
    const int degree = Order(m_polynomial);
    for (int top = OrderOf(product); top >= degree; top = OrderOf(product))
        product ^= u64{m_polynomial} << (top - degree);
    return u32(product);
}

u32 BinaryGaloisField::AlphaFromIndex(int index) const {
    const int period = int(m_elements - 1);
    const int i = index % period;
    return m_power[i < 0 ? i + period : i];
}

int BinaryGaloisField::Order(u32 v) { return OrderOf(v); }
