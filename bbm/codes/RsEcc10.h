// Reed-Solomon code over GF(2^10) (x^10 + x^3 + 1) with 8 parity symbols: the
// 10 ECC bytes of a 528-byte table sector, covering its 512 main bytes only.
// The scheme that writes and checks such sectors holds one object: the code
// parameters, the generator g0..g8 and the field. Encode only.
#pragma once
#include "AlgTypes.h"
#include "codes/BinaryGaloisField.h"

constexpr u32 kRsEcc10DataBytes = 512;
constexpr u32 kRsEcc10Bytes = 10;

struct RsEcc10 {
    RsEcc10();

    // ECC of a sector's 512 main bytes, as stored at its bytes 518 to 527.
    void Encode(const u8* main, u8 ecc[kRsEcc10Bytes]) const;

    u32 m_code_length = 520;
    u32 m_data_length = 512;
    u32 m_t = 4;
    u32 m_gen[9];  // g(x) = (x + alpha)...(x + alpha^8), g8 = 1
    BinaryGaloisField m_field{10};
};
