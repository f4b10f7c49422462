// Sector codes: time per sector (Hamming of 512 bytes, the BCH codes of their
// 520- and 524-byte sectors, the Reed-Solomon codes of 528-byte table sectors)
// and per relocation table page, beside a plain copy of the same bytes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "BadBlockMgr.h"
#include "codes/BchEncoder.h"
#include "codes/BootRomBch.h"
#include "codes/ECC_Skip_MX51_14BYTE.h"
#include "codes/ECC_Skip_iMX51_8BYTE.h"
#include "codes/Mx31SpareEcc.h"
#include "codes/RsEcc10.h"
#include "codes/RsEcc9.h"

namespace {
template <size_t N = 512>
std::array<u8, N> RandomSector() {
    std::array<u8, N> s;
    std::mt19937 rng(7);
    for (auto& b : s) b = u8(rng());
    return s;
}

void BM_EccGen3(benchmark::State& state) {
    const auto sector = RandomSector();
    for (auto _ : state) {
        EccGen3(sector.data(), state.range(0) != 0);
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen3)->Arg(0)->Arg(1);

void BM_MakeEcc512(benchmark::State& state) {
    const auto sector = RandomSector();
    for (auto _ : state) {
        make_ecc_512(sector.data());
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_MakeEcc512);

void BM_PlainCopy(benchmark::State& state) {
    const auto sector = RandomSector<kBootRomEccDataBytes>();
    std::array<u8, kBootRomEccDataBytes> copy;
    const size_t bytes = size_t(state.range(0));
    for (auto _ : state) {
        std::memcpy(copy.data(), sector.data(), bytes);
        benchmark::DoNotOptimize(copy);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_PlainCopy)->Arg(512)->Arg(519)->Arg(520)->Arg(524)->Arg(kBootRomEccDataBytes);

// 52 parity bits (t = 4), 520 bytes in.
void BM_Bch8ByteIMX51(benchmark::State& state) {
    const auto sector = RandomSector<kIMX51SectorBytes>();
    std::array<u8, kIMX51EccBytes> ecc;
    for (auto _ : state) {
        ECC_Skip_iMX51_8BYTE(sector.data(), ecc.data());
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kIMX51SectorBytes);
}
BENCHMARK(BM_Bch8ByteIMX51);

// 104 parity bits (t = 8), 524 bytes in: the MX51 sector code.
void BM_Bch14Byte(benchmark::State& state) {
    const auto sector = RandomSector<kMx51CoveredBytes>();
    std::array<u8, kMx51EccBytes> ecc;
    for (auto _ : state) {
        ECC_Skip_MX51_14BYTE(sector.data(), ecc.data());
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMx51CoveredBytes);
}
BENCHMARK(BM_Bch14Byte);

// The MX31 spare-area ECC of one 528-byte sector (both codes).
void BM_Mx31SpareEcc(benchmark::State& state) {
    auto sector = RandomSector<kMx31SectorBytes>();
    for (auto _ : state) {
        Mx31SpareEcc(sector.data());
        benchmark::DoNotOptimize(sector);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kMx31SectorBytes);
}
BENCHMARK(BM_Mx31SpareEcc);

// One relocation table page (2080 bytes covered).
void BM_CalBootRomEcc(benchmark::State& state) {
    const auto page = RandomSector<kBootRomEccDataBytes>();
    u8 ecc[kBootRomEccBytes];
    CalBootRomEcc(page.data(), ecc);  // builds the code outside the timing
    for (auto _ : state) {
        CalBootRomEcc(page.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBootRomEccDataBytes);
}
BENCHMARK(BM_CalBootRomEcc);

// One 528-byte table sector (519 bytes covered).
void BM_RsEcc9(benchmark::State& state) {
    const auto sector = RandomSector<kRsEcc9SectorBytes>();
    u8 ecc[kRsEcc9Bytes];
    for (auto _ : state) {
        RsEcc9(sector.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRsEcc9CoveredBytes);
}
BENCHMARK(BM_RsEcc9);

// One 528-byte table sector (512 main bytes covered).
void BM_RsEcc10(benchmark::State& state) {
    const auto sector = RandomSector<528>();
    const auto code = std::make_unique<RsEcc10>();
    u8 ecc[kRsEcc10Bytes];
    for (auto _ : state) {
        code->Encode(sector.data(), ecc);
        benchmark::DoNotOptimize(ecc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kRsEcc10DataBytes);
}
BENCHMARK(BM_RsEcc10);
}  // namespace

BENCHMARK_MAIN();
