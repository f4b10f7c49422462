// Hamming ECC of one 512-byte sector: time per sector.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "BadBlockMgr.h"

namespace {
std::array<u8, 512> RandomSector() {
    std::array<u8, 512> s;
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
}  // namespace

BENCHMARK_MAIN();
